// A server of the test's own, run as the gateway runs the process's server,
// on a thread; serving once the constructor returns.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "gateway/server.h"
#include "gateway/server_run.h"

namespace test_support {

class TestServer {
 public:
  explicit TestServer(uint16_t port = gateway::kServerPort);
  // Stops the server and clears the registry.
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  gateway::Server& server() { return *server_; }
  // Stops the loop from this thread and waits for the run to end.
  void Stop();
  // Waits for the run to end by itself.
  bool WaitForRunEnd();

 private:
  std::unique_ptr<gateway::Server> server_;
  std::unique_ptr<gateway::ServerRun> run_;
  std::atomic<bool> ended_{false};
  std::thread thread_;  // last: it starts the run
};

// Waits until the registry holds count connections.
bool WaitForConnectionCount(size_t count);

}  // namespace test_support
