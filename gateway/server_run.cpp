#include "gateway/server_run.h"

#include <exception>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>

#include "gateway/console.h"
#include "gateway/handlers.h"
#include "gateway/loopback_peer.h"
#include "gateway/registry.h"

namespace gateway {
namespace {

using websocketpp::connection_hdl;

void RegisterHandlers(Server& server) {
  using websocketpp::lib::bind;
  using websocketpp::lib::placeholders::_1;
  using websocketpp::lib::placeholders::_2;
  server.set_message_handler(bind(&on_message, &server, _1, _2));
  server.set_http_handler([&server](connection_hdl hdl) {
    if (AdmitLoopbackPeer(server, hdl)) OnHttp(&server, hdl);
  });
  server.set_fail_handler(bind(&OnFail, &server, _1));
  server.set_open_handler(bind(&OnOpen, &server, _1));
  server.set_close_handler(&OnClose);
  server.set_validate_handler([&server](connection_hdl hdl) {
    return AdmitLoopbackPeer(server, hdl) && OnValidate(&server, hdl);
  });
}

void SetSocketOptions(Server& server) {
  // Each reply is one small write with nothing behind it: send it at once.
  // The accepted socket is open from this handler on.
  server.set_tcp_pre_init_handler([&server](connection_hdl hdl) {
    websocketpp::lib::error_code ec;
    const Server::connection_ptr con = server.get_con_from_hdl(hdl, ec);
    if (!con) return;
    boost::system::error_code ignored;
    con->get_raw_socket().set_option(boost::asio::ip::tcp::no_delay(true),
                                     ignored);
  });
  // IPv4 clients reach the IPv6 wildcard socket, whatever the system's
  // default.
  server.set_tcp_pre_bind_handler(
      [](const Server::acceptor_ptr& acceptor) -> websocketpp::lib::error_code {
        boost::system::error_code ec;
        acceptor->set_option(boost::asio::ip::v6_only(false), ec);
        if (!ec) return {};
        return websocketpp::transport::asio::error::make_error_code(
            websocketpp::transport::asio::error::pass_through);
      });
}

}  // namespace

void ServerRun::Run() {
  try {
    Serve();
  } catch (const websocketpp::exception& e) {
    ConsoleLine() << e.what();
  } catch (const std::exception& e) {
    ConsoleLine() << e.what();
  } catch (...) {
    ConsoleLine() << "other exception";
  }
}

void ServerRun::Serve() {
  server_.clear_access_channels(websocketpp::log::alevel::all);
  server_.set_error_channels(websocketpp::log::elevel::all);
  RegisterHandlers(server_);
  SetSocketOptions(server_);
  server_.init_asio();
  MarkLoopReady();
  server_.set_reuse_addr(true);
  server_.listen(boost::asio::ip::tcp::v6(), port_);
  server_.start_accept();
  server_.run();
  server_.stop();
  ClearConnections();
}

void ServerRun::MarkLoopReady() {
  loopReady_.store(true);
  if (stopRequested_.load()) server_.stop();
}

void ServerRun::Stop() {
  stopRequested_.store(true);
  if (loopReady_.load()) server_.stop();
  ClearConnections();
}

}  // namespace gateway
