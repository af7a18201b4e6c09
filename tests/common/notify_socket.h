// A service manager's end of the notify protocol for tests: a datagram
// socket that a service under test reports to, named by NOTIFY_SOCKET.
#pragma once

#include <chrono>
#include <string>

namespace test_support {

class NotifySocket {
 public:
  enum class Kind { kAbstract, kPath };
  explicit NotifySocket(Kind kind = Kind::kAbstract);
  ~NotifySocket();
  NotifySocket(const NotifySocket&) = delete;
  NotifySocket& operator=(const NotifySocket&) = delete;

  bool valid() const { return fd_ >= 0; }
  // The value for NOTIFY_SOCKET: "@name" or an absolute path.
  const std::string& address() const { return address_; }
  // The next datagram; false when none came in time.
  bool Receive(std::string* datagram,
               std::chrono::milliseconds timeout = std::chrono::seconds(5));

 private:
  int fd_ = -1;
  std::string address_;
  std::string directory_;  // holds the path socket
};

}  // namespace test_support
