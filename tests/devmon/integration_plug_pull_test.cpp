// The monitor with the real gateway and the software key: keys plugged and
// pulled with the dorel-key tool reach a WebSocket page as key events.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devmon/autorun_launch.h"
#include "devmon/device_change_window.h"
#include "gateway/broadcast.h"
#include "gateway/server.h"
#include "platform/threads.h"
#include "platform/window_messages.h"
#include "tests/common/child_process.h"
#include "tests/common/machine_root.h"
#include "tests/common/test_client.h"
#include "tests/common/test_server.h"

namespace {

std::mutex g_launchesMutex;
std::vector<std::string> g_launches;  // the texts the monitor asked to launch

void ClearLaunches() {
  std::lock_guard<std::mutex> lock(g_launchesMutex);
  g_launches.clear();
}

std::vector<std::string> Launches() {
  std::lock_guard<std::mutex> lock(g_launchesMutex);
  return g_launches;
}

}  // namespace

// The launch is replaced at link time: this suite is about the events; the
// launch has suites of its own.
namespace devmon {

bool LaunchAutoRunUrl(const char* text, int32_t) {
  std::lock_guard<std::mutex> lock(g_launchesMutex);
  g_launches.push_back(text);
  return true;
}

bool RunInConsoleSession(bool, const char*, const char*) { return false; }

}  // namespace devmon

namespace {

using test_support::Received;

const std::string kInsertText =
    "{\n   \"ErrorCode\" : 0,\n   \"FunctionType\" : \"DorelInsert\"\n}\n";
const std::string kPullOutText =
    "{\n   \"ErrorCode\" : 0,\n   \"FunctionType\" : \"DorelPullingOut\"\n}\n";

int Tool(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), DOREL_KEY_TOOL);
  return test_support::RunCommand(arguments);
}

// The monitor as the service runs it: callbacks and context first, then
// its thread; closed with WM_CLOSE, after which the thread clears both
// handles.
class Monitor {
 public:
  explicit Monitor(gateway::CWebsockethppInc& context) {
    platform::ResetWindowClassesForTesting();
    window_.arrivalCallback = gateway::OnKeyInserted;
    window_.removalCallback = gateway::OnKeyRemoved;
    window_.callbackContext = &context;
    window_.threadHandle = platform::CreateThread(
        nullptr, 0, devmon::DeviceWindowThread, &window_, 0, nullptr);
  }
  ~Monitor() {
    if (platform::HWND window = window_.windowHandle) {
      platform::SendMessageW(window, platform::WM_CLOSE, 0, 0);
    }
    WaitFor([this] { return window_.threadHandle == nullptr; });
  }

  // True once the window's loop runs, which is after it registered for
  // device notifications: a message sent to it is answered only there.
  bool WaitListening() {
    if (!WaitFor([this] { return window_.windowHandle != nullptr; })) {
      return false;
    }
    platform::SendMessageW(window_.windowHandle, 0, 0, 0);
    return true;
  }

 private:
  template <typename Predicate>
  static bool WaitFor(Predicate done) {
    const auto deadline =
        std::chrono::steady_clock::now() + test_support::kWait;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  devmon::CDeviceChangeWindow window_;
};

class PlugPullTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(root_.path().empty());
    ClearLaunches();
    ASSERT_EQ(Tool({"create", "key1", "--iterations", "1000"}), 0);
    ASSERT_EQ(Tool({"create", "mouse", "--iterations", "1000", "--vendor",
                    "046D", "--product", "C077"}),
              0);
    ASSERT_TRUE(monitor_.WaitListening());
    ASSERT_TRUE(client_.Connect("ws://127.0.0.1:8189/"));
    ASSERT_TRUE(test_support::WaitForConnectionCount(1));
  }

  void ExpectEvent(const std::string& text) {
    const auto received = client_.Receive();
    ASSERT_TRUE(received.has_value()) << "no event";
    EXPECT_EQ(received->payload, text);
    EXPECT_EQ(received->opcode, websocketpp::frame::opcode::text);
  }

  test_support::TemporaryMachineRoot root_;
  test_support::TestServer server_;
  gateway::CWebsockethppInc gateway_;
  Monitor monitor_{gateway_};
  test_support::TestClient client_;
};

TEST_F(PlugPullTest, PluggingAndPullingTheKeyReachThePage) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(Tool({"plug", "key1"}), 0);
    ExpectEvent(kInsertText);
    ASSERT_EQ(Tool({"pull", "key1"}), 0);
    ExpectEvent(kPullOutText);
  }
  // Each arrival read the key's auto-run text (none is set) to launch it.
  EXPECT_EQ(Launches(), std::vector<std::string>(2, ""));
}

TEST_F(PlugPullTest, AForeignDeviceGivesNothing) {
  // The bus is watched in order, so the mouse's arrival and removal come
  // before and between the key's two events: any event of the mouse would
  // be received in the place of the key's.
  ASSERT_EQ(Tool({"plug", "mouse"}), 0);
  ASSERT_EQ(Tool({"plug", "key1"}), 0);
  ASSERT_EQ(Tool({"pull", "mouse"}), 0);
  ASSERT_EQ(Tool({"pull", "key1"}), 0);
  ExpectEvent(kInsertText);
  ExpectEvent(kPullOutText);
  EXPECT_EQ(Launches().size(), 1u);
}

}  // namespace
