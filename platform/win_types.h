// The Windows type names that the service's code is written with, our own
// definitions of them. Each group of interfaces adds its types to its own
// section below.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using LONG = int32_t;
using UINT = uint32_t;
using BOOL = int;
using WCHAR = char16_t;
using LPCWSTR = const char16_t*;
using LPWSTR = char16_t*;
using LPCSTR = const char*;
using LPSTR = char*;
using LPVOID = void*;
using LPDWORD = DWORD*;
using SIZE_T = size_t;

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

constexpr UINT CP_ACP = 0;
constexpr UINT CP_UTF8 = 65001;

// A kernel object that CloseHandle releases: a thread, a process, a token.
// platform/handle.h defines it.
class KernelObject;
using HANDLE = KernelObject*;

// Every caller passes null: default security, nothing inherited.
struct SECURITY_ATTRIBUTES {
  DWORD length;
  LPVOID descriptor;
  BOOL inherit;
};

// --- Windows and messages ---

// A window's handle names it and is never dereferenced, so that a call
// with the handle of a destroyed window fails instead of reaching freed
// memory. platform/window_messages.cpp gives out the values.
struct WindowId;
using HWND = WindowId*;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using WNDPROC = LRESULT (*)(HWND window, UINT message, WPARAM wparam,
                            LPARAM lparam);
using ATOM = WORD;

// Menus and module instances are never used: every caller passes null.
struct MenuId;
using HMENU = MenuId*;
struct InstanceId;
using HINSTANCE = InstanceId*;

// A window class as the service registers it: no extra bytes, icon,
// cursor, brush or menu, so the record has no fields for them.
struct WNDCLASSW {
  UINT style;
  WNDPROC lpfnWndProc;
  LPCWSTR lpszClassName;
};

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// --- Device notifications ---

struct GUID {
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint8_t data4[8];
};
constexpr bool operator==(const GUID& a, const GUID& b) {
  for (int i = 0; i < 8; ++i) {
    if (a.data4[i] != b.data4[i]) return false;
  }
  return a.data1 == b.data1 && a.data2 == b.data2 && a.data3 == b.data3;
}
constexpr bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }

// The HID device interface class.
constexpr GUID GUID_DEVINTERFACE_HID = {
    0x4D1E55B2,
    0xF16F,
    0x11CF,
    {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};

// A registration for device notifications; named, never dereferenced.
struct DeviceNotificationId;
using HDEVNOTIFY = DeviceNotificationId*;

constexpr DWORD DEVICE_NOTIFY_WINDOW_HANDLE = 0;

// The event types of WM_DEVICECHANGE (its first parameter).
constexpr WPARAM DBT_DEVICEARRIVAL = 0x8000;
constexpr WPARAM DBT_DEVICEREMOVECOMPLETE = 0x8004;

constexpr DWORD DBT_DEVTYP_DEVICEINTERFACE = 5;

// The head that every broadcast record begins with.
struct DEV_BROADCAST_HDR {
  DWORD size;  // of the whole record, in bytes
  DWORD device_type;
  DWORD reserved;
};

// A device interface's record: the head, the interface class and the
// device path, NUL-terminated, running on past the declared one unit.
// sizeof is 32; a record's size counts up to and including the NUL.
struct DEV_BROADCAST_DEVICEINTERFACE_W {
  DWORD size;
  DWORD device_type;
  DWORD reserved;
  GUID class_guid;
  WCHAR name[1];
};

// --- Sessions and processes ---

enum SECURITY_IMPERSONATION_LEVEL {
  SecurityAnonymous,
  SecurityIdentification,
  SecurityImpersonation,
  SecurityDelegation
};
enum TOKEN_TYPE { TokenPrimary = 1, TokenImpersonation };

// The start-up record of a new process: its size, and nothing else that
// the service sets.
struct STARTUPINFOA {
  DWORD cb;
  LPSTR desktop;
  DWORD flags;
};

struct PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
};

// --- Registry ---

// An open key of the hive; platform/registry.cpp defines it.
class RegistryKey;
using HKEY = RegistryKey*;
using PHKEY = HKEY*;
using REGSAM = DWORD;
using LSTATUS = LONG;
using LPBYTE = BYTE*;

// --- Service control ---

// platform/service_control.cpp defines both.
class ServiceControlObject;
using SC_HANDLE = ServiceControlObject*;
class ServiceRegistration;
using SERVICE_STATUS_HANDLE = ServiceRegistration*;

struct SERVICE_STATUS {
  DWORD dwServiceType;
  DWORD dwCurrentState;
  DWORD dwControlsAccepted;
  DWORD dwWin32ExitCode;
  DWORD dwServiceSpecificExitCode;
  DWORD dwCheckPoint;
  DWORD dwWaitHint;
};
using LPSERVICE_STATUS = SERVICE_STATUS*;

using LPSERVICE_MAIN_FUNCTIONW = void (*)(DWORD argc, LPWSTR* argv);
using LPHANDLER_FUNCTION = void (*)(DWORD control);

// A dispatcher table ends with an entry whose two fields are null.
struct SERVICE_TABLE_ENTRYW {
  LPWSTR lpServiceName;
  LPSERVICE_MAIN_FUNCTIONW lpServiceProc;
};

// --- Threads and module path ---

using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID parameter);

// Null names the running executable, the only module there is here.
struct ModuleId;
using HMODULE = ModuleId*;

}  // namespace platform
