// Device notifications: a window registers for the arrival and removal of
// HID device interfaces, and a watcher of the virtual HID bus sends it
// WM_DEVICECHANGE for every device entry that appears on the bus or leaves
// it.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/win_types.h"

namespace platform {

// Registers the window for HID device interfaces: the filter is a
// DEV_BROADCAST_DEVICEINTERFACE_W of the HID class (its name is not
// looked at), the flags DEVICE_NOTIFY_WINDOW_HANDLE. From then on every
// device that appears on the bus is sent to the window with SendMessageW
// as WM_DEVICECHANGE, DBT_DEVICEARRIVAL and the address of its record as
// the second parameter; one that leaves as DBT_DEVICEREMOVECOMPLETE. The
// record lives until the window has handled the message. The devices on
// the bus already are not announced. The registration lasts as long as
// the window: the first broadcast after the window is destroyed finds it
// gone and ends the registration; the rest end with the process.
//
// Null with the last error set for a null window or filter, a filter of
// another type or class, other flags, or when the bus cannot be watched.
HDEVNOTIFY RegisterDeviceNotificationW(HWND recipient, LPVOID filter,
                                       DWORD flags);

// A device interface's broadcast record in storage of its own: what the
// bus watcher sends, and what a test sends to a window in its place.
class DeviceInterfaceBroadcast {
 public:
  explicit DeviceInterfaceBroadcast(
      std::u16string_view name, const GUID& class_guid = GUID_DEVINTERFACE_HID);

  const DEV_BROADCAST_DEVICEINTERFACE_W& record() const {
    return *reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(
        storage_.get());
  }
  // The record as the second parameter of WM_DEVICECHANGE.
  LPARAM lparam() const { return reinterpret_cast<LPARAM>(storage_.get()); }

 private:
  std::unique_ptr<DWORD[]> storage_;  // DWORD-aligned, zero-filled
};

namespace device_notification {

// Where a bus watcher hands each broadcast: the event type and the record,
// valid during the call only. False when the recipient is gone: the
// watcher then ends.
using Delivery = std::function<bool(
    WPARAM event_type, const DEV_BROADCAST_DEVICEINTERFACE_W& record)>;

// The watcher behind a registration, with its delivery given by the
// caller. It watches the bus directory of the machine root as it stands
// at construction, on a thread of its own, and delivers in the order the
// bus changed: an entry that decodes to a device path and appears is an
// arrival, one that goes a removal (hidden files and other names are
// passed over). When the kernel's event queue overflows, the bus is read
// again and the difference delivered, removals first; a key pulled and
// plugged again meanwhile is told by its plug serial. A bus directory that
// does not exist yet is waited for.
class BusWatcher {
 public:
  // The devices on the bus at construction are known and not delivered.
  // started() is false when the bus cannot be watched.
  explicit BusWatcher(Delivery delivery);
  // Stops the thread and waits for it; must not run on a thread that the
  // delivery is waiting for.
  ~BusWatcher();
  BusWatcher(const BusWatcher&) = delete;
  BusWatcher& operator=(const BusWatcher&) = delete;

  bool started() const;
  // True once the thread has ended (the delivery returned false, or
  // watching failed for good).
  bool finished() const;

 private:
  class Thread;
  std::unique_ptr<Thread> thread_;
};

}  // namespace device_notification
}  // namespace platform
