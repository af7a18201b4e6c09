// The whole system through the service's executable and the software key:
// a page talks to the started service, hears the key come and go, and the
// service stops cleanly with the page connected.
#include <gtest/gtest.h>

#include "protocol/events.h"
#include "tests/common/child_process.h"
#include "tests/common/machine_root.h"
#include "tests/common/test_client.h"
#include "tests/service/service_under_test.h"
#include "tools/service_registration.h"

namespace service_test {
namespace {

using namespace platform;
using test_support::RunCommand;
using test_support::TestClient;

bool WaitForOutput(test_support::ChildProcess& process, const std::string& text,
                   std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (process.Output().find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

std::string FindRequest() {
  return "0|0|{\"FunctionType\":\"DorelFind\",\"Random\":3}";
}

TEST(ServiceEndToEndTest, PageTalksHearsTheKeyAndSeesTheServiceStop) {
  test_support::TemporaryMachineRoot root;
  std::string error;
  ASSERT_TRUE(service_manager::RegisterService(u"DorelWebSocket", error));
  ASSERT_EQ(
      RunCommand({DOREL_KEY_TOOL, "create", "key1", "--iterations", "1000"}),
      0);
  ServiceUnderTest service;
  ASSERT_TRUE(service.StartedAndServing());

  TestClient page;
  ASSERT_TRUE(page.Connect("ws://127.0.0.1:8189/"));
  page.Send(test_support::VersionRequest(1));
  auto reply = page.Receive();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->payload, test_support::VersionReply(1));
  // Standard output is a pipe, so fully buffered: the line still comes
  // out while the service runs on.
  EXPECT_TRUE(WaitForOutput(service.process(), "\"Version\" : \"4.1.0.15\"",
                            std::chrono::milliseconds(500)));

  ASSERT_EQ(RunCommand({DOREL_KEY_TOOL, "plug", "key1"}), 0);
  auto event = page.Receive();
  ASSERT_TRUE(event);
  EXPECT_EQ(event->payload, protocol::BuildInsertEvent());
  page.Send(FindRequest());
  reply = page.Receive();
  ASSERT_TRUE(reply);
  EXPECT_NE(reply->payload.find("\"Count\" : 1,"), std::string::npos)
      << reply->payload;

  ASSERT_EQ(RunCommand({DOREL_KEY_TOOL, "pull", "key1"}), 0);
  event = page.Receive();
  ASSERT_TRUE(event);
  EXPECT_EQ(event->payload, protocol::BuildPullOutEvent());

  service.Stop();
  ExpectReport(service.NextReport(), SERVICE_STOP_PENDING);
  ExpectReport(service.NextReport(), SERVICE_STOPPED);
  EXPECT_EQ(service.process().Wait(), 0);
  EXPECT_TRUE(page.WaitClosed());
}

}  // namespace
}  // namespace service_test
