#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "devmon/device_change_window.h"
#include "platform/device_notification.h"
#include "platform/handle.h"
#include "platform/hid_bus.h"
#include "platform/machine_root.h"
#include "platform/threads.h"
#include "platform/window_messages.h"
#include "protocol/key_library.h"
#include "tests/common/machine_root.h"
#include "tests/devmon/window_recorder.h"
#include "tests/fakes/key_library_fake.h"

namespace devmon {
namespace {

using platform::DBT_DEVICEARRIVAL;
using platform::DBT_DEVICEREMOVECOMPLETE;
using window_test::Steps;

constexpr const char16_t* kKeyPath =
    u"\\\\?\\HID#VID_D0E1&PID_A001#4&1f2e3d&0&0000#"
    u"{4d1e55b2-f16f-11cf-88cb-001111000030}";

constexpr platform::WPARAM kDeviceNodesChanged = 0x0007;

bool WaitFor(const std::function<bool()>& done) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

std::vector<std::string> OpNames() {
  std::vector<std::string> names;
  for (const auto& call : fake::Calls()) names.push_back(call.op);
  return names;
}

std::vector<std::string> StepNames() {
  std::vector<std::string> names;
  for (const auto& step : Steps()) names.push_back(step.what);
  return names;
}

void ThrowingCallback(void*) { throw std::bad_alloc(); }

// The window on its own thread, started as the service starts it. Messages
// come from the test's thread, as the bus watcher sends them.
class DeviceWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ResetWindowClassesForTesting();
    fake::Reset();
    window_test::ResetSteps();
    handles_before_ = platform::OpenHandleCount();
  }

  void TearDown() override { Close(); }

  void Start(
      gateway::DeviceEventCallback arrival = window_test::RecordArrival,
      gateway::DeviceEventCallback removal = window_test::RecordRemoval) {
    window_.arrivalCallback = arrival;
    window_.removalCallback = removal;
    window_.callbackContext = &context_;
    window_.threadHandle = platform::CreateThread(
        nullptr, 0, DeviceWindowThread, &window_, 0, nullptr);
    ASSERT_NE(window_.threadHandle.load(), nullptr);
    ASSERT_TRUE(WaitFor([this] { return window_.windowHandle != nullptr; }));
    // Answered only from the message loop: the window is registered for
    // the bus by then.
    Send(kDeviceNodesChanged, platform::LPARAM{0});
  }

  void Close() {
    if (const platform::HWND window = window_.windowHandle) {
      platform::SendMessageW(window, platform::WM_CLOSE, 0, 0);
    }
    ASSERT_TRUE(WaitFor([this] { return window_.threadHandle == nullptr; }));
  }

  platform::LRESULT Send(platform::WPARAM event, platform::LPARAM record) {
    return platform::SendMessageW(window_.windowHandle,
                                  platform::WM_DEVICECHANGE, event, record);
  }
  void Send(platform::WPARAM event, const std::u16string& path) {
    const platform::DeviceInterfaceBroadcast broadcast(path);
    Send(event, broadcast.lparam());
  }

  void ScriptAutoRun(const std::string& text, int32_t mode) {
    fake::Script("key_read_autorun", {0, {fake::U32(mode), text}});
  }

  test_support::TemporaryMachineRoot root_;  // an empty bus to watch
  int context_ = 0;
  CDeviceChangeWindow window_;
  size_t handles_before_ = 0;
};

TEST_F(DeviceWindowTest, KeyIsTheVendorAndProductNumbersPastThePathStart) {
  const struct {
    std::u16string path;
    bool key;
  } cases[] = {
      {kKeyPath, true},
      {u"x D0E1 A001", true},
      {u"xD0E1A001", true},  // nothing around them is checked
      {u"\\\\?\\HID#PID_A001&VID_D0E1#1", true},  // either order
      {u"D0E1&VID_D0E1&PID_A001", false},         // vendor first found at 0
      {u"A001&VID_D0E1&PID_A001", false},         // product first found at 0
      {u"D0E1A001", false},
      {u"\\\\?\\HID#VID_D0E1&PID_A002#1", false},
      {u"\\\\?\\HID#VID_D0E2&PID_A001#1", false},
      {u"\\\\?\\HID#VID_d0e1&PID_a001#1", false},  // case counts
      {u"\\\\?\\HID#VID_046D&PID_C52B#1", false},
      {u"", false},
  };
  Start();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path.begin(), c.path.end()));
    fake::Reset();
    window_test::ResetSteps();
    Send(DBT_DEVICEARRIVAL, c.path);
    Send(DBT_DEVICEREMOVECOMPLETE, c.path);
    const std::vector<std::string> key_steps{"arrival", "launch", "removal"};
    EXPECT_EQ(StepNames(), c.key ? key_steps : std::vector<std::string>{});
  }
}

TEST_F(DeviceWindowTest,
       ArrivalCallsBackThenFindsThenReadsIndexZeroThenLaunches) {
  ScriptAutoRun("https://start.example/", 0x0201);
  Start();
  EXPECT_EQ(Send(DBT_DEVICEARRIVAL,
                 platform::DeviceInterfaceBroadcast(kKeyPath).lparam()),
            0);

  const auto steps = Steps();
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(steps[0].what, "arrival");
  EXPECT_EQ(steps[0].context, &context_);
  EXPECT_EQ(steps[0].key_calls_before, 0u);
  EXPECT_EQ(steps[1].what, "launch");
  EXPECT_EQ(steps[1].text, "https://start.example/");
  EXPECT_EQ(steps[1].mode, 0x0201);  // the whole value: the launch masks it
  EXPECT_EQ(steps[1].key_calls_before, 2u);

  const auto calls = fake::Calls();
  ASSERT_EQ(OpNames(),
            (std::vector<std::string>{"key_find", "key_read_autorun"}));
  EXPECT_EQ(calls[1].Int(0), 0);
}

TEST_F(DeviceWindowTest, RemovalCallsOnlyTheRemovalCallback) {
  Start();
  Send(DBT_DEVICEREMOVECOMPLETE, kKeyPath);
  const auto steps = Steps();
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0].what, "removal");
  EXPECT_EQ(steps[0].context, &context_);
  EXPECT_TRUE(fake::Calls().empty());
}

TEST_F(DeviceWindowTest, OtherRecordsAndEventsDoNothing) {
  Start();
  for (const platform::DWORD type : {0u, 2u, 3u, 6u}) {  // volume, port, ...
    const platform::DEV_BROADCAST_HDR other{sizeof(platform::DEV_BROADCAST_HDR),
                                            type, 0};
    Send(DBT_DEVICEARRIVAL, reinterpret_cast<platform::LPARAM>(&other));
    Send(DBT_DEVICEREMOVECOMPLETE, reinterpret_cast<platform::LPARAM>(&other));
  }
  Send(DBT_DEVICEARRIVAL, platform::LPARAM{0});
  Send(DBT_DEVICEREMOVECOMPLETE, platform::LPARAM{0});
  Send(kDeviceNodesChanged, kKeyPath);
  Send(0x8001, kKeyPath);  // a removal is asked for
  Send(0x8003, kKeyPath);  // the removal is pending
  EXPECT_TRUE(Steps().empty());
  EXPECT_TRUE(fake::Calls().empty());
}

TEST_F(DeviceWindowTest, ArrivalWithoutCallbacksStillLaunches) {
  ScriptAutoRun("notepad", 1);
  Start(nullptr, nullptr);
  Send(DBT_DEVICEARRIVAL, kKeyPath);
  Send(DBT_DEVICEREMOVECOMPLETE, kKeyPath);
  EXPECT_EQ(StepNames(), std::vector<std::string>{"launch"});
  EXPECT_EQ(OpNames(),
            (std::vector<std::string>{"key_find", "key_read_autorun"}));
}

TEST_F(DeviceWindowTest, FailingFindOrReadLaunchesNothing) {
  const struct {
    const char* failing;
    std::vector<std::string> calls;
  } cases[] = {
      {"key_find", {"key_find"}},
      {"key_read_autorun", {"key_find", "key_read_autorun"}},
  };
  Start();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failing);
    fake::Reset();
    window_test::ResetSteps();
    fake::Script(c.failing, {0xE0000001, {}});
    Send(DBT_DEVICEARRIVAL, kKeyPath);
    EXPECT_EQ(StepNames(), std::vector<std::string>{"arrival"});
    EXPECT_EQ(OpNames(), c.calls);
  }
}

TEST_F(DeviceWindowTest, EveryInterfaceOfTheKeyGivesItsOwnEventAndLaunch) {
  ScriptAutoRun("https://start.example/", 0);
  Start();
  for (const char16_t* path :
       {u"\\\\?\\HID#VID_D0E1&PID_A001&Col01#4&1f2e3d&0&0000#{4d1e}",
        u"\\\\?\\HID#VID_046D&PID_C52B#1#{4d1e}",
        u"\\\\?\\HID#VID_D0E1&PID_A001&Col02#4&1f2e3d&0&0001#{4d1e}"}) {
    Send(DBT_DEVICEARRIVAL, path);
  }
  EXPECT_EQ(StepNames(), (std::vector<std::string>{"arrival", "launch",
                                                   "arrival", "launch"}));
  EXPECT_EQ(fake::Calls().size(), 4u);
}

TEST_F(DeviceWindowTest, AutoRunTextFillingTheWholeAreaEndsInsideIt) {
  ScriptAutoRun(std::string(kKeyAutorunTextSize, 'a'), 0);
  Start();
  Send(DBT_DEVICEARRIVAL, kKeyPath);
  const auto steps = Steps();
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(steps[1].text, std::string(kKeyAutorunTextSize - 1, 'a'));
}

TEST_F(DeviceWindowTest, ExceptionLosesTheEventAndTheWindowGoesOn) {
  Start(ThrowingCallback);
  Send(DBT_DEVICEARRIVAL, kKeyPath);
  EXPECT_TRUE(fake::Calls().empty());
  Send(DBT_DEVICEREMOVECOMPLETE, kKeyPath);
  EXPECT_EQ(StepNames(), std::vector<std::string>{"removal"});
}

TEST_F(DeviceWindowTest, KeyPluggedAndPulledOnTheBusReachesTheWindow) {
  using platform::hid_bus::Status;
  ScriptAutoRun("https://start.example/", 0);
  // The bus is there, as it is once anything was ever plugged: where the
  // first plug makes it, a plug and pull quicker than the watcher's first
  // look at the new directory pass unseen.
  ASSERT_TRUE(
      platform::MakePrivateDirectory(platform::hid_bus::BusDirectory()));
  Start();
  ASSERT_EQ(platform::hid_bus::Plug("mouse", 0x046D, 0xC52B), Status::kOk);
  ASSERT_EQ(platform::hid_bus::Plug("key1"), Status::kOk);
  ASSERT_EQ(platform::hid_bus::Pull("key1"), Status::kOk);
  // Delivered in order, so the foreign device has been refused by now.
  ASSERT_TRUE(WaitFor([] { return Steps().size() >= 3; }));
  EXPECT_EQ(StepNames(),
            (std::vector<std::string>{"arrival", "launch", "removal"}));
}

TEST_F(DeviceWindowTest, CloseEndsTheThreadWithBothFieldsNull) {
  Start();
  const platform::HWND window = window_.windowHandle;
  EXPECT_EQ(platform::GetPropW(window, kObjectProperty), &window_);
  EXPECT_EQ(platform::SendMessageW(window, platform::WM_CLOSE, 0, 0), 0);
  // The thread clears its field before it closes its handle.
  ASSERT_TRUE(WaitFor([this] {
    return window_.threadHandle == nullptr &&
           platform::OpenHandleCount() == handles_before_;
  }));
  EXPECT_EQ(window_.windowHandle.load(), nullptr);
  // Whatever comes late reaches nobody and does not hang.
  EXPECT_EQ(Send(DBT_DEVICEARRIVAL, platform::LPARAM{0}), 0);
  EXPECT_EQ(platform::SendMessageW(window, platform::WM_CLOSE, 0, 0), 0);
  EXPECT_TRUE(Steps().empty());
}

// The class exists already: the thread returns at once and leaves the
// fields as the service set them, so no second thread is started.
TEST_F(DeviceWindowTest, ClassRegisteredAlreadyEndsTheThreadAtOnce) {
  const platform::WNDCLASSW taken{0, DeviceWindowProc, kWindowClassName};
  ASSERT_NE(platform::RegisterClassW(&taken), 0);
  auto* sentinel = reinterpret_cast<platform::HANDLE>(&context_);
  window_.threadHandle = sentinel;
  EXPECT_EQ(DeviceWindowThread(&window_), 0u);
  EXPECT_EQ(window_.threadHandle.load(), sentinel);
  EXPECT_EQ(window_.windowHandle.load(), nullptr);
  window_.threadHandle = nullptr;
}

}  // namespace
}  // namespace devmon
