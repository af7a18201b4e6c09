#include "tests/common/test_server.h"

#include <chrono>

#include "gateway/registry.h"
#include "tests/common/raw_http.h"
#include "tests/common/test_client.h"

namespace test_support {

TestServer::TestServer(uint16_t port)
    : server_(std::make_unique<gateway::Server>()),
      run_(std::make_unique<gateway::ServerRun>(*server_, port)),
      thread_([this] {
        run_->Run();
        ended_ = true;
      }) {
  // A plain HTTP request prints nothing: a probe that leaves no trace.
  HttpExchange("127.0.0.1", port, "GET / HTTP/1.1\r\nHost: probe\r\n\r\n");
}

TestServer::~TestServer() {
  Stop();
  gateway::ClearConnections();
}

void TestServer::Stop() {
  if (!thread_.joinable()) return;
  run_->Stop();
  thread_.join();
}

bool TestServer::WaitForRunEnd() {
  const auto deadline = std::chrono::steady_clock::now() + kWait;
  while (!ended_) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

bool WaitForConnectionCount(size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + kWait;
  while (gateway::ConnectionCount() != count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace test_support
