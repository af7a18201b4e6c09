// The process's server as the service runs and stops it, in a process of
// its own; and a stop that comes before the run.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "gateway/server_run.h"
#include "protocol/events.h"
#include "tests/common/child_process.h"
#include "tests/common/raw_http.h"
#include "tests/common/stdout_capture.h"
#include "tests/common/test_client.h"

namespace gateway_test {

using namespace test_support;
namespace {

TEST(GatewayLifecycleTest, ServesBothLoopbacksUntilTheServiceStopsIt) {
  ChildProcess server({GATEWAY_TEST_SERVER});
  ASSERT_TRUE(server.started());
  ASSERT_TRUE(HttpExchange("127.0.0.1", 8189,
                           "GET / HTTP/1.1\r\nHost: localhost\r\n\r\n"));
  TestClient v4, v6;
  ASSERT_TRUE(v4.Connect("ws://127.0.0.1:8189/"));
  ASSERT_TRUE(v6.Connect("ws://[::1]:8189/"));
  int random = 0;
  for (TestClient* client : {&v4, &v6}) {
    client->Send(VersionRequest(++random));
    const auto reply = client->Receive();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->payload, VersionReply(random));
  }
  server.Write("insert\n");
  for (TestClient* client : {&v4, &v6}) {
    const auto event = client->Receive();
    ASSERT_TRUE(event);
    EXPECT_EQ(event->payload, protocol::BuildInsertEvent());
  }

  server.Write("stop\n");
  EXPECT_EQ(server.Wait(), 0);
  EXPECT_EQ(server.Errors(), "returned\nregistry:0\n");
  const std::string console = server.Output();
  EXPECT_EQ(CountOf(console, "open handler\nMethod:GET\ncommand:/\n"), 2u);
  EXPECT_EQ(CountOf(console, "返回数据：\n" + VersionReply(1) + "\n"), 1u);
  EXPECT_EQ(CountOf(console, "返回数据：\n" + VersionReply(2) + "\n"), 1u);
}

TEST(GatewayLifecycleTest, PortInUseIsOneLineAndTheRunReturns) {
  const int blocker = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(blocker, 0);
  const int off = 0, on = 1;
  setsockopt(blocker, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
  setsockopt(blocker, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in6 any{};
  any.sin6_family = AF_INET6;
  any.sin6_port = htons(8189);
  const bool taken =
      bind(blocker, reinterpret_cast<sockaddr*>(&any), sizeof any) == 0 &&
      listen(blocker, 1) == 0;

  ChildProcess server({GATEWAY_TEST_SERVER});
  const bool returned = server.WaitForErrors("returned\n");
  server.CloseInput();
  EXPECT_EQ(server.Wait(), 0);
  close(blocker);

  ASSERT_TRUE(taken);
  EXPECT_TRUE(returned) << "without a stop";
  const std::string message =
      websocketpp::exception(
          websocketpp::transport::asio::error::make_error_code(
              websocketpp::transport::asio::error::pass_through))
          .what();
  EXPECT_EQ(server.Output(), message + "\n");
}

// The service may be told to stop before its thread has set the server up.
TEST(GatewayLifecycleTest, StopBeforeTheRunEndsItAtOnce) {
  gateway::Server server;
  gateway::ServerRun run(server, gateway::kServerPort);
  run.Stop();
  StdoutCapture capture;
  const auto start = std::chrono::steady_clock::now();
  run.Run();
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(capture.Finish(), "");
  EXPECT_LT(took, std::chrono::seconds(1));
}

}  // namespace
}  // namespace gateway_test
