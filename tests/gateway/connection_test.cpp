// Plain HTTP, the registry, and connections that fail before they open.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/asio/ip/tcp.hpp>
#include <boost/thread/lock_guard.hpp>

#include "gateway/registry.h"
#include "tests/common/raw_http.h"
#include "tests/common/stdout_capture.h"
#include "tests/common/test_client.h"
#include "tests/common/test_server.h"

namespace gateway_test {

using namespace test_support;
namespace {

// "Fail handler: ", category name ":" number, a space, a message, and
// nothing else.
bool IsFailLine(const std::string& text) {
  const std::string start = "Fail handler: ";
  if (text.rfind(start, 0) != 0 || text.back() != '\n' ||
      text.find('\n') != text.size() - 1) {
    return false;
  }
  const size_t colon = text.find(':', start.size());
  const size_t space = text.find(' ', start.size());
  return colon < space && colon > start.size() && space > colon + 1 &&
         text.find_first_not_of("0123456789", colon + 1) == space &&
         space + 2 < text.size();
}

class GatewayConnectionTest : public ::testing::Test {
 protected:
  TestServer server_;
};

TEST_F(GatewayConnectionTest, PlainHttpIsAnsweredWithTheBodySizeSilently) {
  const struct {
    std::string address;
    std::string request;
    std::string body;
  } cases[] = {
      {"127.0.0.1", "GET / HTTP/1.1\r\nHost: localhost\r\n\r\n",
       "got HTTP request with0bytes of body data"},
      {"::1",
       "POST /form?a=1 HTTP/1.1\r\nHost: localhost\r\nContent-Length: "
       "5\r\n\r\nhello",
       "got HTTP request with5bytes of body data"},
  };
  StdoutCapture capture;
  std::vector<std::optional<Socket::Response>> responses;
  for (const auto& c : cases) {
    responses.push_back(HttpExchange(c.address, 8189, c.request));
  }
  EXPECT_EQ(capture.Finish(), "");
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].request);
    ASSERT_TRUE(responses[i]);
    EXPECT_EQ(responses[i]->status, 200);
    EXPECT_EQ(responses[i]->body, cases[i].body);
    EXPECT_NE(responses[i]->head.find("\r\nServer: WebSocket++/0.8.2\r\n"),
              std::string::npos)
        << responses[i]->head;
  }
  EXPECT_EQ(gateway::ConnectionCount(), 0u);
}

TEST_F(GatewayConnectionTest, RegistryHoldsTheOpenConnections) {
  StdoutCapture capture;
  std::vector<bool> steps;
  {
    TestClient first, second;
    steps.push_back(first.Connect("ws://127.0.0.1:8189/"));
    steps.push_back(WaitForConnectionCount(1));
    steps.push_back(second.Connect("ws://[::1]:8189/"));
    steps.push_back(WaitForConnectionCount(2));
    steps.push_back(first.Close());
    steps.push_back(WaitForConnectionCount(1));
    steps.push_back(second.Close());
    steps.push_back(WaitForConnectionCount(0));
  }
  const std::string console = capture.Finish();
  EXPECT_EQ(steps, std::vector<bool>(8, true));
  EXPECT_EQ(console,
            "open handler\nMethod:GET\ncommand:/\n"
            "open handler\nMethod:GET\ncommand:/\n"
            "Close handler\nClose handler\n");
}

TEST_F(GatewayConnectionTest, FailedHandshakePrintsOneLineRegistryUnchanged) {
  const std::string upgrade =
      "GET / HTTP/1.1\r\nHost: localhost\r\n"
      "Upgrade: websocket\r\nConnection: Upgrade\r\n";
  const struct {
    const char* name;
    std::string bytes;
    bool answered;  // else this side closes first
  } cases[] = {
      {"closed before the request", "", false},
      {"request cut short", "GET / HTTP/1.1\r\nHost: local", false},
      {"no key", upgrade + "Sec-WebSocket-Version: 13\r\n\r\n", true},
      {"unknown version",
       upgrade + "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                 "Sec-WebSocket-Version: 99\r\n\r\n",
       true},
  };
  TestClient open;
  ASSERT_TRUE(open.Connect("ws://127.0.0.1:8189/"));
  ASSERT_TRUE(WaitForConnectionCount(1));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StdoutCapture capture;
    {
      std::optional<Socket> socket = Socket::Connect("127.0.0.1", 8189);
      if (socket && socket->SendAll(c.bytes) && c.answered) {
        socket->ReadToEnd();
      }
    }
    const bool printed = capture.WaitFor("Fail handler: ");
    const std::string console = capture.Finish();
    EXPECT_TRUE(printed);
    EXPECT_TRUE(IsFailLine(console)) << console;
    EXPECT_EQ(gateway::ConnectionCount(), 1u);
  }
}

// Replies are small single writes: the server's sockets must not hold them
// back waiting for more.
TEST_F(GatewayConnectionTest, AcceptedSocketsSendWithoutDelay) {
  TestClient client;
  ASSERT_TRUE(client.Connect("ws://127.0.0.1:8189/"));
  ASSERT_TRUE(WaitForConnectionCount(1));
  boost::lock_guard<boost::mutex> lock(gateway::g_connectionsMutex);
  const auto con =
      server_.server().get_con_from_hdl(*gateway::g_connections.begin());
  boost::asio::ip::tcp::no_delay noDelay;
  con->get_raw_socket().get_option(noDelay);
  EXPECT_TRUE(noDelay.value());
}

}  // namespace
}  // namespace gateway_test
