#include "softkey/change_watch.h"

#include <errno.h>
#include <pthread.h>
#include <sys/inotify.h>

#include <atomic>
#include <mutex>

namespace softkey {
namespace {

// Counts the forks of this process image, so that a child notices it is
// one without a getpid system call at every poll.
std::atomic<uint64_t> fork_count{0};

uint64_t ForkCount() {
  static std::once_flag registered;
  std::call_once(registered, [] {
    pthread_atfork(nullptr, nullptr, [] { ++fork_count; });
  });
  return fork_count.load(std::memory_order_relaxed);
}

// Everything that can change a listing, an entry or an image; IN_MODIFY
// also catches a writer that rewrites a file in place and keeps it open.
constexpr uint32_t kWatchMask =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE |
    IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// The directory itself went away: its watch ends.
constexpr uint32_t kGoneMask =
    IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT;

}  // namespace

ChangeWatch::~ChangeWatch() { Close(); }

void ChangeWatch::Close() {
  inotify_.Close();
  bus_wd_ = keys_wd_ = -1;
}

void ChangeWatch::Invalidate() {
  ++bus_generation_;
  ++keys_generation_;
}

void ChangeWatch::Reset(const std::string& root) {
  Close();
  Invalidate();
  root_ = root;
  forks_ = ForkCount();
  broken_ = !inotify_.Open();
}

void ChangeWatch::Unwatch(int& wd) {
  inotify_.Remove(wd);
  wd = -1;
}

void ChangeWatch::WatchMissing() {
  // Watched before anything in them is read, so that nothing read can
  // have changed unseen. A directory that does not exist yet fails with
  // ENOENT and is tried again at the next call.
  for (auto [wd, name] : {std::pair<int*, const char*>{&bus_wd_, "/hid-bus"},
                          {&keys_wd_, "/keys"}}) {
    if (*wd >= 0) continue;
    *wd = inotify_.Add(root_ + name, kWatchMask);
    if (*wd < 0 && errno != ENOENT && errno != ENOTDIR) {
      // Out of watches or the like: no caching for this root.
      Close();
      broken_ = true;
      Invalidate();
      return;
    }
  }
}

void ChangeWatch::Drain() {
  const bool read =
      inotify_.Drain([this](const platform::InotifyWatch::Event& event) {
        if (event.mask & IN_Q_OVERFLOW) {
          Invalidate();
          return;
        }
        // Both when the two paths name one directory.
        const bool bus = event.wd == bus_wd_;
        const bool keys = event.wd == keys_wd_;
        if (!bus && !keys) return;  // a watch that ended already
        if (event.mask & kGoneMask) {
          // Moved or deleted: the path may name another directory next.
          if (bus) Unwatch(bus_wd_);
          if (keys) Unwatch(keys_wd_);
        } else if (!event.name.empty() && event.name[0] == '.') {
          // Hidden names are the temporaries of plugging and of writing an
          // image: neither is a bus entry nor an image until it is linked or
          // renamed into place, which is an event of its own.
          return;
        }
        if (bus) ++bus_generation_;
        if (keys) ++keys_generation_;
      });
  if (!read) {
    Close();
    broken_ = true;
    Invalidate();
  }
}

ChangeWatch::Generations ChangeWatch::Poll(const std::string& root) {
  if (root != root_ || ForkCount() != forks_) Reset(root);
  Generations now;
  if (!broken_) {
    Drain();
    if (!broken_) WatchMissing();
  }
  now.bus_watched = !broken_ && bus_wd_ >= 0;
  now.keys_watched = !broken_ && keys_wd_ >= 0;
  now.bus = bus_generation_;
  now.keys = keys_generation_;
  return now;
}

}  // namespace softkey
