#include "platform/device_notification.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/hid_bus.h"
#include "platform/last_error.h"
#include "platform/machine_root.h"
#include "platform/window_messages.h"
#include "tests/common/machine_root.h"

namespace {

using namespace platform;
namespace bus = platform::hid_bus;
using device_notification::BusWatcher;

constexpr auto kWait = std::chrono::seconds(10);

struct Broadcast {
  WPARAM type;
  std::vector<unsigned char> bytes;  // the whole record, as its size says

  std::string Path() const {
    const size_t offset = offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, name);
    std::string path;
    for (size_t i = offset; i + 1 < bytes.size(); i += 2) {
      const char16_t unit = static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8);
      if (unit == 0) break;
      path.push_back(static_cast<char>(unit));
    }
    return path;
  }
};

// Records every broadcast; can hold the watcher inside the delivery of one
// key's arrival, so that the bus changes while the watcher is busy.
class Recorder {
 public:
  device_notification::Delivery Delivery() {
    return [this](WPARAM type, const DEV_BROADCAST_DEVICEINTERFACE_W& record) {
      const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
      std::unique_lock<std::mutex> lock(mutex_);
      received_.push_back({type, {bytes, bytes + record.size}});
      changed_.notify_all();
      if (!hold_key_.empty() &&
          received_.back().Path().find("#" + hold_key_ + "#") !=
              std::string::npos) {
        held_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return hold_key_.empty(); });
      }
      return accept_;
    };
  }

  void HoldOnArrivalOf(const std::string& key_id) {
    std::lock_guard<std::mutex> lock(mutex_);
    hold_key_ = key_id;
    held_ = false;
  }
  bool WaitHeld() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kWait, [this] { return held_; });
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    hold_key_.clear();
    changed_.notify_all();
  }
  // The delivery's answer: false says the recipient is gone.
  void SetAccept(bool accept) {
    std::lock_guard<std::mutex> lock(mutex_);
    accept_ = accept;
  }

  std::optional<Broadcast> Next() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!changed_.wait_for(lock, kWait, [this] { return !received_.empty(); }))
      return std::nullopt;
    Broadcast next = received_.front();
    received_.pop_front();
    return next;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Broadcast> received_;
  std::string hold_key_;
  bool held_ = false;
  bool accept_ = true;
};

std::string KeyPath(const std::string& key_id,
                    uint16_t vendor = bus::kKeyVendorNumber,
                    uint16_t product = bus::kKeyProductNumber) {
  return bus::DevicePath(vendor, product, key_id);
}

// "arrival <path>" or "removal <path>", so that a sequence reads plainly.
std::string Describe(const std::optional<Broadcast>& broadcast) {
  if (!broadcast) return "nothing";
  const char* kind = broadcast->type == DBT_DEVICEARRIVAL          ? "arrival "
                     : broadcast->type == DBT_DEVICEREMOVECOMPLETE ? "removal "
                                                                   : "other ";
  return kind + broadcast->Path();
}
std::string Arrival(const std::string& key_id) {
  return "arrival " + KeyPath(key_id);
}
std::string Removal(const std::string& key_id) {
  return "removal " + KeyPath(key_id);
}

void Touch(const std::string& path) {
  const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0) << path;
  close(fd);
}

class BusWatcherTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(root_.path().empty()); }

  std::unique_ptr<BusWatcher> Watch() {
    auto watcher = std::make_unique<BusWatcher>(recorder_.Delivery());
    EXPECT_TRUE(watcher->started());
    return watcher;
  }

  test_support::TemporaryMachineRoot root_;
  Recorder recorder_;  // outlives the watchers, which call it
};

TEST_F(BusWatcherTest, ArrivalAndRemovalRecordsAreByteExact) {
  const auto watcher = Watch();
  ASSERT_EQ(bus::Plug("key1"), bus::Status::kOk);
  const std::string path =
      "\\\\?\\HID#VID_D0E1&PID_A001#key1#"
      "{4d1e55b2-f16f-11cf-88cb-001111000030}";
  const uint32_t size = 28 + 2 * (path.size() + 1);
  std::vector<unsigned char> expected = {static_cast<unsigned char>(size),
                                         static_cast<unsigned char>(size >> 8),
                                         0,
                                         0,  // size
                                         5,
                                         0,
                                         0,
                                         0,  // device type
                                         0,
                                         0,
                                         0,
                                         0,  // reserved
                                         0xB2,
                                         0x55,
                                         0x1E,
                                         0x4D,
                                         0x6F,
                                         0xF1,
                                         0xCF,
                                         0x11,  // the HID class
                                         0x88,
                                         0xCB,
                                         0x00,
                                         0x11,
                                         0x11,
                                         0x00,
                                         0x00,
                                         0x30};
  for (char c : path) {
    expected.push_back(static_cast<unsigned char>(c));
    expected.push_back(0);
  }
  expected.push_back(0);
  expected.push_back(0);

  const auto arrival = recorder_.Next();
  ASSERT_TRUE(arrival);
  EXPECT_EQ(arrival->type, DBT_DEVICEARRIVAL);
  EXPECT_EQ(arrival->bytes, expected);

  ASSERT_EQ(bus::Pull("key1"), bus::Status::kOk);
  const auto removal = recorder_.Next();
  ASSERT_TRUE(removal);
  EXPECT_EQ(removal->type, DBT_DEVICEREMOVECOMPLETE);
  EXPECT_EQ(removal->bytes, expected);
}

TEST_F(BusWatcherTest, ForeignDevicesAreBroadcastToo) {
  const auto watcher = Watch();
  ASSERT_EQ(bus::Plug("mouse", 0x046D, 0xC077), bus::Status::kOk);
  EXPECT_EQ(Describe(recorder_.Next()),
            "arrival " + KeyPath("mouse", 0x046D, 0xC077));
}

TEST_F(BusWatcherTest, EntriesThatAreNotDevicePathsArePassedOver) {
  const auto watcher = Watch();
  const std::string dir = bus::BusDirectory();
  ASSERT_TRUE(MakePrivateDirectory(dir));
  const std::string entry = bus::EntryName(KeyPath("key1"));
  const std::string lower_hex = "%5c" + entry.substr(3);  // not canonical
  for (const std::string& name :
       {"." + entry + ".tmp", std::string("junk"), lower_hex,
        bus::EntryName("\\\\?\\HID#VID_D0E1&PID_A001#bad.id#x")}) {
    Touch(dir + "/" + name);
    ASSERT_EQ(unlink((dir + "/" + name).c_str()), 0);
  }
  ASSERT_EQ(mkdir((dir + "/subdir").c_str(), 0700), 0);
  // What comes first is the real device plugged after all of them.
  ASSERT_EQ(bus::Plug("marker"), bus::Status::kOk);
  EXPECT_EQ(Describe(recorder_.Next()), Arrival("marker"));
}

TEST_F(BusWatcherTest, DevicesPluggedBeforeGetNoArrivalButDoGetRemoval) {
  ASSERT_EQ(bus::Plug("early"), bus::Status::kOk);
  const auto watcher = Watch();
  ASSERT_EQ(bus::Plug("late"), bus::Status::kOk);
  EXPECT_EQ(Describe(recorder_.Next()), Arrival("late"));
  ASSERT_EQ(bus::Pull("early"), bus::Status::kOk);
  EXPECT_EQ(Describe(recorder_.Next()), Removal("early"));
}

TEST_F(BusWatcherTest, QuickReplugsGiveEveryRemovalAndArrival) {
  // Every change lands while the watcher is busy with another arrival.
  const struct {
    const char* what;
    bool plugged_before;
    std::vector<const char*> changes;  // "+" plugs key1, "-" pulls it
    std::vector<std::string> expected;
  } cases[] = {
      {"pulled and plugged again",
       true,
       {"-", "+"},
       {Removal("key1"), Arrival("key1")}},
      {"plugged, pulled and plugged again",
       false,
       {"+", "-", "+"},
       {Arrival("key1"), Removal("key1"), Arrival("key1")}},
      {"pulled and plugged again twice",
       true,
       {"-", "+", "-", "+"},
       {Removal("key1"), Arrival("key1"), Removal("key1"), Arrival("key1")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto watcher = Watch();
    if (c.plugged_before) {
      ASSERT_EQ(bus::Plug("key1"), bus::Status::kOk);
      EXPECT_EQ(Describe(recorder_.Next()), Arrival("key1"));
    }
    recorder_.HoldOnArrivalOf("gate");
    ASSERT_EQ(bus::Plug("gate"), bus::Status::kOk);
    ASSERT_TRUE(recorder_.WaitHeld());
    for (const std::string change : c.changes) {
      ASSERT_EQ(change == "+" ? bus::Plug("key1") : bus::Pull("key1"),
                bus::Status::kOk);
    }
    recorder_.Release();

    EXPECT_EQ(Describe(recorder_.Next()), Arrival("gate"));
    for (const std::string& expected : c.expected) {
      EXPECT_EQ(Describe(recorder_.Next()), expected);
    }
    // Nothing more: the next broadcast is the marker's.
    ASSERT_EQ(bus::Plug("marker"), bus::Status::kOk);
    EXPECT_EQ(Describe(recorder_.Next()), Arrival("marker"));
    watcher.reset();
    for (const char* key : {"key1", "gate", "marker"}) bus::Pull(key);
  }
}

TEST_F(BusWatcherTest, AnEntryWhoseSerialCannotBeReadDoesNotStopTheWatch) {
  // Anyone who can write the bus can leave a directory under a device's
  // name there.
  ASSERT_TRUE(MakePrivateDirectory(bus::BusDirectory()));
  ASSERT_EQ(
      mkdir(
          (bus::BusDirectory() + "/" + bus::EntryName(KeyPath("odd"))).c_str(),
          0700),
      0);
  const auto watcher = Watch();
  ASSERT_TRUE(watcher->started());
  ASSERT_EQ(bus::Plug("key1"), bus::Status::kOk);
  EXPECT_EQ(Describe(recorder_.Next()), Arrival("key1"));
}

int MaxQueuedEvents() {
  std::ifstream file("/proc/sys/fs/inotify/max_queued_events");
  int count = 0;
  file >> count;
  return count;
}

TEST_F(BusWatcherTest, QueueOverflowIsAnsweredByARescanOfTheDifference) {
  const int queue = MaxQueuedEvents();
  if (queue <= 0 || queue > 1 << 20) GTEST_SKIP() << "queue size " << queue;
  const auto watcher = Watch();
  for (const char* key : {"keyA", "keyB"}) {
    ASSERT_EQ(bus::Plug(key), bus::Status::kOk);
    EXPECT_EQ(Describe(recorder_.Next()), Arrival(key));
  }
  recorder_.HoldOnArrivalOf("gate");
  ASSERT_EQ(bus::Plug("gate"), bus::Status::kOk);
  ASSERT_TRUE(recorder_.WaitHeld());

  // Fill the queue with hidden files' events, so that what follows is
  // dropped: keyA pulled and plugged again, keyB pulled, keyC plugged.
  const std::string noise = bus::BusDirectory() + "/.noise";
  for (int i = 0; i < queue / 2 + 16; ++i) {
    Touch(noise);
    ASSERT_EQ(unlink(noise.c_str()), 0);
  }
  ASSERT_EQ(bus::Pull("keyA"), bus::Status::kOk);
  ASSERT_EQ(bus::Plug("keyA"), bus::Status::kOk);
  ASSERT_EQ(bus::Pull("keyB"), bus::Status::kOk);
  ASSERT_EQ(bus::Plug("keyC"), bus::Status::kOk);
  recorder_.Release();

  EXPECT_EQ(Describe(recorder_.Next()), Arrival("gate"));
  EXPECT_EQ(Describe(recorder_.Next()), Removal("keyA"));
  EXPECT_EQ(Describe(recorder_.Next()), Removal("keyB"));
  EXPECT_EQ(Describe(recorder_.Next()), Arrival("keyA"));
  EXPECT_EQ(Describe(recorder_.Next()), Arrival("keyC"));
  // And the watcher goes on from there.
  ASSERT_EQ(bus::Pull("keyC"), bus::Status::kOk);
  EXPECT_EQ(Describe(recorder_.Next()), Removal("keyC"));
}

TEST_F(BusWatcherTest, ABusDirectoryThatDoesNotExistYetIsWaitedFor) {
  for (const char* below_root : {"", "/not/yet"}) {
    SCOPED_TRACE(std::string("root") + below_root);
    const std::string root = root_.path() + below_root;
    setenv(kMachineRootVariable, root.c_str(), 1);
    {
      const auto watcher = Watch();
      ASSERT_EQ(bus::Plug("key1"), bus::Status::kOk);
      EXPECT_EQ(Describe(recorder_.Next()), Arrival("key1"));

      // The bus directory goes with its device and comes back.
      ASSERT_EQ(bus::Pull("key1"), bus::Status::kOk);
      EXPECT_EQ(Describe(recorder_.Next()), Removal("key1"));
      ASSERT_EQ(rmdir(bus::BusDirectory().c_str()), 0);
      ASSERT_EQ(bus::Plug("key2"), bus::Status::kOk);
      EXPECT_EQ(Describe(recorder_.Next()), Arrival("key2"));
    }
    ASSERT_TRUE(test_support::RemoveTree(bus::BusDirectory()));
  }
}

TEST_F(BusWatcherTest, AFileWhereTheBusDirectoryGoesIsWaitedOutToo) {
  // A file in place of the bus directory or of a directory above it.
  for (const char* below_root : {"", "/file/below"}) {
    SCOPED_TRACE(std::string("root") + below_root);
    const std::string root = root_.path() + below_root;
    setenv(kMachineRootVariable, root.c_str(), 1);
    const std::string file =
        *below_root == '\0' ? bus::BusDirectory() : root_.path() + "/file";
    Touch(file);
    {
      const auto watcher = Watch();
      ASSERT_EQ(unlink(file.c_str()), 0);
      ASSERT_EQ(bus::Plug("key1"), bus::Status::kOk);
      EXPECT_EQ(Describe(recorder_.Next()), Arrival("key1"));
    }
    ASSERT_TRUE(test_support::RemoveTree(root_.path() + "/file"));
    ASSERT_TRUE(test_support::RemoveTree(bus::BusDirectory()));
  }
}

TEST_F(BusWatcherTest, EndsOnceTheRecipientIsGone) {
  const auto watcher = Watch();
  recorder_.SetAccept(false);
  ASSERT_EQ(bus::Plug("key1"), bus::Status::kOk);
  EXPECT_EQ(Describe(recorder_.Next()), Arrival("key1"));
  const auto deadline = std::chrono::steady_clock::now() + kWait;
  while (!watcher->finished() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(watcher->finished());
}

// A window on a thread of its own that records the broadcasts it is sent.
class WindowThread {
 public:
  WindowThread() {
    thread_ = std::thread([this] { Run(); });
    std::unique_lock<std::mutex> lock(mutex_);
    created_.wait(lock, [this] { return ready_; });
  }
  ~WindowThread() {
    if (window_ != nullptr) SendMessageW(window_, WM_CLOSE, 0, 0);
    thread_.join();
  }

  HWND window() const { return window_; }
  Recorder& recorder() { return recorder_; }

 private:
  static LRESULT Procedure(HWND window, UINT message, WPARAM wparam,
                           LPARAM lparam) {
    if (message == WM_DESTROY) PostQuitMessage(0);
    if (message == WM_DEVICECHANGE && lparam != 0) {
      auto* self = static_cast<WindowThread*>(GetPropW(window, u"test"));
      self->delivery_(
          wparam,
          *reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(lparam));
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }

  void Run() {
    static const ATOM registered = [] {
      WNDCLASSW window_class{};
      window_class.lpfnWndProc = Procedure;
      window_class.lpszClassName = u"DeviceNotificationTest";
      return RegisterClassW(&window_class);
    }();
    EXPECT_NE(registered, 0);
    const HWND window =
        CreateWindowExW(0, u"DeviceNotificationTest", nullptr, WS_DISABLED, 0,
                        0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    if (window != nullptr) SetPropW(window, u"test", this);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      window_ = window;
      ready_ = true;
    }
    created_.notify_all();
    MSG message{};
    while (window != nullptr && GetMessageW(&message, nullptr, 0, 0) > 0) {
      DispatchMessageW(&message);
    }
  }

  Recorder recorder_;
  const device_notification::Delivery delivery_ = recorder_.Delivery();
  std::mutex mutex_;
  std::condition_variable created_;
  bool ready_ = false;
  HWND window_ = nullptr;
  std::thread thread_;
};

DEV_BROADCAST_DEVICEINTERFACE_W HidFilter() {
  DEV_BROADCAST_DEVICEINTERFACE_W filter{};
  filter.size = sizeof filter;
  filter.device_type = DBT_DEVTYP_DEVICEINTERFACE;
  filter.class_guid = GUID_DEVINTERFACE_HID;
  return filter;
}

TEST(RegisterDeviceNotification, SendsTheBusChangesToTheWindow) {
  test_support::TemporaryMachineRoot root;
  WindowThread window;
  ASSERT_NE(window.window(), nullptr);
  DEV_BROADCAST_DEVICEINTERFACE_W filter = HidFilter();
  ASSERT_NE(RegisterDeviceNotificationW(window.window(), &filter,
                                        DEVICE_NOTIFY_WINDOW_HANDLE),
            nullptr);
  ASSERT_EQ(bus::Plug("key1"), bus::Status::kOk);
  EXPECT_EQ(Describe(window.recorder().Next()), Arrival("key1"));
  ASSERT_EQ(bus::Pull("key1"), bus::Status::kOk);
  EXPECT_EQ(Describe(window.recorder().Next()), Removal("key1"));
}

TEST(RegisterDeviceNotification, RefusesWhatItCannotWatchFor) {
  test_support::TemporaryMachineRoot root;
  WindowThread window;
  ASSERT_NE(window.window(), nullptr);
  DEV_BROADCAST_DEVICEINTERFACE_W other_type = HidFilter();
  other_type.device_type = 2;  // a volume
  DEV_BROADCAST_DEVICEINTERFACE_W other_class = HidFilter();
  other_class.class_guid.data1 ^= 1;
  DEV_BROADCAST_DEVICEINTERFACE_W too_short = HidFilter();
  too_short.size = sizeof(DEV_BROADCAST_HDR);
  DEV_BROADCAST_DEVICEINTERFACE_W hid = HidFilter();
  const struct {
    const char* what;
    HWND window;
    DEV_BROADCAST_DEVICEINTERFACE_W* filter;
    DWORD flags;
    DWORD error;
  } cases[] = {
      {"no window", nullptr, &hid, DEVICE_NOTIFY_WINDOW_HANDLE,
       ERROR_INVALID_PARAMETER},
      {"no filter", window.window(), nullptr, DEVICE_NOTIFY_WINDOW_HANDLE,
       ERROR_INVALID_PARAMETER},
      {"other type", window.window(), &other_type, DEVICE_NOTIFY_WINDOW_HANDLE,
       ERROR_INVALID_PARAMETER},
      {"other class", window.window(), &other_class,
       DEVICE_NOTIFY_WINDOW_HANDLE, ERROR_INVALID_PARAMETER},
      {"too short", window.window(), &too_short, DEVICE_NOTIFY_WINDOW_HANDLE,
       ERROR_INVALID_PARAMETER},
      {"service handle", window.window(), &hid, 1, ERROR_INVALID_FLAGS},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(RegisterDeviceNotificationW(c.window, c.filter, c.flags),
              nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
}

TEST(DeviceInterfaceBroadcast, CountsItsNameWithTheTerminator) {
  const DeviceInterfaceBroadcast empty(u"");
  EXPECT_EQ(empty.record().size, 30u);
  EXPECT_EQ(empty.record().device_type, DBT_DEVTYP_DEVICEINTERFACE);
  EXPECT_EQ(empty.record().class_guid, GUID_DEVINTERFACE_HID);
  EXPECT_EQ(empty.record().name[0], u'\0');
}

}  // namespace
