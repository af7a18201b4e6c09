#include "gateway/loopback_peer.h"

#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/ip/address_v6.hpp>

namespace gateway {

bool IsLoopbackAddress(const boost::asio::ip::address& address) {
  namespace ip = boost::asio::ip;
  if (address.is_v4()) return address.to_v4().is_loopback();
  const ip::address_v6 v6 = address.to_v6();
  return v6.is_loopback() ||
         (v6.is_v4_mapped() &&
          ip::make_address_v4(ip::v4_mapped, v6).is_loopback());
}

bool AdmitLoopbackPeer(Server& server, websocketpp::connection_hdl hdl) {
  const Server::connection_ptr con = server.get_con_from_hdl(hdl);
  boost::system::error_code ec;
  const auto peer = con->get_raw_socket().remote_endpoint(ec);
  if (!ec && IsLoopbackAddress(peer.address())) return true;
  con->set_status(websocketpp::http::status_code::forbidden);
  return false;
}

}  // namespace gateway
