// Changes of the connection registry, each under the registry mutex for the
// time of the change alone.
#pragma once

#include <cstddef>

#include "gateway/server.h"

namespace gateway {

void AddConnection(const websocketpp::connection_hdl& hdl);
void RemoveConnection(const websocketpp::connection_hdl& hdl);
void ClearConnections();
size_t ConnectionCount();

}  // namespace gateway
