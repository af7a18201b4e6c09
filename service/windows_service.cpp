#include "service/windows_service.h"

#include "platform/module_path.h"
#include "platform/threads.h"
#include "platform/window_messages.h"
#include "protocol/key_library.h"
#include "service/firewall.h"

namespace service {

using namespace platform;

namespace {

constexpr DWORD kPathUnits = 260;

}  // namespace

// Init is called as this class's own, not through the slot.
CWindowsService::CWindowsService() { AddExecutableToFirewall(); }

bool CWindowsService::Init() { return AddExecutableToFirewall(); }

bool CWindowsService::AddExecutableToFirewall() {
  char16_t path[kPathUnits] = {};
  const DWORD length = GetModuleFileNameW(nullptr, path, kPathUnits);
  // A length of the whole buffer means the path was cut: it would name
  // another file.
  if (length != 0 && length < kPathUnits) AuthorizeInFirewall(path);
  return true;
}

void CWindowsService::Run() {
  deviceWindow_.arrivalCallback = &gateway::OnKeyInserted;
  deviceWindow_.removalCallback = &gateway::OnKeyRemoved;
  deviceWindow_.callbackContext = &gateway_;
  if (deviceWindow_.threadHandle.load() == nullptr) {
    int32_t count = 0;
    key_find(&count);
    DWORD threadId = 0;
    deviceWindow_.threadHandle.store(CreateThread(
        nullptr, 0, &devmon::DeviceWindowThread, &deviceWindow_, 0, &threadId));
  }
  gateway_.RunServer();
  // After a stop the window is gone already. When the loop ended by
  // itself, the window goes too, so that no key event walks the registry
  // while the process's globals are destroyed.
  CloseDeviceWindow();
}

void CWindowsService::OnStop() {
  CloseDeviceWindow();
  gateway::StopServer();
}

void CWindowsService::CloseDeviceWindow() {
  const HWND window = deviceWindow_.windowHandle.load();
  // Waits until the window thread has destroyed the window; a window
  // destroyed meanwhile makes the call fail, which is as good.
  if (window != nullptr) SendMessageW(window, WM_CLOSE, 0, 0);
}

}  // namespace service
