// Plain TCP to the server: HTTP requests and hand-made handshakes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace test_support {

class Socket {
 public:
  // Connects to a numeric IPv4 or IPv6 address, retrying for a few seconds
  // while the port refuses (the server may still be starting).
  static std::optional<Socket> Connect(const std::string& address,
                                       uint16_t port);
  Socket(Socket&& other) noexcept;
  Socket& operator=(Socket&&) = delete;
  ~Socket();

  bool SendAll(const std::string& bytes);
  // Everything up to the end of the stream (or a few seconds).
  std::string ReadToEnd();

  struct Response {
    int status = 0;
    std::string head;  // status line and headers
    std::string body;
  };
  // One response: its head, then a body of its Content-Length, or up to the
  // end of the stream when it names none and is not a 101.
  std::optional<Response> ReadResponse();

 private:
  explicit Socket(int fd) : fd_(fd) {}
  int fd_;
  std::string buffered_;
};

// Sends one request on a new connection and reads the response.
std::optional<Socket::Response> HttpExchange(const std::string& address,
                                             uint16_t port,
                                             const std::string& request);

// Waits until a socket of this network namespace listens on the TCP port,
// without connecting to it. False after a few seconds.
bool WaitUntilListening(uint16_t port);

// A WebSocket (version 13) opening handshake for the given request URI.
std::string UpgradeRequest(const std::string& uri = "/");

}  // namespace test_support
