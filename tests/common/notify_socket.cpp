#include "tests/common/notify_socket.h"

#include <poll.h>
#include <stddef.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <vector>

namespace test_support {

NotifySocket::NotifySocket(Kind kind) {
  static std::atomic<unsigned> made{0};
  if (kind == Kind::kAbstract) {
    address_ = "@dorel-notify-" + std::to_string(getpid()) + "-" +
               std::to_string(made++);
  } else {
    char pattern[] = "/tmp/dorel-notify-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return;
    directory_ = pattern;
    address_ = directory_ + "/notify";
  }
  sockaddr_un local{};
  local.sun_family = AF_UNIX;
  address_.copy(local.sun_path, sizeof local.sun_path - 1);
  if (kind == Kind::kAbstract) local.sun_path[0] = '\0';
  const socklen_t length =
      static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + address_.size() +
                             (kind == Kind::kAbstract ? 0 : 1));
  fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd_ >= 0 &&
      bind(fd_, reinterpret_cast<const sockaddr*>(&local), length) != 0) {
    close(fd_);
    fd_ = -1;
  }
}

NotifySocket::~NotifySocket() {
  if (fd_ >= 0) close(fd_);
  if (!directory_.empty()) {
    unlink(address_.c_str());
    rmdir(directory_.c_str());
  }
}

bool NotifySocket::Receive(std::string* datagram,
                           std::chrono::milliseconds timeout) {
  pollfd readable{fd_, POLLIN, 0};
  if (poll(&readable, 1, static_cast<int>(timeout.count())) != 1) return false;
  std::vector<char> buffer(65536);
  const ssize_t got = recv(fd_, buffer.data(), buffer.size(), 0);
  if (got < 0) return false;
  datagram->assign(buffer.data(), static_cast<size_t>(got));
  return true;
}

}  // namespace test_support
