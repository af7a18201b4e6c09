#include "service/base_service.h"

#include <cstdio>
#include <cstring>

#include "platform/last_error.h"

namespace service {

using namespace platform;

std::atomic<BaseService*> BaseService::instance_{nullptr};

BaseService::BaseService() {
  std::char_traits<char16_t>::copy(
      name_, kServiceName,
      std::char_traits<char16_t>::length(kServiceName) + 1);
  instance_.store(this);
}

void BaseService::Start() {
  const SC_HANDLE manager =
      OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (manager == nullptr) {
    std::printf("OpenSCManager Failed");
    return;
  }
  const SC_HANDLE service = OpenServiceW(manager, name_, SERVICE_ALL_ACCESS);
  if (service != nullptr && StartServiceW(service, 0, nullptr)) {
    currentState_.store(SERVICE_RUNNING);
  } else {
    std::printf("Start Service Failed");
  }
  if (service != nullptr) CloseServiceHandle(service);
  CloseServiceHandle(manager);
}

bool BaseService::Init() { return true; }
void BaseService::OnStop() {}
void BaseService::OnPause() {}
void BaseService::OnContinue() {}
void BaseService::OnInterrogate() {}
void BaseService::OnShutdown() {}
void BaseService::OnCustomCommand(DWORD) {}

void BaseService::ReportStatus(DWORD state) {
  SERVICE_STATUS report{};
  report.dwServiceType = serviceType_;
  report.dwCurrentState = state;
  report.dwControlsAccepted =
      state == SERVICE_START_PENDING ? 0 : kAcceptedControls;
  report.dwWin32ExitCode = 0;
  report.dwServiceSpecificExitCode = 0;
  report.dwCheckPoint = 0;
  report.dwWaitHint = kWaitHintMs;
  currentState_.store(state);
  SetServiceStatus(statusHandle_.load(), &report);
}

void BaseService::ServiceMain(DWORD, LPWSTR*) {
  BaseService* const service = instance();
  const SERVICE_STATUS_HANDLE handle =
      RegisterServiceCtrlHandlerW(service->name_, &ServiceCtrlHandler);
  if (handle == nullptr) return;
  service->statusHandle_.store(handle);
  service->ReportStatus(SERVICE_START_PENDING);
  if (service->Init()) {
    service->ReportStatus(SERVICE_RUNNING);
    service->Run();
  }
  service->ReportStatus(SERVICE_STOPPED);
}

void BaseService::ServiceCtrlHandler(DWORD control) {
  BaseService* const service = instance();
  const DWORD stateOnArrival = service->currentState();
  switch (control) {
    case SERVICE_CONTROL_STOP:
      // Reported before the work ends, so that it always comes before the
      // service thread's SERVICE_STOPPED.
      service->ReportStatus(SERVICE_STOP_PENDING);
      service->OnStop();
      break;
    case SERVICE_CONTROL_PAUSE:
      service->OnPause();
      service->ReportStatus(SERVICE_PAUSE_PENDING);
      service->ReportStatus(SERVICE_PAUSED);
      break;
    case SERVICE_CONTROL_CONTINUE:
      service->OnContinue();
      service->ReportStatus(SERVICE_CONTINUE_PENDING);
      service->ReportStatus(SERVICE_RUNNING);
      break;
    case SERVICE_CONTROL_INTERROGATE:
      service->OnInterrogate();
      service->ReportStatus(SERVICE_RUNNING);
      break;
    case SERVICE_CONTROL_SHUTDOWN:
      service->OnShutdown();
      break;
    default:
      if (control >= 128 && control <= 255) service->OnCustomCommand(control);
      service->ReportStatus(stateOnArrival);
      break;
  }
}

bool IsServiceInstalled(const BaseService& service) {
  const SC_HANDLE manager =
      OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (manager == nullptr) {
    // The console is UTF-8: the full-width colon is written as such.
    std::printf("OpenSCManager Error：%d\n", static_cast<int>(GetLastError()));
    return false;
  }
  const SC_HANDLE handle =
      OpenServiceW(manager, service.name(), SERVICE_QUERY_CONFIG);
  const bool installed = handle != nullptr;
  if (installed) CloseServiceHandle(handle);
  CloseServiceHandle(manager);
  return installed;
}

}  // namespace service
