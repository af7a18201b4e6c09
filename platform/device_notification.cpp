#include "platform/device_notification.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/file_descriptor.h"
#include "platform/hid_bus.h"
#include "platform/inotify_watch.h"
#include "platform/last_error.h"
#include "platform/window_messages.h"

namespace platform {

DeviceInterfaceBroadcast::DeviceInterfaceBroadcast(std::u16string_view name,
                                                   const GUID& class_guid) {
  constexpr size_t kNameOffset =
      offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, name);
  const size_t size = kNameOffset + (name.size() + 1) * sizeof(WCHAR);
  const size_t words =
      (std::max(size, sizeof(DEV_BROADCAST_DEVICEINTERFACE_W)) + 3) / 4;
  storage_ = std::make_unique<DWORD[]>(words);
  auto* bytes = reinterpret_cast<unsigned char*>(storage_.get());
  auto* record = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_W*>(bytes);
  record->size = static_cast<DWORD>(size);
  record->device_type = DBT_DEVTYP_DEVICEINTERFACE;
  record->reserved = 0;
  record->class_guid = class_guid;
  // The name runs on past the one unit that the type declares.
  std::memcpy(bytes + kNameOffset, name.data(), name.size() * sizeof(WCHAR));
}

namespace device_notification {
namespace {

constexpr uint32_t kBusMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                              IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF |
                              IN_ONLYDIR;
// On the nearest ancestor that exists while the bus directory does not.
constexpr uint32_t kAncestorMask =
    IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// The end of a watch: its directory went, or the kernel dropped it.
constexpr uint32_t kWatchEnded =
    IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT;

// A device on the bus, as the watcher last saw it.
struct Entry {
  std::string device_path;
  std::string serial;  // the entry's content; new at every plugging
  // Known from a reading of the bus, which older events may still follow.
  bool from_reading = false;
};
using Entries = std::map<std::string, Entry>;  // by entry name

std::string ParentOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The component of `descendant` that follows `ancestor`.
std::string_view NextComponent(const std::string& ancestor,
                               const std::string& descendant) {
  std::string_view rest(descendant);
  rest.remove_prefix(std::min(rest.size(), ancestor.size()));
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  return rest.substr(0, rest.find('/'));
}

// Device paths hold ASCII only (the bus's names admit no other).
std::u16string Widen(const std::string& text) {
  return std::u16string(text.begin(), text.end());
}

}  // namespace

class BusWatcher::Thread {
 public:
  explicit Thread(Delivery delivery)
      : delivery_(std::move(delivery)), bus_(hid_bus::BusDirectory()) {
    wake_.Reset(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (!wake_.valid() || !inotify_.Open() || !Watch()) return;
    // The watch is in place before the first reading, so that nothing
    // plugged after this constructor returns is missed.
    if (!ReadBus(known_)) return;
    thread_ = std::thread([this] { Run(); });
  }

  ~Thread() {
    stop_ = true;
    const uint64_t one = 1;
    if (wake_.valid()) WriteAll(wake_.get(), &one, sizeof one);
    if (thread_.joinable()) thread_.join();
  }

  bool started() const { return thread_.joinable(); }
  bool finished() const { return finished_; }

 private:
  void Run() {
    pollfd fds[2] = {{inotify_.fd(), POLLIN, 0}, {wake_.get(), POLLIN, 0}};
    while (!Ending()) {
      if (poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (fds[1].revents != 0) break;
      if (!inotify_.Drain(
              [this](const InotifyWatch::Event& event) { OnEvent(event); })) {
        break;
      }
      if (failed_) break;
    }
    finished_ = true;
  }

  bool Ending() const { return stop_ || gone_ || failed_; }

  void OnEvent(const InotifyWatch::Event& event) {
    if (Ending()) return;
    if (event.mask & IN_Q_OVERFLOW) {
      Resync(!watching_bus_);
      return;
    }
    if (event.wd != wd_) return;  // a watch that was replaced
    if (event.mask & kWatchEnded) {
      Resync(true);
      return;
    }
    if (!watching_bus_) {
      if (event.name == NextComponent(watched_, bus_)) Resync(true);
      return;
    }
    if (event.name.empty()) return;
    const std::string name(event.name);
    if (event.mask & (IN_CREATE | IN_MOVED_TO)) {
      OnAppeared(name);
    } else if (event.mask & (IN_DELETE | IN_MOVED_FROM)) {
      OnGone(name);
    }
  }

  void OnAppeared(const std::string& name) {
    hid_bus::Device device;
    if (known_.count(name) != 0 || !hid_bus::ParseEntryName(name, device)) {
      return;
    }
    Entry& entry = known_[name];
    entry.device_path = device.device_path;
    entry.serial = ReadSerial(name);
    Deliver(DBT_DEVICEARRIVAL, entry.device_path);
  }

  void OnGone(const std::string& name) {
    const auto known = known_.find(name);
    if (known == known_.end()) return;
    // After a reading, an event from before it may be stale: the entry that
    // it says went is there still, from the plugging that the reading saw.
    // Not so for an entry known from its event: every later event is real,
    // and its serial, read late, may be of a later plugging already.
    if (known->second.from_reading) {
      const std::string serial = ReadSerial(name);
      if (!serial.empty() && serial == known->second.serial) return;
    }
    const std::string device_path = known->second.device_path;
    known_.erase(known);
    Deliver(DBT_DEVICEREMOVECOMPLETE, device_path);
  }

  // Reads the bus again (watching it anew first where asked) and delivers
  // the difference to what was known: removals, then arrivals.
  void Resync(bool rewatch) {
    if (rewatch && !Watch()) {
      failed_ = true;
      return;
    }
    Entries present;
    if (!ReadBus(present)) return;  // unreadable for now: keep what we know
    for (auto it = known_.begin(); it != known_.end() && !Ending();) {
      const auto now = present.find(it->first);
      if (now != present.end() && now->second.serial == it->second.serial) {
        ++it;
        continue;
      }
      const std::string device_path = it->second.device_path;
      it = known_.erase(it);
      Deliver(DBT_DEVICEREMOVECOMPLETE, device_path);
    }
    for (const auto& [name, entry] : present) {
      if (Ending()) return;
      if (known_.count(name) != 0) continue;
      known_[name] = entry;
      Deliver(DBT_DEVICEARRIVAL, entry.device_path);
    }
  }

  // Watches the bus directory, or while it does not exist the nearest
  // ancestor that does. False when no watch can be made.
  bool Watch() {
    inotify_.Remove(wd_);
    wd_ = -1;
    for (;;) {
      std::string path = bus_;
      int wd = inotify_.Add(path, kBusMask);
      while (wd < 0 && (errno == ENOENT || errno == ENOTDIR) && path != "/" &&
             path != ".") {
        path = ParentOf(path);
        wd = inotify_.Add(path, kAncestorMask);
      }
      if (wd < 0) return false;
      wd_ = wd;
      watched_ = path;
      watching_bus_ = path == bus_;
      if (watching_bus_) return true;
      // The next directory down may have been made between the two tries;
      // anything else by its name is waited out like its absence.
      const std::string next =
          path + "/" + std::string(NextComponent(path, bus_));
      struct stat info;
      if (stat(next.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return true;
      }
      inotify_.Remove(wd_);
      wd_ = -1;
    }
  }

  // The devices on the bus; a bus directory that does not exist, or is no
  // directory, is empty.
  bool ReadBus(Entries& entries) const {
    entries.clear();
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(bus_.c_str()), closedir);
    if (!dir) return errno == ENOENT || errno == ENOTDIR;
    for (;;) {
      // Reset at every turn: reading an entry's serial may fail and set it.
      errno = 0;
      const dirent* item = readdir(dir.get());
      if (item == nullptr) return errno == 0;
      hid_bus::Device device;
      if (!hid_bus::ParseEntryName(item->d_name, device)) continue;
      entries[device.entry_name] = {device.device_path,
                                    ReadSerial(device.entry_name), true};
    }
  }

  // The entry's content, empty when it is gone.
  std::string ReadSerial(const std::string& name) const {
    const FileDescriptor fd(
        open((bus_ + "/" + name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) return std::string();
    char text[64];
    const ssize_t n = read(fd.get(), text, sizeof text);
    return n > 0 ? std::string(text, static_cast<size_t>(n)) : std::string();
  }

  void Deliver(WPARAM event_type, const std::string& device_path) {
    if (Ending()) return;
    const DeviceInterfaceBroadcast broadcast(Widen(device_path));
    if (!delivery_(event_type, broadcast.record())) gone_ = true;
  }

  const Delivery delivery_;
  const std::string bus_;
  FileDescriptor wake_;
  InotifyWatch inotify_;
  int wd_ = -1;
  std::string watched_;  // the directory that wd_ watches
  bool watching_bus_ = false;
  Entries known_;
  bool gone_ = false;    // the delivery's recipient went
  bool failed_ = false;  // no watch could be made
  std::atomic<bool> stop_{false};
  std::atomic<bool> finished_{false};
  std::thread thread_;
};

BusWatcher::BusWatcher(Delivery delivery)
    : thread_(std::make_unique<Thread>(std::move(delivery))) {}

BusWatcher::~BusWatcher() = default;

bool BusWatcher::started() const { return thread_->started(); }

bool BusWatcher::finished() const {
  return !thread_->started() || thread_->finished();
}

}  // namespace device_notification

namespace {

using device_notification::BusWatcher;

// The watchers of every registration: they end with their windows, and the
// rest are stopped at the end of the process. Made on the first
// registration, after the window table that the watchers send through, so
// that it is torn down before that table.
class Registrations {
 public:
  static Registrations& Get() {
    static Registrations registrations;
    return registrations;
  }

  HDEVNOTIFY Add(std::unique_ptr<BusWatcher> watcher) {
    std::lock_guard<std::mutex> lock(mutex_);
    watchers_.erase(std::remove_if(watchers_.begin(), watchers_.end(),
                                   [](const std::unique_ptr<BusWatcher>& w) {
                                     return w->finished();
                                   }),
                    watchers_.end());
    watchers_.push_back(std::move(watcher));
    return reinterpret_cast<HDEVNOTIFY>(watchers_.back().get());
  }

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<BusWatcher>> watchers_;
};

bool SendToWindow(HWND window, WPARAM event_type,
                  const DEV_BROADCAST_DEVICEINTERFACE_W& record) {
  // The last error is this thread's own: only the send itself sets it.
  SetLastError(ERROR_SUCCESS);
  SendMessageW(window, WM_DEVICECHANGE, event_type,
               reinterpret_cast<LPARAM>(&record));
  return GetLastError() != ERROR_INVALID_WINDOW_HANDLE;
}

}  // namespace

HDEVNOTIFY RegisterDeviceNotificationW(HWND recipient, LPVOID filter,
                                       DWORD flags) {
  if (flags != DEVICE_NOTIFY_WINDOW_HANDLE) {
    SetLastError(ERROR_INVALID_FLAGS);
    return nullptr;
  }
  const auto* wanted =
      static_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(filter);
  if (recipient == nullptr || wanted == nullptr ||
      wanted->size < offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, name) ||
      wanted->device_type != DBT_DEVTYP_DEVICEINTERFACE ||
      wanted->class_guid != GUID_DEVINTERFACE_HID) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto watcher = std::make_unique<BusWatcher>(
      [recipient](WPARAM event_type,
                  const DEV_BROADCAST_DEVICEINTERFACE_W& record) {
        return SendToWindow(recipient, event_type, record);
      });
  if (!watcher->started()) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return Registrations::Get().Add(std::move(watcher));
}

}  // namespace platform
