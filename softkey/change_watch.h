// Tells the key library when what it read from the bus or the keys
// directory may have changed since, so that it need not read them again at
// every call: one inotify instance watches both directories, and every
// change another process (or this one) makes there bumps a generation.
//
// A change is queued by the kernel during the system call that makes it,
// so a change completed before Poll began is counted by that Poll. Not
// thread-safe: the library calls it under its own lock.
#pragma once

#include <cstdint>
#include <string>

#include "platform/inotify_watch.h"

namespace softkey {

class ChangeWatch {
 public:
  // What was read while a directory was watched stays valid for as long
  // as its generation stays the same. A directory that is not watched (it
  // does not exist yet, or inotify is unavailable) must be read every time.
  struct Generations {
    bool bus_watched = false;
    bool keys_watched = false;
    uint64_t bus = 0;
    uint64_t keys = 0;
  };

  ChangeWatch() = default;
  ~ChangeWatch();
  ChangeWatch(const ChangeWatch&) = delete;
  ChangeWatch& operator=(const ChangeWatch&) = delete;

  // Reads the events that arrived, without blocking, and watches the
  // directories of `root` that came into being. A new root, a new process
  // (after fork the inotify instance is shared with the parent, so it is
  // replaced, never read) or any failure bumps both generations.
  Generations Poll(const std::string& root);

  // Bumps both generations: whatever was read before counts as stale.
  void Invalidate();

 private:
  void Reset(const std::string& root);
  void Close();
  void WatchMissing();
  void Drain();
  void Unwatch(int& wd);

  platform::InotifyWatch inotify_;
  bool broken_ = false;            // inotify cannot be set up: read every time
  uint64_t forks_ = ~uint64_t{0};  // the fork count when it was set up
  std::string root_;
  int bus_wd_ = -1;
  int keys_wd_ = -1;
  uint64_t bus_generation_ = 1;
  uint64_t keys_generation_ = 1;
};

}  // namespace softkey
