// The service is for pages on the same machine: only loopback peers get
// past the handshake.
#pragma once

#include <boost/asio/ip/address.hpp>

#include "gateway/server.h"

namespace gateway {

// 127.0.0.0/8, ::1, and IPv4-mapped 127.0.0.0/8 (an IPv4 client of the
// dual-stack socket).
bool IsLoopbackAddress(const boost::asio::ip::address& address);

// True for a connection from a loopback peer. Otherwise sets the response
// status to 403 and gives false; so does a peer whose address cannot be
// read.
bool AdmitLoopbackPeer(Server& server, websocketpp::connection_hdl hdl);

}  // namespace gateway
