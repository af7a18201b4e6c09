#include "devmon/device_change_window.h"

#include <array>
#include <string>

#include "devmon/autorun_launch.h"
#include "platform/device_notification.h"
#include "platform/handle.h"
#include "platform/hid_bus.h"
#include "platform/window_messages.h"
#include "protocol/key_library.h"

namespace devmon {
namespace {

using platform::DWORD;
using platform::HWND;
using platform::LPARAM;
using platform::LPVOID;
using platform::LRESULT;
using platform::UINT;
using platform::WPARAM;

constexpr int32_t kAutoRunKeyIndex = 0;

// The key's numbers each first found past the path's start; what stands
// around them, and their order, does not matter.
bool IsKeyPath(const std::u16string& path) {
  const auto found_past_start = [&path](const char16_t* text) {
    const size_t at = path.find(text);
    return at != std::u16string::npos && at > 0;
  };
  return found_past_start(platform::hid_bus::kKeyVendorIdWide) &&
         found_past_start(platform::hid_bus::kKeyProductIdWide);
}

void OnKeyArrival(const CDeviceChangeWindow& window) {
  if (window.arrivalCallback != nullptr) {
    window.arrivalCallback(window.callbackContext);
  }
  int32_t count = 0;
  if (key_find(&count) != 0) return;
  int32_t launch_mode = 0;
  std::array<char, kKeyAutorunTextSize> text{};
  if (key_read_autorun(kAutoRunKeyIndex, &launch_mode, text.data()) != 0) {
    return;
  }
  // The text ends inside the buffer, whatever the library wrote.
  text.back() = '\0';
  LaunchAutoRunUrl(text.data(), launch_mode);
}

}  // namespace

DWORD DeviceWindowThread(LPVOID parameter) {
  auto* self = static_cast<CDeviceChangeWindow*>(parameter);
  platform::WNDCLASSW window_class{};
  window_class.style = 0;
  window_class.lpfnWndProc = DeviceWindowProc;
  window_class.lpszClassName = kWindowClassName;
  if (platform::RegisterClassW(&window_class) == 0) return 0;

  const HWND window = platform::CreateWindowExW(
      0, kWindowClassName, nullptr, platform::WS_DISABLED, 0, 0, 0, 0, nullptr,
      nullptr, nullptr, nullptr);
  // Without a window no message, not even the quit, could ever arrive.
  if (window == nullptr) return 0;
  self->windowHandle = window;
  platform::SetPropW(window, kObjectProperty, self);

  platform::DEV_BROADCAST_DEVICEINTERFACE_W filter{};
  filter.size = sizeof(filter);
  filter.device_type = platform::DBT_DEVTYP_DEVICEINTERFACE;
  filter.reserved = 0;
  filter.class_guid = platform::GUID_DEVINTERFACE_HID;
  platform::RegisterDeviceNotificationW(window, &filter,
                                        platform::DEVICE_NOTIFY_WINDOW_HANDLE);

  platform::MSG message{};
  while (platform::GetMessageW(&message, nullptr, 0, 0) > 0) {
    platform::TranslateMessage(&message);
    platform::DispatchMessageW(&message);
  }

  self->windowHandle = nullptr;
  if (platform::HANDLE own = self->threadHandle.exchange(nullptr)) {
    platform::CloseHandle(own);
  }
  return 0;
}

LRESULT DeviceWindowProc(HWND window, UINT message, WPARAM wparam,
                         LPARAM lparam) {
  switch (message) {
    case platform::WM_DESTROY:
      platform::PostQuitMessage(0);
      return 0;
    case platform::WM_DEVICECHANGE:
      OnDeviceChange(wparam, lparam, window);
      return platform::DefWindowProcW(window, message, wparam, lparam);
    default:
      return platform::DefWindowProcW(window, message, wparam, lparam);
  }
}

bool OnDeviceChange(WPARAM event_type, LPARAM record, HWND window) {
  try {
    const auto* self = static_cast<const CDeviceChangeWindow*>(
        platform::GetPropW(window, kObjectProperty));
    if (self == nullptr || record == 0) return true;
    const auto* header =
        reinterpret_cast<const platform::DEV_BROADCAST_HDR*>(record);
    if (header->device_type != platform::DBT_DEVTYP_DEVICEINTERFACE) {
      return true;
    }
    const auto* device =
        reinterpret_cast<const platform::DEV_BROADCAST_DEVICEINTERFACE_W*>(
            record);
    if (event_type == platform::DBT_DEVICEARRIVAL) {
      if (IsKeyPath(device->name)) OnKeyArrival(*self);
    } else if (event_type == platform::DBT_DEVICEREMOVECOMPLETE) {
      if (IsKeyPath(device->name) && self->removalCallback != nullptr) {
        self->removalCallback(self->callbackContext);
      }
    }
  } catch (...) {
    // The event is lost; the window goes on.
  }
  return true;
}

}  // namespace devmon
