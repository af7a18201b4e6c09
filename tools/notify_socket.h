// The service manager's end of the notify protocol: a datagram socket in a
// private directory of its own, whose path a service finds in
// NOTIFY_SOCKET. Every datagram comes with the sender's process id, so
// that a manager can take reports from its service's main process alone.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>

#include "platform/file_descriptor.h"

namespace service_manager {

struct Notification {
  pid_t sender = 0;
  std::string text;
};

class NotifySocket {
 public:
  // Check valid() before use.
  NotifySocket();
  // Removes the socket and its directory.
  ~NotifySocket();
  NotifySocket(const NotifySocket&) = delete;
  NotifySocket& operator=(const NotifySocket&) = delete;

  bool valid() const { return socket_.valid(); }
  // The value for NOTIFY_SOCKET.
  const std::string& path() const { return path_; }
  // For poll().
  int fd() const { return socket_.get(); }

  // The next datagram, or nothing when none comes within the timeout.
  std::optional<Notification> Receive(std::chrono::milliseconds timeout);

 private:
  std::string directory_;
  std::string path_;
  platform::FileDescriptor socket_;
};

}  // namespace service_manager
