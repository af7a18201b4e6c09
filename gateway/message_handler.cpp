#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>
#include <string_view>

#include <boost/thread/lock_guard.hpp>
#include <websocketpp/utf8_validator.hpp>

#include "gateway/console.h"
#include "gateway/console_redaction.h"
#include "gateway/handlers.h"
#include "protocol/command_request.h"
#include "protocol/dispatcher.h"

namespace gateway {
namespace {

void PrintRequest(const void* connection, std::string_view payload) {
  std::string storage;
  const std::string_view shown = RedactRequest(payload, storage);
  ConsoleLine() << "on_message called with hdl:" << connection
                << " and message:" << shown;
}

void PrintReply(std::string_view reply) {
  std::string storage;
  const std::string_view shown = RedactReply(reply, storage);
  const int length = static_cast<int>(std::min<size_t>(shown.size(), INT_MAX));
  // Written in UTF-8, the console's encoding here.
  std::printf("返回数据：\n%.*s\n", length, shown.data());
}

// A page that sends requests and never reads the replies would have them
// held for ever: past the bound its connection ends at once, without a
// closing handshake, which could not get through either.
void CloseWhenRepliesPileUp(const Server::connection_ptr& con) {
  size_t unsent = 0;
  {
    // The library counts the amount under a lock of its own but reads it
    // without; the broadcast changes it from the monitor's thread, holding
    // the registry's lock.
    boost::lock_guard<boost::mutex> lock(g_connectionsMutex);
    unsent = con->get_buffered_amount();
  }
  if (unsent <= kMaxUnsentReplyBytes) return;
  ConsoleLine(ConsoleLine::Flush::kYes)
      << "Closing connection " << static_cast<const void*>(con.get())
      << ": its replies waiting to be sent passed "
      << static_cast<int64_t>(kMaxUnsentReplyBytes) << " bytes";
  con->terminate(
      websocketpp::error::make_error_code(websocketpp::error::send_queue_full));
}

// Hands the reply's buffer to the outgoing message rather than copying it.
// Raises the library's exception when the connection is gone or cannot
// take the message.
void SendReply(Server& server, const websocketpp::connection_hdl& hdl,
               std::string reply, websocketpp::frame::opcode::value opcode) {
  const Server::connection_ptr con = server.get_con_from_hdl(hdl);
  const Server::message_ptr message = con->get_message(opcode, 0);
  message->get_raw_payload().swap(reply);
  const websocketpp::lib::error_code ec = con->send(message);
  if (ec) throw websocketpp::exception(ec);
  CloseWhenRepliesPileUp(con);
}

// A text message must be valid UTF-8, or the library refuses to send it and
// the page waits for ever. Such a reply (a decryption with the wrong key, a
// data read cut inside a character, an escaped lone surrogate echoed) goes
// out unchanged as a binary message instead, so that every request still
// gets its reply, in order and whole.
websocketpp::frame::opcode::value ReplyOpcode(
    websocketpp::frame::opcode::value request, const std::string& reply) {
  using websocketpp::frame::opcode::binary;
  using websocketpp::frame::opcode::text;
  if (request == text && !websocketpp::utf8_validator::validate(reply)) {
    return binary;
  }
  return request;
}

}  // namespace

void on_message(Server* server, websocketpp::connection_hdl hdl,
                Server::message_ptr msg) {
  const std::string& payload = msg->get_payload();
  PrintRequest(hdl.lock().get(), payload);
  try {
    // The request ends at the payload's first zero byte.
    protocol::CommandRequest request{std::string_view(payload)};
    std::string reply = protocol::DispatchRequest(request);
    PrintReply(reply);
    const auto opcode = ReplyOpcode(msg->get_opcode(), reply);
    SendReply(*server, hdl, std::move(reply), opcode);
  } catch (const websocketpp::exception& e) {
    ConsoleLine() << "Echo failed because:(" << e.what() << ")";
  }
}

}  // namespace gateway
