// Key events to every open connection, walked from another thread than the
// server's loop, as the device monitor does.
#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <boost/thread/lock_guard.hpp>

#include "gateway/broadcast.h"
#include "gateway/registry.h"
#include "protocol/events.h"
#include "tests/common/raw_http.h"
#include "tests/common/test_client.h"
#include "tests/common/test_server.h"

namespace gateway_test {

using namespace test_support;
namespace {

class GatewayBroadcastTest : public ::testing::Test {
 protected:
  // Opens count connections, each registered before the next opens.
  void Open(size_t count) {
    for (size_t i = 0; i < count; ++i) {
      clients_.push_back(std::make_unique<TestClient>());
      ASSERT_TRUE(clients_.back()->Connect("ws://127.0.0.1:8189/"));
      ASSERT_TRUE(WaitForConnectionCount(clients_.size()));
      handles_.push_back(NewestHandle());
    }
  }

  // The registry entry that none of handles_ names.
  websocketpp::connection_hdl NewestHandle() {
    boost::lock_guard<boost::mutex> lock(gateway::g_connectionsMutex);
    for (const auto& hdl : gateway::g_connections) {
      if (std::none_of(handles_.begin(), handles_.end(),
                       [&](const auto& known) { return Same(hdl, known); })) {
        return hdl;
      }
    }
    return {};
  }

  static bool Same(const websocketpp::connection_hdl& a,
                   const websocketpp::connection_hdl& b) {
    return !a.owner_before(b) && !b.owner_before(a);
  }

  // What each client got since the last call: the events in front of the
  // reply to a request sent now, which the server answers after anything
  // already queued for that connection.
  std::vector<std::vector<Received>> EventsPerClient() {
    std::vector<std::vector<Received>> events(clients_.size());
    for (size_t i = 0; i < clients_.size(); ++i) {
      if (!clients_[i]) continue;
      clients_[i]->Send(VersionRequest(static_cast<int>(i)));
      while (auto next = clients_[i]->Receive()) {
        if (next->payload == VersionReply(static_cast<int>(i))) break;
        events[i].push_back(*next);
      }
    }
    return events;
  }

  TestServer server_;
  gateway::CWebsockethppInc gateway_;
  std::vector<std::unique_ptr<TestClient>> clients_;
  std::vector<websocketpp::connection_hdl> handles_;
};

TEST_F(GatewayBroadcastTest, EveryConnectionGetsEachEventOnceAsText) {
  Open(3);
  const struct {
    gateway::DeviceEventCallback callback;
    std::string event;
  } cases[] = {
      {gateway::OnKeyInserted, protocol::BuildInsertEvent()},
      {gateway::OnKeyRemoved, protocol::BuildPullOutEvent()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.event);
    c.callback(&gateway_);
    for (const auto& got : EventsPerClient()) {
      ASSERT_EQ(got.size(), 1u);
      EXPECT_EQ(got[0].payload, c.event);
      EXPECT_EQ(got[0].opcode, websocketpp::frame::opcode::text);
    }
  }
}

TEST_F(GatewayBroadcastTest, NullContextSendsNothing) {
  Open(2);
  gateway::OnKeyInserted(nullptr);
  gateway::OnKeyRemoved(nullptr);
  for (const auto& got : EventsPerClient()) EXPECT_TRUE(got.empty());
}

// A registry entry can outlive its connection until the close handler has
// run; here one is put back after its connection is gone, in the middle of
// the registry's order.
TEST_F(GatewayBroadcastTest, ExpiredHandleEndsTheWalkThere) {
  Open(5);
  std::vector<size_t> byOwner = {0, 1, 2, 3, 4};
  std::sort(byOwner.begin(), byOwner.end(), [&](size_t a, size_t b) {
    return handles_[a].owner_before(handles_[b]);
  });
  const size_t gone = byOwner[2];
  const websocketpp::connection_hdl expired = handles_[gone];
  ASSERT_TRUE(clients_[gone]->Close());
  clients_[gone].reset();
  ASSERT_TRUE(WaitForConnectionCount(4));
  const auto deadline = std::chrono::steady_clock::now() + kWait;
  while (!expired.expired() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(expired.expired());
  gateway::AddConnection(expired);

  // Every event starts the walk again from the first entry.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    gateway::OnKeyInserted(&gateway_);
    const auto events = EventsPerClient();
    for (size_t rank : {0, 1, 3, 4}) {
      EXPECT_EQ(events[byOwner[rank]].size(), rank < 2 ? 1u : 0u) << rank;
    }
  }
  EXPECT_EQ(gateway::ConnectionCount(), 5u) << "the walk changes nothing";
}

// A page in its closing handshake (here the server's close, which the page
// never answers; a page that stops reading and then closes stays there as
// long) refuses the event, and every page after it still gets it.
TEST_F(GatewayBroadcastTest, ClosingConnectionMissesTheEventAlone) {
  std::optional<Socket> closing = Socket::Connect("127.0.0.1", 8189);
  ASSERT_TRUE(closing && closing->SendAll(UpgradeRequest()) &&
              closing->ReadResponse());
  ASSERT_TRUE(WaitForConnectionCount(1));
  const websocketpp::connection_hdl closingHandle = NewestHandle();
  handles_.push_back(closingHandle);
  clients_.emplace_back();  // no client of its own
  // At least one open page after it in the registry's order.
  for (int tries = 0; tries < 16; ++tries) {
    Open(1);
    if (closingHandle.owner_before(handles_.back())) break;
  }
  ASSERT_TRUE(closingHandle.owner_before(handles_.back()));
  server_.server().close(closingHandle, websocketpp::close::status::going_away,
                         "");

  gateway::OnKeyRemoved(&gateway_);
  const auto events = EventsPerClient();
  for (size_t i = 1; i < clients_.size(); ++i) {
    ASSERT_EQ(events[i].size(), 1u) << i;
    EXPECT_EQ(events[i][0].payload, protocol::BuildPullOutEvent());
  }
}

// Events sent from the monitor's thread while the loop sends replies on the
// same connection: each arrives whole, the replies in their order.
TEST_F(GatewayBroadcastTest, EventsBetweenRepliesOfOneConnection) {
  Open(1);
  // The library's first frame sets a byte-order flag of its own unguarded:
  // set here, before the threads race.
  gateway::OnKeyInserted(&gateway_);
  ASSERT_EQ(EventsPerClient()[0].size(), 1u);
  constexpr int kCount = 300;
  std::thread monitor([this] {
    for (int i = 0; i < kCount; ++i) gateway::OnKeyInserted(&gateway_);
  });
  for (int i = 0; i < kCount; ++i) clients_[0]->Send(VersionRequest(i));
  monitor.join();
  int events = 0;
  int replies = 0;
  while (events + replies < 2 * kCount) {
    const std::optional<Received> next = clients_[0]->Receive();
    ASSERT_TRUE(next) << events << " events, " << replies << " replies";
    if (next->payload == protocol::BuildInsertEvent()) {
      ++events;
    } else {
      ASSERT_EQ(next->payload, VersionReply(replies));
      ++replies;
    }
  }
}

}  // namespace
}  // namespace gateway_test
