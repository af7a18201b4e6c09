#include "gateway/registry.h"

#include <boost/thread/lock_guard.hpp>

namespace gateway {

void AddConnection(const websocketpp::connection_hdl& hdl) {
  boost::lock_guard<boost::mutex> lock(g_connectionsMutex);
  g_connections.insert(hdl);
}

void RemoveConnection(const websocketpp::connection_hdl& hdl) {
  boost::lock_guard<boost::mutex> lock(g_connectionsMutex);
  g_connections.erase(hdl);
}

void ClearConnections() {
  boost::lock_guard<boost::mutex> lock(g_connectionsMutex);
  g_connections.clear();
}

size_t ConnectionCount() {
  boost::lock_guard<boost::mutex> lock(g_connectionsMutex);
  return g_connections.size();
}

}  // namespace gateway
