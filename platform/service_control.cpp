#include "platform/service_control.h"

#include <errno.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stddef.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/file_descriptor.h"
#include "platform/registry.h"

namespace platform {

class ServiceControlObject {
 public:
  enum class Kind { kManager, kService };
  explicit ServiceControlObject(Kind kind) : kind(kind) {}
  const Kind kind;
};

// The one registration of the running service; its handle stays the same
// for the life of the process.
class ServiceRegistration {
 public:
  std::atomic<bool> ready_sent{false};
};

namespace {

// What the dispatcher shares with the functions that the service calls
// from its own threads.
struct Dispatcher {
  std::mutex mutex;  // guards everything below but the registration
  bool running = false;
  std::string notify_socket;
  LPHANDLER_FUNCTION handler = nullptr;
  bool reported = false;       // the service has sent a report
  bool stopped = false;        // SERVICE_STOPPED has been reported
  bool main_returned = false;  // the service main function has returned
  FileDescriptor wake;         // an eventfd: something above changed
  ServiceRegistration registration;
};

Dispatcher dispatcher;

void Wake() {
  const uint64_t one = 1;
  if (dispatcher.wake.valid()) WriteAll(dispatcher.wake.get(), &one, 8);
}

bool IsPending(DWORD state) {
  return state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING ||
         state == SERVICE_CONTINUE_PENDING || state == SERVICE_PAUSE_PENDING;
}

std::string StatusDatagram(const SERVICE_STATUS& status, bool first_running) {
  std::string datagram;
  if (first_running) datagram += "READY=1\n";
  if (status.dwCurrentState == SERVICE_STOP_PENDING) {
    datagram += "STOPPING=1\n";
  }
  datagram += "STATUS=";
  datagram += ServiceStateName(status.dwCurrentState);
  datagram += "\n";
  if (IsPending(status.dwCurrentState) && status.dwWaitHint != 0) {
    datagram += "EXTEND_TIMEOUT_USEC=" +
                std::to_string(uint64_t{status.dwWaitHint} * 1000) + "\n";
  }
  datagram += kServiceStatusField;
  datagram += "=" + FormatServiceStatus(status);
  return datagram;
}

// One datagram to the socket that NOTIFY_SOCKET named: a path, or "@name"
// for an abstract socket.
bool SendDatagram(const std::string& address, const std::string& datagram) {
  sockaddr_un target{};
  target.sun_family = AF_UNIX;
  const bool abstract = !address.empty() && address[0] == '@';
  // A path needs room for its terminator; an abstract name has none.
  const size_t room = sizeof target.sun_path - (abstract ? 0 : 1);
  if (address.size() < 2 || address.size() > room ||
      (!abstract && address[0] != '/')) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  address.copy(target.sun_path, address.size());
  if (abstract) target.sun_path[0] = '\0';
  const socklen_t length = static_cast<socklen_t>(
      offsetof(sockaddr_un, sun_path) + address.size() + (abstract ? 0 : 1));
  FileDescriptor socket_fd(socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  ssize_t sent = -1;
  if (socket_fd.valid()) {
    do {
      sent = sendto(socket_fd.get(), datagram.data(), datagram.size(),
                    MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&target),
                    length);
    } while (sent < 0 && errno == EINTR);
  }
  if (sent != static_cast<ssize_t>(datagram.size())) {
    SetLastError(ERROR_FAILED_SERVICE_CONTROLLER_CONNECT);
    return false;
  }
  return true;
}

bool ParseNumber(const std::string& text, DWORD* number) {
  if (text.empty() || text.size() > 10) return false;
  uint64_t value = 0;
  for (char digit : text) {
    if (digit < '0' || digit > '9') return false;
    value = value * 10 + static_cast<uint64_t>(digit - '0');
  }
  if (value > 0xFFFFFFFFu) return false;
  *number = static_cast<DWORD>(value);
  return true;
}

// The main thread's part of the dispatcher: hands each control signal to
// the handler until the service has stopped and its main function ended.
void DispatchControls(int signal_fd) {
  for (;;) {
    bool listen = false;
    {
      std::lock_guard<std::mutex> lock(dispatcher.mutex);
      if (dispatcher.main_returned &&
          (dispatcher.stopped || dispatcher.handler == nullptr)) {
        return;
      }
      // Signals wait in the kernel until the service has a handler and has
      // reported once, so that the handler's reports find the handle
      // stored; none is taken after the stop.
      listen = dispatcher.handler != nullptr && dispatcher.reported &&
               !dispatcher.stopped;
    }
    pollfd watched[2] = {{dispatcher.wake.get(), POLLIN, 0},
                         {signal_fd, POLLIN, 0}};
    if (poll(watched, listen ? 2 : 1, -1) < 0) continue;  // EINTR
    if (watched[0].revents & POLLIN) {
      uint64_t count;
      if (read(dispatcher.wake.get(), &count, sizeof count) < 0) continue;
    }
    if (!listen || !(watched[1].revents & POLLIN)) continue;
    signalfd_siginfo info;
    if (read(signal_fd, &info, sizeof info) != sizeof info) continue;
    const DWORD control =
        static_cast<int>(info.ssi_signo) == SIGTERM
            ? SERVICE_CONTROL_STOP
            : static_cast<DWORD>(static_cast<uint32_t>(info.ssi_int));
    LPHANDLER_FUNCTION handler;
    {
      // The stop may have been reported while this control was read.
      std::lock_guard<std::mutex> lock(dispatcher.mutex);
      if (dispatcher.stopped) continue;
      handler = dispatcher.handler;
    }
    handler(control);
  }
}

// Signals left over once the service has stopped are for no one.
void DrainSignals(int signal_fd) {
  signalfd_siginfo info;
  while (read(signal_fd, &info, sizeof info) == sizeof info) {
  }
}

}  // namespace

void HoldServiceControls() {
  const sigset_t signals = ServiceControlSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

SC_HANDLE OpenSCManagerW(LPCWSTR machine_name, LPCWSTR, DWORD) {
  if (machine_name != nullptr && *machine_name != u'\0') {
    SetLastError(ERROR_INVALID_PARAMETER);  // only the local machine
    return nullptr;
  }
  if (geteuid() != 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return new ServiceControlObject(ServiceControlObject::Kind::kManager);
}

SC_HANDLE OpenServiceW(SC_HANDLE manager, LPCWSTR service_name, DWORD) {
  if (manager == nullptr ||
      manager->kind != ServiceControlObject::Kind::kManager) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  const std::u16string name =
      service_name == nullptr ? std::u16string() : service_name;
  if (name.empty() || name.find_first_of(u"\\/") != std::u16string::npos) {
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  DWORD control_set = 0;
  HKEY select = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\Select", 0, KEY_QUERY_VALUE,
                    &select) == ERROR_SUCCESS) {
    // The set is named by the value's first byte, as the firewall entry
    // and the registration take it.
    DWORD size = 0;
    if (RegQueryValueExW(select, u"Current", nullptr, nullptr, nullptr,
                         &size) == ERROR_SUCCESS &&
        size > 0) {
      std::vector<BYTE> data(size);
      if (RegQueryValueExW(select, u"Current", nullptr, nullptr, data.data(),
                           &size) == ERROR_SUCCESS &&
          size > 0) {
        control_set = data[0];
      }
    }
    RegCloseKey(select);
  }
  char number[16];
  snprintf(number, sizeof number, "%03u", control_set);
  const std::u16string path = u"SYSTEM\\ControlSet" +
                              std::u16string(number, number + strlen(number)) +
                              u"\\Services\\" + name;
  HKEY service = nullptr;
  if (control_set == 0 || RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0,
                                        KEY_READ, &service) != ERROR_SUCCESS) {
    SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
    return nullptr;
  }
  RegCloseKey(service);
  return new ServiceControlObject(ServiceControlObject::Kind::kService);
}

BOOL CloseServiceHandle(SC_HANDLE handle) {
  if (handle == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  delete handle;
  return TRUE;
}

BOOL StartServiceW(SC_HANDLE service, DWORD, LPCWSTR*) {
  const bool valid = service != nullptr &&
                     service->kind == ServiceControlObject::Kind::kService;
  SetLastError(valid ? ERROR_CALL_NOT_IMPLEMENTED : ERROR_INVALID_HANDLE);
  return FALSE;
}

BOOL StartServiceCtrlDispatcherW(const SERVICE_TABLE_ENTRYW* table) {
  if (table == nullptr || table[0].lpServiceName == nullptr ||
      table[0].lpServiceProc == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const char* notify_socket = std::getenv("NOTIFY_SOCKET");
  if (notify_socket == nullptr || *notify_socket == '\0') {
    SetLastError(ERROR_FAILED_SERVICE_CONTROLLER_CONNECT);
    return FALSE;
  }
  // The signals stay blocked afterwards: a late stop must not kill the
  // process while it ends. Threads started from here on inherit the mask.
  const sigset_t signals = ServiceControlSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  FileDescriptor signal_fd(signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK));
  FileDescriptor wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  {
    std::lock_guard<std::mutex> lock(dispatcher.mutex);
    if (dispatcher.running || !signal_fd.valid() || !wake.valid()) {
      SetLastError(dispatcher.running ? ERROR_INVALID_PARAMETER
                                      : ERROR_NOT_ENOUGH_MEMORY);
      return FALSE;
    }
    dispatcher.running = true;
    dispatcher.notify_socket = notify_socket;
    dispatcher.handler = nullptr;
    dispatcher.reported = false;
    dispatcher.stopped = false;
    dispatcher.main_returned = false;
    dispatcher.wake = std::move(wake);
    dispatcher.registration.ready_sent = false;
  }

  std::u16string name = table[0].lpServiceName;
  const LPSERVICE_MAIN_FUNCTIONW service_main = table[0].lpServiceProc;
  std::thread service_thread;
  try {
    service_thread = std::thread([&name, service_main] {
      LPWSTR argv[] = {&name[0], nullptr};
      service_main(1, argv);
      std::lock_guard<std::mutex> lock(dispatcher.mutex);
      dispatcher.main_returned = true;
      Wake();
    });
  } catch (const std::system_error&) {
    std::lock_guard<std::mutex> lock(dispatcher.mutex);
    dispatcher.running = false;
    dispatcher.wake.Reset();
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  DispatchControls(signal_fd.get());
  service_thread.join();
  DrainSignals(signal_fd.get());

  std::lock_guard<std::mutex> lock(dispatcher.mutex);
  dispatcher.running = false;
  dispatcher.handler = nullptr;
  dispatcher.wake.Reset();
  return TRUE;
}

SERVICE_STATUS_HANDLE RegisterServiceCtrlHandlerW(LPCWSTR,
                                                  LPHANDLER_FUNCTION handler) {
  std::lock_guard<std::mutex> lock(dispatcher.mutex);
  if (!dispatcher.running) {
    SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
    return nullptr;
  }
  if (handler == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  dispatcher.handler = handler;
  Wake();
  return &dispatcher.registration;
}

BOOL SetServiceStatus(SERVICE_STATUS_HANDLE handle, LPSERVICE_STATUS status) {
  std::string notify_socket;
  {
    std::lock_guard<std::mutex> lock(dispatcher.mutex);
    if (handle != &dispatcher.registration || !dispatcher.running) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    notify_socket = dispatcher.notify_socket;
  }
  if (status == nullptr || *ServiceStateName(status->dwCurrentState) == '\0') {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  const bool first_running = status->dwCurrentState == SERVICE_RUNNING &&
                             !handle->ready_sent.exchange(true);
  const bool sent =
      SendDatagram(notify_socket, StatusDatagram(*status, first_running));
  // Stopped is stopped, whether or not the manager heard of it.
  std::lock_guard<std::mutex> lock(dispatcher.mutex);
  dispatcher.reported = true;
  if (status->dwCurrentState == SERVICE_STOPPED) dispatcher.stopped = true;
  Wake();
  return sent ? TRUE : FALSE;
}

int ServiceControlSignal() { return SIGRTMIN; }

sigset_t ServiceControlSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, ServiceControlSignal());
  return signals;
}

bool SendServiceControl(pid_t pid, DWORD control) {
  sigval value{};
  value.sival_int = static_cast<int>(control);
  return sigqueue(pid, ServiceControlSignal(), value) == 0;
}

const char* ServiceStateName(DWORD state) {
  switch (state) {
    case SERVICE_STOPPED:
      return "SERVICE_STOPPED";
    case SERVICE_START_PENDING:
      return "SERVICE_START_PENDING";
    case SERVICE_STOP_PENDING:
      return "SERVICE_STOP_PENDING";
    case SERVICE_RUNNING:
      return "SERVICE_RUNNING";
    case SERVICE_CONTINUE_PENDING:
      return "SERVICE_CONTINUE_PENDING";
    case SERVICE_PAUSE_PENDING:
      return "SERVICE_PAUSE_PENDING";
    case SERVICE_PAUSED:
      return "SERVICE_PAUSED";
    default:
      return "";
  }
}

std::string FormatServiceStatus(const SERVICE_STATUS& status) {
  const DWORD fields[] = {status.dwServiceType,
                          status.dwCurrentState,
                          status.dwControlsAccepted,
                          status.dwWin32ExitCode,
                          status.dwServiceSpecificExitCode,
                          status.dwCheckPoint,
                          status.dwWaitHint};
  std::string text;
  for (DWORD field : fields) {
    if (!text.empty()) text += ',';
    text += std::to_string(field);
  }
  return text;
}

bool ParseServiceStatus(const std::string& text, SERVICE_STATUS* status) {
  DWORD fields[7];
  size_t start = 0;
  for (size_t i = 0; i < 7; ++i) {
    const size_t comma = text.find(',', start);
    if ((comma == std::string::npos) != (i == 6)) return false;
    if (!ParseNumber(text.substr(start, comma - start), &fields[i])) {
      return false;
    }
    start = comma + 1;
  }
  *status = SERVICE_STATUS{fields[0], fields[1], fields[2], fields[3],
                           fields[4], fields[5], fields[6]};
  return true;
}

bool FindNotifyField(const std::string& datagram, const std::string& name,
                     std::string* value) {
  const std::string prefix = name + "=";
  size_t start = 0;
  while (start <= datagram.size()) {
    size_t end = datagram.find('\n', start);
    if (end == std::string::npos) end = datagram.size();
    if (datagram.compare(start, prefix.size(), prefix) == 0) {
      value->assign(datagram, start + prefix.size(),
                    end - start - prefix.size());
      return true;
    }
    start = end + 1;
  }
  return false;
}

bool ParseStatusReport(const std::string& datagram, SERVICE_STATUS* status) {
  std::string field;
  return FindNotifyField(datagram, kServiceStatusField, &field) &&
         ParseServiceStatus(field, status);
}

}  // namespace platform
