// The service control manager, as a service manager that speaks the
// systemd notify protocol sees it.
//
// Status reports: SetServiceStatus sends one datagram to the socket that
// NOTIFY_SOCKET names (a path, or "@name" for an abstract socket), with one
// "NAME=value" field per line, in this order:
//   READY=1                 with the first SERVICE_RUNNING only
//   STOPPING=1              with SERVICE_STOP_PENDING
//   STATUS=<state>          the state's name, e.g. STATUS=SERVICE_RUNNING
//   EXTEND_TIMEOUT_USEC=<n> on the pending states, the wait hint in
//                           microseconds (none when the hint is 0)
//   X_SERVICE_STATUS=<type>,<state>,<controls>,<win32 exit>,
//                    <specific exit>,<check point>,<wait hint>
//                           the whole record, seven decimal numbers
// e.g. "STATUS=SERVICE_RUNNING\nX_SERVICE_STATUS=272,4,7,0,0,0,2000".
//
// Controls: SIGTERM is the stop control; the real-time signal
// ServiceControlSignal(), sent with sigqueue, carries any control code in
// its value. The dispatcher takes both on the main thread.
//
// A service is registered when its key exists under
// SYSTEM\ControlSet<nnn>\Services, nnn being SYSTEM\Select's "Current".
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <string>

#include "platform/last_error.h"
#include "platform/win_types.h"

namespace platform {

// Service types.
constexpr DWORD SERVICE_WIN32_OWN_PROCESS = 0x10;
constexpr DWORD SERVICE_INTERACTIVE_PROCESS = 0x100;

// Current states.
constexpr DWORD SERVICE_STOPPED = 1;
constexpr DWORD SERVICE_START_PENDING = 2;
constexpr DWORD SERVICE_STOP_PENDING = 3;
constexpr DWORD SERVICE_RUNNING = 4;
constexpr DWORD SERVICE_CONTINUE_PENDING = 5;
constexpr DWORD SERVICE_PAUSE_PENDING = 6;
constexpr DWORD SERVICE_PAUSED = 7;

// Control codes; 128 to 255 are the service's own.
constexpr DWORD SERVICE_CONTROL_STOP = 1;
constexpr DWORD SERVICE_CONTROL_PAUSE = 2;
constexpr DWORD SERVICE_CONTROL_CONTINUE = 3;
constexpr DWORD SERVICE_CONTROL_INTERROGATE = 4;
constexpr DWORD SERVICE_CONTROL_SHUTDOWN = 5;

// Controls accepted.
constexpr DWORD SERVICE_ACCEPT_STOP = 1;
constexpr DWORD SERVICE_ACCEPT_PAUSE_CONTINUE = 2;
constexpr DWORD SERVICE_ACCEPT_SHUTDOWN = 4;

// Access rights.
constexpr DWORD SC_MANAGER_CONNECT = 0x0001;
constexpr DWORD SC_MANAGER_ALL_ACCESS = 0xF003F;
constexpr DWORD SERVICE_QUERY_CONFIG = 0x0001;
constexpr DWORD SERVICE_START = 0x0010;
constexpr DWORD SERVICE_ALL_ACCESS = 0xF01FF;

// The local manager only (machine and database null); null with
// ERROR_ACCESS_DENIED unless the caller is root.
SC_HANDLE OpenSCManagerW(LPCWSTR machine_name, LPCWSTR database_name,
                         DWORD access);

// Null with ERROR_SERVICE_DOES_NOT_EXIST when no service of that name is
// registered.
SC_HANDLE OpenServiceW(SC_HANDLE manager, LPCWSTR service_name, DWORD access);

BOOL CloseServiceHandle(SC_HANDLE handle);

// Nothing here can start a service on request: FALSE, with
// ERROR_CALL_NOT_IMPLEMENTED for a valid service handle.
BOOL StartServiceW(SC_HANDLE service, DWORD argc, LPCWSTR* argv);

// Blocks the control signals in the calling thread and in every thread it
// starts from then on: a control sent before the dispatcher runs waits for
// it instead of ending the process. The service's process calls this
// first thing in main.
void HoldServiceControls();

// Runs the table's first service: its main function on a new thread,
// controls on the calling thread, which must be the main thread and must
// not have started other threads yet (they would take the signals).
// Returns TRUE once SERVICE_STOPPED has been reported and the main function
// has returned, or once the main function has returned without
// registering a handler. FALSE with ERROR_FAILED_SERVICE_CONTROLLER_CONNECT
// at once when NOTIFY_SOCKET is unset or empty, as for a program started
// from a console.
BOOL StartServiceCtrlDispatcherW(const SERVICE_TABLE_ENTRYW* table);

// For the running service's main function. Controls wait until the
// handler is registered and the service has sent its first report, so that
// the handler's own reports find the status handle stored.
SERVICE_STATUS_HANDLE RegisterServiceCtrlHandlerW(LPCWSTR service_name,
                                                  LPHANDLER_FUNCTION handler);

// Sends one report; FALSE with the last error when it could not be sent
// or the state is not one of the seven.
BOOL SetServiceStatus(SERVICE_STATUS_HANDLE handle, LPSERVICE_STATUS status);

// --- For service managers and tests ---

// The name of the field that carries the whole record.
constexpr const char* kServiceStatusField = "X_SERVICE_STATUS";

// The real-time signal that carries a control code.
int ServiceControlSignal();

// The signals that the dispatcher takes as controls: SIGTERM and
// ServiceControlSignal().
sigset_t ServiceControlSignals();

// Sends a control code, any of them, to the service process pid as
// ServiceControlSignal() with the code as its value.
bool SendServiceControl(pid_t pid, DWORD control);

// The name STATUS= gives a state ("SERVICE_RUNNING"), empty for others.
const char* ServiceStateName(DWORD state);

// "272,4,7,0,0,0,2000" for a record, and back: strictly seven decimal
// numbers of 32 bits, separated by commas.
std::string FormatServiceStatus(const SERVICE_STATUS& status);
bool ParseServiceStatus(const std::string& text, SERVICE_STATUS* status);

// The value of field `name` in a datagram, and whether it is there.
bool FindNotifyField(const std::string& datagram, const std::string& name,
                     std::string* value);

// The record that a datagram's X_SERVICE_STATUS field carries.
bool ParseStatusReport(const std::string& datagram, SERVICE_STATUS* status);

}  // namespace platform
