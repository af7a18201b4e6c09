// One set-up and run of a server object. The gateway runs the process's
// server with it; tests run servers of their own, since a server object
// can be run only once.
#pragma once

#include <atomic>
#include <cstdint>

#include "gateway/server.h"

namespace gateway {

class ServerRun {
 public:
  ServerRun(Server& server, uint16_t port) : server_(server), port_(port) {}
  ServerRun(const ServerRun&) = delete;
  ServerRun& operator=(const ServerRun&) = delete;

  // Registers the handlers, listens on the IPv6 wildcard (IPv4 accepted on
  // the same socket) and runs the loop on the calling thread. When the loop
  // returns, the registry is cleared. A failure of the set-up or an
  // exception out of a handler is printed as one line, and Run returns
  // without clearing.
  void Run();

  // From any thread, at any time: a loop that is running returns, one that
  // has not started returns at once. Then clears the registry.
  void Stop();

 private:
  void Serve();
  void MarkLoopReady();

  Server& server_;
  const uint16_t port_;
  // The I/O context exists only once Run has initialised the transport;
  // these two let a stop meet a run in either order.
  std::atomic<bool> stopRequested_{false};
  std::atomic<bool> loopReady_{false};
};

}  // namespace gateway
