// The monitor with the real gateway, the software key and the real launch:
// an auto-run address that a page stores on the key opens, on the key's
// next arrival, in the console user's session through the interpreter
// stand-in. A suite of its own, apart from the one that replaces the
// launch at link time.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <string>
#include <thread>
#include <vector>

#include "devmon/device_change_window.h"
#include "gateway/broadcast.h"
#include "gateway/server.h"
#include "platform/threads.h"
#include "platform/window_messages.h"
#include "tests/common/child_process.h"
#include "tests/common/console_user.h"
#include "tests/common/machine_root.h"
#include "tests/common/test_client.h"
#include "tests/common/test_server.h"

namespace {

using test_support::ProbeRecord;

const std::string kInsertText =
    "{\n   \"ErrorCode\" : 0,\n   \"FunctionType\" : \"DorelInsert\"\n}\n";
const std::string kPullOutText =
    "{\n   \"ErrorCode\" : 0,\n   \"FunctionType\" : \"DorelPullingOut\"\n}\n";

int Tool(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), DOREL_KEY_TOOL);
  return test_support::RunCommand(arguments);
}

template <typename Predicate>
bool WaitFor(Predicate done) {
  const auto deadline = std::chrono::steady_clock::now() + test_support::kWait;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The monitor as the service wires it, closed with WM_CLOSE.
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

  // True once the window's loop answers, which is after it registered.
  bool WaitListening() {
    if (!WaitFor([this] { return window_.windowHandle != nullptr; })) {
      return false;
    }
    platform::SendMessageW(window_.windowHandle, 0, 0, 0);
    return true;
  }

 private:
  devmon::CDeviceChangeWindow window_;
};

class AutoRunIntegration : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!user_.ready()) GTEST_SKIP() << "making a user takes root";
    ASSERT_FALSE(root_.path().empty());
    ASSERT_NE(getcwd(previous_directory_, sizeof previous_directory_), nullptr);
    // A copy of the built one, so that the user may run it wherever the
    // build tree lies.
    const std::string interpreter = user_.InstallProgram(
        DOREL_SERVICE_WORKDIR "/cmd.exe", "service/cmd.exe");
    workdir_ = interpreter.substr(0, interpreter.rfind('/'));
    ASSERT_EQ(chdir(workdir_.c_str()), 0);
    user_.InstallProbe(".local/bin/xdg-open");
    ASSERT_EQ(Tool({"create", "key1", "--iterations", "1000"}), 0);
    ASSERT_TRUE(monitor_.WaitListening());
    ASSERT_TRUE(client_.Connect("ws://127.0.0.1:8189/"));
    ASSERT_TRUE(test_support::WaitForConnectionCount(1));
  }
  void TearDown() override {
    if (previous_directory_[0] != '\0') {
      EXPECT_EQ(chdir(previous_directory_), 0);
    }
  }

  std::string Next() {
    const auto received = client_.Receive();
    return received ? received->payload : "(nothing)";
  }

  // Sends a request and expects a reply of success.
  void Request(const std::string& members) {
    client_.Send("0|0|{" + members + "}");
    EXPECT_NE(Next().find("\"ErrorCode\" : 0,"), std::string::npos) << members;
  }

  test_support::TestConsoleUser user_;
  char previous_directory_[PATH_MAX] = "";
  std::string workdir_;  // the service's working directory
  test_support::TemporaryMachineRoot root_;
  test_support::TestServer server_;
  gateway::CWebsockethppInc gateway_;
  Monitor monitor_{gateway_};
  test_support::TestClient client_;
};

TEST_F(AutoRunIntegration, TheStoredAddressOpensAsTheConsoleUserOnPlugging) {
  const std::string address = "https://example.test/page?a=1&b=two words";
  ASSERT_EQ(Tool({"plug", "key1"}), 0);
  ASSERT_EQ(Next(), kInsertText);
  Request(R"("FunctionType":"DorelAdminLogin","Index":0,"AdminPw":"admin123")");
  Request(R"("FunctionType":"DorelSetAutoRunUrl","Index":0,"Url":")" + address +
          "\"");
  EXPECT_TRUE(user_.Records("xdg-open").empty());  // nothing set at plugging

  ASSERT_EQ(Tool({"pull", "key1"}), 0);
  ASSERT_EQ(Next(), kPullOutText);
  ASSERT_EQ(Tool({"plug", "key1"}), 0);
  ASSERT_EQ(Next(), kInsertText);

  const std::vector<ProbeRecord> records = user_.WaitForRecords("xdg-open");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].One("uid"), std::to_string(user_.uid()));
  EXPECT_EQ(records[0].All("arg"),
            (std::vector<std::string>{"xdg-open", address}));
  EXPECT_EQ(records[0].One("cwd"), workdir_);
}

}  // namespace
