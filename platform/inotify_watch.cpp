#include "platform/inotify_watch.h"

#include <errno.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace platform {

bool InotifyWatch::Open() {
  fd_.Reset(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  return fd_.valid();
}

int InotifyWatch::Add(const std::string& path, uint32_t mask) {
  if (!fd_.valid()) {
    errno = EBADF;
    return -1;
  }
  return inotify_add_watch(fd_.get(), path.c_str(), mask);
}

void InotifyWatch::Remove(int wd) {
  if (fd_.valid() && wd >= 0) inotify_rm_watch(fd_.get(), wd);
}

bool InotifyWatch::Drain(const std::function<void(const Event&)>& on_event) {
  alignas(inotify_event) char buffer[16 * 1024];
  while (fd_.valid()) {
    const ssize_t n = read(fd_.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return true;
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      // The kernel pads the name with zero bytes up to its length.
      const std::string_view name =
          event->len > 0 ? std::string_view(event->name) : std::string_view();
      on_event(Event{event->wd, event->mask, name});
    }
  }
  Close();
  return false;
}

}  // namespace platform
