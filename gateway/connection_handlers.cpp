#include <string>

#include "gateway/console.h"
#include "gateway/handlers.h"
#include "gateway/registry.h"
#include "gateway/request_uri.h"

namespace gateway {

bool OnValidate(Server* /*server*/, websocketpp::connection_hdl /*hdl*/) {
  return true;
}

void OnHttp(Server* server, websocketpp::connection_hdl hdl) {
  const Server::connection_ptr con = server->get_con_from_hdl(hdl);
  const size_t size = con->get_request_body().size();
  con->set_body("got HTTP request with" + std::to_string(size) +
                "bytes of body data");
  con->set_status(websocketpp::http::status_code::ok);
}

void OnFail(Server* server, websocketpp::connection_hdl hdl) {
  const Server::connection_ptr con = server->get_con_from_hdl(hdl);
  const websocketpp::lib::error_code ec = con->get_ec();
  ConsoleLine(ConsoleLine::Flush::kYes)
      << "Fail handler: " << ec.category().name() << ":"
      << static_cast<int64_t>(ec.value()) << " " << ec.message();
  RemoveConnection(hdl);
}

void OnOpen(Server* server, websocketpp::connection_hdl hdl) {
  PrintFlushedLine("open handler");
  const Server::connection_ptr con = server->get_con_from_hdl(hdl);
  const std::string method = con->get_request().get_method();
  const std::string uri = con->get_request().get_uri();
  const std::string path = ParseRequestUri(uri);
  ConsoleLine(ConsoleLine::Flush::kYes) << "Method:" << method;
  ConsoleLine(ConsoleLine::Flush::kYes) << "command:" << path;
  AddConnection(hdl);
}

void OnClose(websocketpp::connection_hdl hdl) {
  PrintFlushedLine("Close handler");
  RemoveConnection(hdl);
}

}  // namespace gateway
