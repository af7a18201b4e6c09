// The service thread and the monitor thread call the library at once.
// Meant to run under ThreadSanitizer as well.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "protocol/key_library.h"
#include "softkey/errors.h"
#include "tests/softkey/softkey_fixture.h"

namespace softkey::testing {
namespace {

using ConcurrencyTest = SoftkeyTest;

constexpr int kDecreases = 150;

// Decreases one module of `index` kDecreases times, with reads in between.
void Decrease(int32_t index, std::atomic<int>& failures) {
  for (int i = 0; i < kDecreases; ++i) {
    if (key_decrease_module(index, 0) != kOk) ++failures;
    int32_t value = 0;
    if (key_get_module(index, 0, &value) != kOk) ++failures;
  }
}

// What the monitor thread does on an arrival, again and again.
void Monitor(std::atomic<bool>& stop, std::atomic<int>& failures) {
  while (!stop) {
    int32_t count = 0;
    int32_t mode = -1;
    char text[kKeyAutorunTextSize] = {};
    if (key_find(&count) != kOk || count != 2) ++failures;
    if (key_read_autorun(0, &mode, text) != kOk) ++failures;
  }
}

TEST_F(ConcurrencyTest, TwoThreadsOnTheSameAndOnDifferentKeys) {
  AddKey("a");
  AddKey("b");
  for (int32_t index : {0, 1}) {
    ASSERT_EQ(key_admin_login(index, kAdminPassword), kOk);
    ASSERT_EQ(key_set_module(index, 0, 4 * kDecreases, 1), kOk);
  }
  std::atomic<int> failures{0};
  std::atomic<bool> stop{false};
  {
    std::thread monitor(Monitor, std::ref(stop), std::ref(failures));
    // Two threads on key 0, one on key 1: no decrease may be lost.
    std::thread first(Decrease, 0, std::ref(failures));
    std::thread second(Decrease, 0, std::ref(failures));
    std::thread other(Decrease, 1, std::ref(failures));
    first.join();
    second.join();
    other.join();
    stop = true;
    monitor.join();
  }
  EXPECT_EQ(failures, 0);
  int32_t value = 0;
  ASSERT_EQ(key_get_module(0, 0, &value), kOk);
  EXPECT_EQ(value, 2 * kDecreases);
  ASSERT_EQ(key_get_module(1, 0, &value), kOk);
  EXPECT_EQ(value, 3 * kDecreases);
}

TEST_F(ConcurrencyTest, LoginsAndLogoffsRaceWithoutTearingTheSession) {
  AddKey("a");
  std::atomic<int> failures{0};
  auto worker = [&](const char* password, bool admin) {
    for (int i = 0; i < 100; ++i) {
      const uint32_t r =
          admin ? key_admin_login(0, password) : key_user_login(0, password);
      if (r != kOk) ++failures;
      char out[16];
      const uint32_t read = key_read_data(0, 0, 8, out);
      if (read != kOk && read != kErrUserLoginRequired) ++failures;
      if (key_logoff(0) != kOk) ++failures;
    }
  };
  std::thread user(worker, kUserPassword, false);
  std::thread admin(worker, kAdminPassword, true);
  user.join();
  admin.join();
  EXPECT_EQ(failures, 0);
  uint8_t current = 0, maximum = 0;
  ASSERT_EQ(key_get_user_attempts(0, &current, &maximum), kOk);
  EXPECT_EQ(current, maximum);
}

// The bus changes under the threads' feet: a second key is plugged and
// pulled all the time while two threads work on the first, whose index
// and login stay, and key_find sees one key or two, never anything else.
TEST_F(ConcurrencyTest, KeysPluggedAndPulledMeanwhileAreSeenByEveryThread) {
  AddKey("a");
  AddKey("b", false);
  ASSERT_EQ(key_user_login(0, kUserPassword), kOk);
  std::atomic<int> failures{0};
  std::atomic<bool> stop{false};
  auto worker = [&] {
    while (!stop) {
      char out[16];
      int32_t count = 0;
      if (key_read_data(0, 0, 8, out) != kOk) ++failures;
      if (key_find(&count) != kOk || count < 1 || count > 2) ++failures;
    }
  };
  std::thread first(worker);
  std::thread second(worker);
  for (int i = 0; i < 50; ++i) {
    Plug("b");
    int32_t count = 0;
    if (key_find(&count) != kOk || count != 2) ++failures;
    Pull("b");
    if (key_find(&count) != kOk || count != 1) ++failures;
  }
  stop = true;
  first.join();
  second.join();
  EXPECT_EQ(failures, 0);
}

}  // namespace
}  // namespace softkey::testing
