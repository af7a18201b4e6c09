// The device presence monitor: a hidden window on a thread of its own that
// hears HID device interfaces arrive and leave, tells the gateway when the
// one that arrived or left is the key, and after an arrival launches the
// key's auto-run text in the console user's session.
#pragma once

#include <atomic>

#include "gateway/broadcast.h"
#include "platform/win_types.h"

namespace devmon {

// The window class, and the window property that holds the object.
inline constexpr const char16_t* kWindowClassName = u"WindowsWebsocketNT";
inline constexpr const char16_t* kObjectProperty = u"UserData";

class CDeviceChangeWindow {
 public:
  // Releases nothing: the window, its thread and the notification live as
  // long as the process.
  virtual ~CDeviceChangeWindow() = default;

  // Written by the service's run before the thread starts.
  gateway::DeviceEventCallback arrivalCallback = nullptr;
  gateway::DeviceEventCallback removalCallback = nullptr;
  void* callbackContext = nullptr;
  // The window thread's handle: set by the service's run, closed and
  // cleared by the thread as it ends. The window handle: set by the thread
  // once its window exists, cleared when its loop ends, read by the
  // service's stop on another thread, hence atomic.
  std::atomic<platform::HANDLE> threadHandle{nullptr};
  std::atomic<platform::HWND> windowHandle{nullptr};
};

// The thread routine; its parameter is the CDeviceChangeWindow. Returns 0.
platform::DWORD DeviceWindowThread(platform::LPVOID parameter);

platform::LRESULT DeviceWindowProc(platform::HWND window,
                                   platform::UINT message,
                                   platform::WPARAM wparam,
                                   platform::LPARAM lparam);

// WM_DEVICECHANGE: wparam is the event type, lparam the broadcast record
// (or 0). Always true.
bool OnDeviceChange(platform::WPARAM event_type, platform::LPARAM record,
                    platform::HWND window);

}  // namespace devmon
