// One inotify instance, non-blocking: the watches that a reader of the
// machine root's directories keeps, and the events that reach them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/file_descriptor.h"

namespace platform {

class InotifyWatch {
 public:
  struct Event {
    int wd;
    uint32_t mask;          // IN_Q_OVERFLOW comes with wd -1
    std::string_view name;  // empty for the watched directory itself
  };

  // Opens the instance (non-blocking, closed on exec); false when the
  // system has none to give.
  bool Open();
  void Close() { fd_.Reset(); }
  bool is_open() const { return fd_.valid(); }
  // For poll(2): readable while events are queued.
  int fd() const { return fd_.get(); }

  // The watch's descriptor, or -1 with errno set.
  int Add(const std::string& path, uint32_t mask);
  // Ends a watch; harmless for one that the kernel ended already.
  void Remove(int wd);

  // Hands every queued event to on_event in order, without blocking.
  // False when reading fails: the instance is closed then.
  bool Drain(const std::function<void(const Event&)>& on_event);

 private:
  FileDescriptor fd_;
};

}  // namespace platform
