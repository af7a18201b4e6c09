// The server's handlers. Each runs on the loop's thread, one at a time;
// ServerRun registers them, bound to the server object.
#pragma once

#include "gateway/server.h"

namespace gateway {

// Every data message, text or binary: hands the payload to the protocol
// and sends the reply back with the request's own opcode, but for a reply
// to a text message that is not valid UTF-8, which goes as binary. A
// connection whose unsent replies pass kMaxUnsentReplyBytes is closed, with
// one line. Catches only the library's exception (a failed send) and prints
// it.
void on_message(Server* server, websocketpp::connection_hdl hdl,
                Server::message_ptr msg);

// Accepts every handshake that reaches it.
bool OnValidate(Server* server, websocketpp::connection_hdl hdl);
// A plain HTTP request: status 200 and a body naming the body size.
void OnHttp(Server* server, websocketpp::connection_hdl hdl);
// A connection that failed before it opened.
void OnFail(Server* server, websocketpp::connection_hdl hdl);
// An open WebSocket connection joins the registry.
void OnOpen(Server* server, websocketpp::connection_hdl hdl);
// A closed connection leaves the registry.
void OnClose(websocketpp::connection_hdl hdl);

}  // namespace gateway
