// Only peers on this machine's loopback get past the handshake. The test
// makes two network namespaces of its own joined by a veth pair, runs the
// process's server in one and connects from the other: no traffic leaves
// the namespaces and loopback.
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "gateway/loopback_peer.h"
#include "tests/common/child_process.h"
#include "tests/common/raw_http.h"
#include "tests/common/stdout_capture.h"

namespace gateway_test {

using namespace test_support;
namespace {

TEST(LoopbackAddressTest, LoopbackIs127Slash8AndColonColon1AlsoMapped) {
  const struct {
    const char* address;
    bool loopback;
  } cases[] = {
      {"127.0.0.1", true},
      {"127.255.255.254", true},
      {"::1", true},
      {"::ffff:127.0.0.1", true},
      {"::ffff:127.9.8.7", true},
      {"126.255.255.255", false},
      {"128.0.0.1", false},
      {"10.231.0.2", false},
      {"0.0.0.0", false},
      {"::ffff:10.231.0.2", false},
      {"::127.0.0.1", false},
      {"::2", false},
      {"::", false},
      {"fe80::1", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(
        gateway::IsLoopbackAddress(boost::asio::ip::make_address(c.address)),
        c.loopback)
        << c.address;
  }
}

// Two namespaces joined by a veth pair, with addresses of their own;
// removed again (with the pair) on destruction.
class NetworkNamespaces {
 public:
  NetworkNamespaces()
      : tag_(std::to_string(getpid())),
        a_("gwtest-a-" + tag_),
        b_("gwtest-b-" + tag_) {}
  ~NetworkNamespaces() {
    RunCommand({"ip", "netns", "del", a_});
    RunCommand({"ip", "netns", "del", b_});
  }

  // False when this machine does not let the test make them.
  bool Create() {
    if (geteuid() != 0) return false;
    const std::string vethA = "gwa" + tag_, vethB = "gwb" + tag_;
    const std::vector<std::vector<std::string>> steps = {
        {"ip", "netns", "add", a_},
        {"ip", "netns", "add", b_},
        {"ip", "-n", a_, "link", "add", vethA, "type", "veth", "peer", "name",
         vethB, "netns", b_},
        {"ip", "-n", a_, "addr", "add", "10.231.0.1/30", "dev", vethA},
        {"ip", "-n", b_, "addr", "add", "10.231.0.2/30", "dev", vethB},
        {"ip", "-n", a_, "addr", "add", "fd31:231::1/64", "dev", vethA,
         "nodad"},
        {"ip", "-n", b_, "addr", "add", "fd31:231::2/64", "dev", vethB,
         "nodad"},
        {"ip", "-n", a_, "link", "set", "lo", "up"},
        {"ip", "-n", a_, "link", "set", vethA, "up"},
        {"ip", "-n", b_, "link", "set", "lo", "up"},
        {"ip", "-n", b_, "link", "set", vethB, "up"},
    };
    for (const auto& step : steps) {
      if (RunCommand(step) != 0) return false;
    }
    return true;
  }

  const std::string& a() const { return a_; }
  const std::string& b() const { return b_; }

 private:
  const std::string tag_, a_, b_;
};

// Runs work on a thread that has entered the named network namespace;
// sockets it opens belong there.
template <typename Work>
void InNamespace(const std::string& name, Work work) {
  std::thread([&] {
    const int fd = open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0 && setns(fd, CLONE_NEWNET) == 0) {
      work();
    } else {
      ADD_FAILURE() << "cannot enter " << name;
    }
    if (fd >= 0) close(fd);
  }).join();
}

TEST(PeerRefusalTest, PeersOffLoopbackAreRefusedWith403BeforeAnyHandler) {
  NetworkNamespaces spaces;
  if (!spaces.Create()) {
    GTEST_SKIP() << "network namespaces cannot be made here (root and ip)";
  }
  ChildProcess server({"ip", "netns", "exec", spaces.a(), GATEWAY_TEST_SERVER});
  ASSERT_TRUE(server.started());

  const std::string get = "GET / HTTP/1.1\r\nHost: localhost\r\n\r\n";
  const std::string upgrade = UpgradeRequest();
  const struct {
    const char* name;
    const std::string& from;
    std::string address;
    const std::string& request;
    int status;
  } cases[] = {
      // The first also waits until the server listens.
      {"IPv4 loopback, HTTP", spaces.a(), "127.0.0.1", get, 200},
      {"IPv4 loopback, handshake", spaces.a(), "127.0.0.1", upgrade, 101},
      {"another IPv4 loopback", spaces.a(), "127.0.0.2", upgrade, 101},
      {"IPv6 loopback", spaces.a(), "::1", upgrade, 101},
      {"own veth address", spaces.a(), "10.231.0.1", upgrade, 403},
      {"IPv4 peer, handshake", spaces.b(), "10.231.0.1", upgrade, 403},
      {"IPv4 peer, HTTP", spaces.b(), "10.231.0.1", get, 403},
      {"IPv6 peer, handshake", spaces.b(), "fd31:231::1", upgrade, 403},
      {"IPv6 peer, HTTP", spaces.b(), "fd31:231::1", get, 403},
  };
  std::vector<std::optional<Socket::Response>> responses;
  for (const auto& c : cases) {
    InNamespace(c.from, [&] {
      responses.push_back(HttpExchange(c.address, 8189, c.request));
    });
  }
  server.CloseInput();
  EXPECT_EQ(server.Wait(), 0);

  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    ASSERT_TRUE(responses[i]);
    EXPECT_EQ(responses[i]->status, cases[i].status);
    if (cases[i].status == 403) {
      EXPECT_EQ(responses[i]->body, "");
    }
  }
  // One open handler per admitted handshake, none for the refused ones.
  const std::string console = server.Output();
  EXPECT_EQ(CountOf(console, "open handler\n"), 3u) << console;
  EXPECT_EQ(CountOf(console, "Method:"), 3u);
  // A refused handshake ends as a failed connection; refused plain HTTP
  // leaves no line.
  EXPECT_EQ(CountOf(console, "Fail handler: "), 3u);
}

}  // namespace
}  // namespace gateway_test
