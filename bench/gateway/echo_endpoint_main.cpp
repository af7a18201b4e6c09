// The baseline: a websocketpp server that sends every message back and
// does nothing else, on 127.0.0.1, until standard input ends. Transport
// settings as the gateway's (no access log, TCP_NODELAY), so that the
// difference is the gateway's own work.
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <websocketpp/config/asio_no_tls.hpp>
#include <websocketpp/server.hpp>

using Server = websocketpp::server<websocketpp::config::asio>;

int main(int argc, char** argv) {
  const uint16_t port =
      static_cast<uint16_t>(argc > 1 ? std::atoi(argv[1]) : 8190);
  Server server;
  server.clear_access_channels(websocketpp::log::alevel::all);
  server.set_message_handler(
      [&server](websocketpp::connection_hdl hdl, Server::message_ptr msg) {
        websocketpp::lib::error_code ec;
        server.send(hdl, msg->get_payload(), msg->get_opcode(), ec);
      });
  server.set_tcp_pre_init_handler([&server](websocketpp::connection_hdl hdl) {
    websocketpp::lib::error_code ec;
    if (const auto con = server.get_con_from_hdl(hdl, ec)) {
      boost::system::error_code ignored;
      con->get_raw_socket().set_option(boost::asio::ip::tcp::no_delay(true),
                                       ignored);
    }
  });
  server.init_asio();
  server.set_reuse_addr(true);
  server.listen(boost::asio::ip::tcp::endpoint(
      boost::asio::ip::make_address("127.0.0.1"), port));
  server.start_accept();
  std::thread stop([&server] {
    std::string ignored;
    while (std::getline(std::cin, ignored)) {
    }
    server.stop();
  });
  server.run();
  stop.join();
  return 0;
}
