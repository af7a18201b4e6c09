#include "tests/common/raw_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace test_support {
namespace {

// Read from the kernel's tables, so that the check makes no connection for
// the server to see.
bool Listening(uint16_t port) {
  char local_port[8];
  std::snprintf(local_port, sizeof local_port, ":%04X", port);
  for (const char* table : {"/proc/net/tcp6", "/proc/net/tcp"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // the heading
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state;
      fields >> slot >> local >> remote >> state;
      const bool on_port = local.size() > 5 &&
                           local.compare(local.size() - 5, 5, local_port) == 0;
      if (on_port && state == "0A") return true;  // TCP_LISTEN
    }
  }
  return false;
}

bool FillAddress(const std::string& address, uint16_t port,
                 sockaddr_storage& storage, socklen_t& length) {
  std::memset(&storage, 0, sizeof storage);
  auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
  if (inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(port);
    length = sizeof *v4;
    return true;
  }
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
  if (inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(port);
    length = sizeof *v6;
    return true;
  }
  return false;
}

}  // namespace

std::optional<Socket> Socket::Connect(const std::string& address,
                                      uint16_t port) {
  sockaddr_storage storage;
  socklen_t length;
  if (!FillAddress(address, port, storage, length)) return {};
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (true) {
    const int fd = socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return {};
    timeval timeout{3, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    if (connect(fd, reinterpret_cast<sockaddr*>(&storage), length) == 0) {
      return Socket(fd);
    }
    const int error = errno;
    close(fd);
    if (error != ECONNREFUSED || std::chrono::steady_clock::now() > deadline) {
      return {};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

Socket::Socket(Socket&& other) noexcept
    : fd_(other.fd_), buffered_(std::move(other.buffered_)) {
  other.fd_ = -1;
}

Socket::~Socket() {
  if (fd_ >= 0) close(fd_);
}

bool Socket::SendAll(const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n =
        send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

std::string Socket::ReadToEnd() {
  std::string all = std::move(buffered_);
  buffered_.clear();
  char chunk[4096];
  ssize_t n;
  while ((n = recv(fd_, chunk, sizeof chunk, 0)) > 0) all.append(chunk, n);
  return all;
}

std::optional<Socket::Response> Socket::ReadResponse() {
  char chunk[4096];
  size_t headEnd;
  while ((headEnd = buffered_.find("\r\n\r\n")) == std::string::npos) {
    const ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) return {};
    buffered_.append(chunk, n);
  }
  Response response;
  response.head = buffered_.substr(0, headEnd + 2);
  buffered_.erase(0, headEnd + 4);
  if (std::sscanf(response.head.c_str(), "HTTP/1.1 %d", &response.status) !=
      1) {
    return {};
  }
  const size_t at = response.head.find("Content-Length: ");
  if (at != std::string::npos) {
    const size_t length = std::stoul(response.head.substr(at + 16));
    while (buffered_.size() < length) {
      const ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
      if (n <= 0) return {};
      buffered_.append(chunk, n);
    }
    response.body = buffered_.substr(0, length);
    buffered_.erase(0, length);
  } else if (response.status != 101) {
    response.body = ReadToEnd();
  }
  return response;
}

std::optional<Socket::Response> HttpExchange(const std::string& address,
                                             uint16_t port,
                                             const std::string& request) {
  std::optional<Socket> socket = Socket::Connect(address, port);
  if (!socket || !socket->SendAll(request)) return {};
  return socket->ReadResponse();
}

std::string UpgradeRequest(const std::string& uri) {
  return "GET " + uri +
         " HTTP/1.1\r\n"
         "Host: localhost\r\n"
         "Upgrade: websocket\r\n"
         "Connection: Upgrade\r\n"
         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
         "Sec-WebSocket-Version: 13\r\n\r\n";
}

bool WaitUntilListening(uint16_t port) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!Listening(port)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace test_support
