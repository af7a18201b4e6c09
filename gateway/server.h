// The WebSocket server of the service: the process's one server object, the
// registry of its open connections with the lock that guards it, and the
// gateway class that runs the server.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>

#include <boost/thread/mutex.hpp>
#include <websocketpp/config/asio_no_tls.hpp>
#include <websocketpp/server.hpp>

namespace gateway {

using Server = websocketpp::server<websocketpp::config::asio>;

// Ordered by owner, so every handle of one connection is the same entry,
// also once the connection is gone.
using ConnectionRegistry =
    std::set<websocketpp::connection_hdl,
             std::owner_less<websocketpp::connection_hdl>>;

// Built in; never taken from outside.
inline constexpr uint16_t kServerPort = 8189;

// A connection whose replies waiting to be sent pass this is closed. A
// command's reply is at most some 24 KiB (4 KiB of control bytes, each
// escaped as \u00XX), and a page that reads takes its replies as fast as
// the service, one request at a time, makes them: this is some 170 of the
// largest replies held up behind what the system's socket buffers already
// hold, which only a page that stops reading reaches. Below it, a
// connection costs at most about twice this (the waiting replies and the
// ones being written).
inline constexpr size_t kMaxUnsentReplyBytes = size_t{4} << 20;  // 4 MiB

// Constructed in this order before main and destroyed in reverse.
extern Server g_server;
extern ConnectionRegistry g_connections;
// Held for every read, walk or change of g_connections, and for reading a
// connection's unsent amount, which the broadcast's sends change.
extern boost::mutex g_connectionsMutex;

class CWebsockethppInc {
 public:
  virtual ~CWebsockethppInc() = default;

  // Sets g_server up on port 8189 and runs its loop on the calling thread
  // until the loop ends. Always returns normally: failures are printed.
  // Once per process.
  void RunServer();
};

// The service's stop, from any thread: ends the loop of RunServer (also one
// that has not got that far yet), then clears the registry under its lock.
void StopServer();

}  // namespace gateway
