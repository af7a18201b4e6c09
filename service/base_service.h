// The frame that makes the process a service: its name and status record,
// the service main function and control handler that the dispatcher calls,
// and the report of a state. The concrete service fills in the slots.
#pragma once

#include <atomic>

#include "platform/service_control.h"
#include "platform/win_types.h"

namespace service {

using platform::DWORD;
using platform::LPWSTR;

inline constexpr const char16_t* kServiceName = u"DorelWebSocket";
// The longest service name the service control manager takes.
inline constexpr size_t kMaxServiceNameLength = 259;

// SERVICE_WIN32_OWN_PROCESS | SERVICE_INTERACTIVE_PROCESS, on every report.
inline constexpr DWORD kServiceType = 0x110;
// Stop, pause/continue and shutdown: what every report but the start's
// accepts.
inline constexpr DWORD kAcceptedControls = 7;
inline constexpr DWORD kWaitHintMs = 2000;

class BaseService {
 public:
  // Points the service instance pointer at the new object.
  BaseService();
  virtual ~BaseService() = default;
  BaseService(const BaseService&) = delete;
  BaseService& operator=(const BaseService&) = delete;

  // The slots after the destructor, in this order.
  virtual void Run() = 0;
  virtual void Start();
  virtual bool Init();
  virtual void OnStop();
  virtual void OnPause();
  virtual void OnContinue();
  virtual void OnInterrogate();
  virtual void OnShutdown();
  virtual void OnCustomCommand(DWORD control);

  // The dispatcher runs this on the service thread; both arguments are
  // ignored.
  static void ServiceMain(DWORD argc, LPWSTR* argv);
  // Called on the main thread for every control that arrives.
  static void ServiceCtrlHandler(DWORD control);

  // Sends one report of state and records it as the current state. A
  // failed report is ignored.
  void ReportStatus(DWORD state);

  const char16_t* name() const { return name_; }
  DWORD currentState() const { return currentState_.load(); }

  // The one service object of the process; nothing clears it.
  static BaseService* instance() { return instance_.load(); }

 private:
  static std::atomic<BaseService*> instance_;

  char16_t name_[kMaxServiceNameLength + 1];
  // Written once by the service thread right after the registration; a
  // control that comes before reports through null, which fails.
  std::atomic<platform::SERVICE_STATUS_HANDLE> statusHandle_{nullptr};
  // The status record. Its state is the one field that changes after
  // construction, reported from both the main and the service thread.
  const DWORD serviceType_ = kServiceType;
  std::atomic<DWORD> currentState_{platform::SERVICE_STOPPED};
};

// True when the service control manager knows a service of the object's
// name. Prints one line when the manager cannot be opened.
bool IsServiceInstalled(const BaseService& service);

}  // namespace service
