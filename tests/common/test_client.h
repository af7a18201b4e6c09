// A WebSocket client on a loop thread of its own, driven synchronously by a
// test: connect, send, wait for the next message, close.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <websocketpp/client.hpp>
#include <websocketpp/config/asio_no_tls_client.hpp>

namespace test_support {

using Client = websocketpp::client<websocketpp::config::asio_client>;
using Opcode = websocketpp::frame::opcode::value;

inline constexpr std::chrono::milliseconds kWait{3000};

struct Received {
  std::string payload;
  Opcode opcode;
};

class TestClient {
 public:
  TestClient();
  ~TestClient();
  TestClient(const TestClient&) = delete;
  TestClient& operator=(const TestClient&) = delete;

  // True once the connection is open; false when it fails or times out.
  bool Connect(const std::string& uri);
  void Send(const std::string& payload,
            Opcode opcode = websocketpp::frame::opcode::text);
  // The next message, or nothing within the timeout.
  std::optional<Received> Receive(std::chrono::milliseconds timeout = kWait);
  // Closes from this side and waits until the connection is closed.
  bool Close();
  // Waits until the server has closed the connection.
  bool WaitClosed(std::chrono::milliseconds timeout = kWait);

 private:
  enum class State { kIdle, kOpen, kFailed, kClosed };
  template <typename Predicate>
  bool WaitFor(std::chrono::milliseconds timeout, Predicate predicate);

  Client client_;
  std::thread loop_;
  websocketpp::connection_hdl hdl_;
  std::mutex mutex_;
  std::condition_variable changed_;
  State state_ = State::kIdle;
  std::deque<Received> messages_;
};

// The reply text of "GetVersion" for a given "Random".
std::string VersionReply(int random);
std::string VersionRequest(int random);

}  // namespace test_support
