#include "gateway/broadcast.h"

#include <boost/thread/lock_guard.hpp>

#include "gateway/server.h"
#include "protocol/events.h"

namespace gateway {

void BroadcastMessage(std::string text) {
  boost::lock_guard<boost::mutex> lock(g_connectionsMutex);
  try {
    for (const websocketpp::connection_hdl& hdl : g_connections) {
      // Raises for an expired handle, and holds the connection for the send.
      const Server::connection_ptr con = g_server.get_con_from_hdl(hdl);
      // One in its closing handshake refuses the event, which is then its
      // own loss: a page can stay closing for as long as it stops reading.
      con->send(text, websocketpp::frame::opcode::text);
    }
  } catch (...) {
    // The connections after an expired one miss the event; the close and
    // fail handlers tidy the registry.
  }
}

void OnKeyInserted(void* context) {
  if (context == nullptr) return;
  try {
    BroadcastMessage(protocol::BuildInsertEvent());
  } catch (...) {
  }
}

void OnKeyRemoved(void* context) {
  if (context == nullptr) return;
  try {
    BroadcastMessage(protocol::BuildPullOutEvent());
  } catch (...) {
  }
}

}  // namespace gateway
