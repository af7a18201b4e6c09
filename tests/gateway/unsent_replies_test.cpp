// A page that sends requests and never reads the replies: its connection is
// closed once the replies waiting for it pass the bound, and the service's
// memory and every other page stay as they were.
#include <cstdint>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "gateway/server.h"
#include "tests/common/raw_http.h"
#include "tests/common/sanitizer_build.h"
#include "tests/common/stdout_capture.h"
#include "tests/common/test_client.h"
#include "tests/common/test_server.h"

namespace gateway_test {

using namespace test_support;
namespace {

// A masked text frame as a client sends it; the zero mask leaves the bytes
// as they are.
std::string ClientTextFrame(const std::string& payload) {
  std::string frame = "\x81";
  if (payload.size() < 126) {
    frame += static_cast<char>(0x80 | payload.size());
  } else {
    frame += static_cast<char>(0x80 | 126);
    frame += static_cast<char>(payload.size() >> 8);
    frame += static_cast<char>(payload.size() & 0xFF);
  }
  frame.append(4, '\0');
  return frame + payload;
}

// The peak resident size of this process, in bytes.
int64_t PeakMemory() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6)) * 1024;
  }
  return -1;
}

TEST(GatewayUnsentRepliesTest, ClosesAPageThatNeverReadsAndOnlyIt) {
  // 24,000 requests answered by 2 KB each: 48 MB of replies, far past the
  // bound and the socket buffers together.
  const std::string request = ClientTextFrame(
      "0|0|{\"FunctionType\":\"" + std::string(2000, 'x') + "\",\"Random\":1}");
  constexpr int kRequests = 24000;
  constexpr int64_t kAllReplies = int64_t{kRequests} * 2000;

  StdoutCapture capture;
  TestServer server;
  int64_t growth = 0;
  size_t received = 0;
  bool othersOnly = false;
  std::optional<Received> otherReply;
  {
    TestClient other;
    std::optional<Socket> silent =
        Socket::Connect("127.0.0.1", gateway::kServerPort);
    if (other.Connect("ws://127.0.0.1:8189/") && silent &&
        silent->SendAll(UpgradeRequest()) && silent->ReadResponse()) {
      const int64_t before = PeakMemory();
      for (int i = 0; i < kRequests && silent->SendAll(request); ++i) {
      }
      othersOnly = WaitForConnectionCount(1);
      growth = PeakMemory() - before;
      other.Send(VersionRequest(5));
      otherReply = other.Receive();
      received = silent->ReadToEnd().size();
    }
  }
  WaitForConnectionCount(0);
  const std::string console = capture.Finish();

  EXPECT_TRUE(othersOnly);
  ASSERT_TRUE(otherReply);
  EXPECT_EQ(otherReply->payload, VersionReply(5));
  EXPECT_EQ(CountOf(console, "Closing connection 0x"), 1u);
  EXPECT_NE(
      console.find(": its replies waiting to be sent passed " +
                   std::to_string(gateway::kMaxUnsentReplyBytes) + " bytes\n"),
      std::string::npos);
  // What reached the page is what the socket buffers held and what was
  // being written, not every reply.
  EXPECT_LT(received, static_cast<size_t>(kAllReplies * 2 / 3));
  if (!test_support::kHasShadowMemory) {
    EXPECT_LT(growth, kAllReplies / 2) << "peak grew by " << growth;
  }
}

}  // namespace
}  // namespace gateway_test
