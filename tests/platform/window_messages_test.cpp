#include "platform/window_messages.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/last_error.h"

namespace platform {
namespace {

constexpr const char16_t* kClass = u"TestWindow";
constexpr const char16_t* kRecordProperty = u"record";
constexpr UINT kAdd = 0x0400;  // returns wparam + lparam
constexpr int kQuitCode = 7;

// What a window's procedure saw, and on which thread.
struct Record {
  std::mutex mutex;
  std::vector<UINT> messages;
  std::vector<std::thread::id> threads;

  std::vector<UINT> Messages() {
    std::lock_guard<std::mutex> lock(mutex);
    return messages;
  }
  std::vector<std::thread::id> Threads() {
    std::lock_guard<std::mutex> lock(mutex);
    return threads;
  }
};

LRESULT TestProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (auto* record = static_cast<Record*>(GetPropW(window, kRecordProperty))) {
    std::lock_guard<std::mutex> lock(record->mutex);
    record->messages.push_back(message);
    record->threads.push_back(std::this_thread::get_id());
  }
  switch (message) {
    case WM_DESTROY:
      PostQuitMessage(kQuitCode);
      return 0;
    case kAdd:
      return static_cast<LRESULT>(wparam) + lparam;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

HWND MakeWindow(Record* record) {
  const HWND window = CreateWindowExW(0, kClass, nullptr, WS_DISABLED, 0, 0, 0,
                                      0, nullptr, nullptr, nullptr, nullptr);
  if (window != nullptr && record != nullptr) {
    SetPropW(window, kRecordProperty, record);
  }
  return window;
}

// A thread that owns one window and runs its message loop until the
// window is closed.
class LoopThread {
 public:
  explicit LoopThread(Record* record) {
    std::promise<HWND> made;
    std::future<HWND> window = made.get_future();
    thread_ = std::thread([this, record, made = std::move(made)]() mutable {
      made.set_value(MakeWindow(record));
      MSG message{};
      while ((last_result_ = GetMessageW(&message, nullptr, 0, 0)) > 0) {
        ++returned_;
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
      quit_ = message;
    });
    window_ = window.get();
    id_ = thread_.get_id();
  }
  ~LoopThread() {
    if (thread_.joinable()) {
      SendMessageW(window_, WM_CLOSE, 0, 0);
      thread_.join();
    }
  }
  void Close() {
    SendMessageW(window_, WM_CLOSE, 0, 0);
    thread_.join();
  }

  HWND window() const { return window_; }
  std::thread::id id() const { return id_; }
  // Valid after Close.
  int returned() const { return returned_; }
  BOOL last_result() const { return last_result_; }
  const MSG& quit() const { return quit_; }

 private:
  std::thread thread_;
  HWND window_ = nullptr;
  std::thread::id id_;
  int returned_ = 0;
  BOOL last_result_ = -2;
  MSG quit_{};
};

// The class is registered once per process, beside those of the other
// suites in this program, which a reset would take away.
class WindowMessagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static const ATOM registered = [] {
      const WNDCLASSW window_class{0, TestProcedure, kClass};
      return RegisterClassW(&window_class);
    }();
    ASSERT_NE(registered, 0);
  }
};

TEST_F(WindowMessagesTest, ClassNameRegistersOncePerProcess) {
  const WNDCLASSW same{0, TestProcedure, kClass};
  SetLastError(0);
  EXPECT_EQ(RegisterClassW(&same), 0);
  EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);

  static int round = 0;
  const std::u16string name = u"OtherWindow" + std::u16string(++round, u'+');
  const WNDCLASSW other{0, TestProcedure, name.c_str()};
  EXPECT_NE(RegisterClassW(&other), 0);
  EXPECT_EQ(RegisterClassW(&other), 0);

  const WNDCLASSW no_procedure{0, nullptr, u"Third"};
  EXPECT_EQ(RegisterClassW(&no_procedure), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(WindowMessagesTest, WindowNeedsARegisteredClass) {
  EXPECT_EQ(CreateWindowExW(0, u"NoSuchClass", nullptr, 0, 0, 0, 0, 0, nullptr,
                            nullptr, nullptr, nullptr),
            nullptr);
  EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
}

TEST_F(WindowMessagesTest, PropertiesLastUntilTheWindowIsDestroyed) {
  const HWND window = MakeWindow(nullptr);
  ASSERT_NE(window, nullptr);
  int value = 0;
  EXPECT_EQ(GetPropW(window, u"UserData"), nullptr);
  EXPECT_TRUE(SetPropW(window, u"UserData", &value));
  EXPECT_EQ(GetPropW(window, u"UserData"), &value);
  EXPECT_EQ(GetPropW(window, u"userdata"), nullptr);
  EXPECT_TRUE(DestroyWindow(window));
  EXPECT_EQ(GetPropW(window, u"UserData"), nullptr);
  EXPECT_FALSE(SetPropW(window, u"UserData", &value));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(WindowMessagesTest, OwnerThreadSendsAndDispatchesDirectly) {
  Record record;
  const HWND window = MakeWindow(&record);
  EXPECT_EQ(SendMessageW(window, kAdd, 40, 2), 42);
  const MSG message{window, kAdd, 1, 2};
  EXPECT_EQ(DispatchMessageW(&message), 3);
  EXPECT_EQ(record.Threads(),
            std::vector<std::thread::id>(2, std::this_thread::get_id()));
  EXPECT_TRUE(DestroyWindow(window));
  EXPECT_EQ(DispatchMessageW(&message), 0);
}

// On a thread of its own, so that the quit it posts stays with that thread.
TEST_F(WindowMessagesTest, CloseDestroysTheWindowThroughItsDestroyMessage) {
  std::thread([] {
    Record record;
    const HWND window = MakeWindow(&record);
    EXPECT_EQ(SendMessageW(window, WM_CLOSE, 0, 0), 0);
    EXPECT_EQ(record.Messages(), (std::vector<UINT>{WM_CLOSE, WM_DESTROY}));
    EXPECT_FALSE(DestroyWindow(window));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);

    MSG message{};
    EXPECT_EQ(GetMessageW(&message, nullptr, 0, 0), 0);
    EXPECT_EQ(message.message, WM_QUIT);
    EXPECT_EQ(message.wParam, static_cast<WPARAM>(kQuitCode));
  }).join();
}

TEST_F(WindowMessagesTest, OnlyTheWholeThreadFormOfGetMessageIsServed) {
  const HWND window = MakeWindow(nullptr);
  MSG message{};
  EXPECT_EQ(GetMessageW(&message, window, 0, 0), -1);
  EXPECT_EQ(GetMessageW(&message, nullptr, 1, 2), -1);
  EXPECT_EQ(GetMessageW(nullptr, nullptr, 0, 0), -1);
  DestroyWindow(window);
}

TEST_F(WindowMessagesTest, SendFromAnotherThreadRunsInTheOwnersLoop) {
  Record record;
  LoopThread owner(&record);
  EXPECT_EQ(SendMessageW(owner.window(), kAdd, 5, 6), 11);
  EXPECT_EQ(SendMessageW(owner.window(), WM_DEVICECHANGE, 0, 0), 0);
  owner.Close();

  // Handled inside GetMessageW and never returned by it.
  EXPECT_EQ(owner.returned(), 0);
  EXPECT_EQ(owner.last_result(), 0);
  EXPECT_EQ(owner.quit().message, WM_QUIT);
  EXPECT_EQ(record.Messages(),
            (std::vector<UINT>{kAdd, WM_DEVICECHANGE, WM_CLOSE, WM_DESTROY}));
  for (const auto& id : record.Threads()) EXPECT_EQ(id, owner.id());
}

TEST_F(WindowMessagesTest, DestroyingIsForTheOwnerOnly) {
  Record record;
  LoopThread owner(&record);
  EXPECT_FALSE(DestroyWindow(owner.window()));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(SendMessageW(owner.window(), kAdd, 1, 1), 2);
}

TEST_F(WindowMessagesTest, ManySendersEachGetTheirOwnResult) {
  Record record;
  LoopThread owner(&record);
  constexpr int kSenders = 8;
  constexpr int kEach = 200;
  std::vector<std::thread> senders;
  std::vector<int> wrong(kSenders, 0);
  for (int s = 0; s < kSenders; ++s) {
    senders.emplace_back([&, s] {
      for (int i = 0; i < kEach; ++i) {
        if (SendMessageW(owner.window(), kAdd, s, i) != s + i) ++wrong[s];
      }
    });
  }
  for (auto& sender : senders) sender.join();
  EXPECT_EQ(wrong, std::vector<int>(kSenders, 0));
  EXPECT_EQ(record.Messages().size(), size_t{kSenders * kEach});
}

TEST_F(WindowMessagesTest, SendToAGoneWindowGivesZeroAtOnce) {
  Record record;
  LoopThread closed(&record);
  const HWND destroyed = closed.window();
  closed.Close();
  SetLastError(0);
  EXPECT_EQ(SendMessageW(destroyed, kAdd, 1, 2), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);

  // A thread that ends without destroying its window takes it along.
  HWND orphan = nullptr;
  std::thread([&] { orphan = MakeWindow(&record); }).join();
  ASSERT_NE(orphan, nullptr);
  EXPECT_EQ(SendMessageW(orphan, kAdd, 1, 2), 0);
  EXPECT_EQ(GetPropW(orphan, kRecordProperty), nullptr);

  EXPECT_EQ(SendMessageW(nullptr, kAdd, 1, 2), 0);
}

// The owner destroys its window without pumping, while another thread is
// sending to it: the sender gets 0 whether it found the window before the
// destruction or not, and never waits for a loop that will not run.
TEST_F(WindowMessagesTest, SendRacingTheDestructionNeverWaitsForALoop) {
  for (int round = 0; round < 2000; ++round) {
    std::promise<HWND> made;
    std::future<HWND> window = made.get_future();
    std::promise<void> sending;
    std::thread sender([&] {
      const HWND target = window.get();
      sending.set_value();
      EXPECT_EQ(SendMessageW(target, kAdd, 1, 2), 0);
    });
    const HWND mine = MakeWindow(nullptr);
    made.set_value(mine);
    sending.get_future().wait();
    EXPECT_TRUE(DestroyWindow(mine));
    sender.join();
  }
}

}  // namespace
}  // namespace platform
