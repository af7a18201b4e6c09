// No exception leaves the library: an operation that throws half-way (here:
// memory that runs out at each allocation in turn) answers
// kErrInternalFailure, and the key holds the old state or the new, whole.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>

#include "protocol/key_library.h"
#include "softkey/errors.h"
#include "softkey/key_session.h"
#include "tests/softkey/softkey_fixture.h"

namespace {

// When above 0, the allocation that counts it down to 0 fails.
thread_local long allocations_until_failure = 0;

}  // namespace

void* operator new(std::size_t size) {
  if (allocations_until_failure > 0 && --allocations_until_failure == 0) {
    throw std::bad_alloc();
  }
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
// The replacement operator new above takes its memory from malloc.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
#pragma GCC diagnostic pop

namespace softkey::testing {
namespace {

using GuardTest = SoftkeyTest;

std::string DataAt100(size_t length) {
  char out[kKeyDataAreaSize] = {};
  EXPECT_EQ(key_read_data(0, 100, static_cast<int32_t>(length), out), kOk);
  return std::string(out, length);
}

TEST_F(GuardTest, MemoryRunningOutAtAnyAllocationIsAnErrorCode) {
  AddKey("k");
  ASSERT_EQ(key_admin_login(0, kAdminPassword), kOk);
  ASSERT_EQ(key_write_data(0, 100, 5, "aaaaa"), kOk);

  uint32_t result = kErrInternalFailure;
  long failing = 1;
  for (; result == kErrInternalFailure && failing < 10000; ++failing) {
    allocations_until_failure = failing;
    result = key_write_data(0, 100, 5, "bbbbb");
    allocations_until_failure = 0;
    const std::string data = DataAt100(5);
    EXPECT_TRUE(data == "aaaaa" || data == "bbbbb") << data;
    const KeyState stored = Load("k");
    EXPECT_EQ(std::string(stored.data.begin() + 100, stored.data.begin() + 105),
              data);
  }
  EXPECT_EQ(result, kOk);
  EXPECT_GT(failing, 2) << "no allocation was made to fail";
  EXPECT_EQ(DataAt100(5), "bbbbb");
  // The login outlived every failure.
  EXPECT_EQ(key_set_soft_id(0, "AFTER"), kOk);
}

// A login stores its count-down before the password is checked: memory
// running out anywhere leaves at most that one attempt spent.
TEST_F(GuardTest, MemoryRunningOutInALoginSpendsOneAttemptAtMost) {
  AddKey("k");
  uint32_t result = kErrInternalFailure;
  long failing = 1;
  for (; result == kErrInternalFailure && failing < 10000; ++failing) {
    allocations_until_failure = failing;
    result = key_admin_login(0, kAdminPassword);
    allocations_until_failure = 0;
    const KeyState stored = Load("k");
    EXPECT_GE(stored.admin.current_attempts + 1, stored.admin.maximum_attempts);
    // Whatever the failure left, the key takes the password again.
    if (result != kOk) {
      ASSERT_EQ(key_admin_login(0, kAdminPassword), kOk);
      ASSERT_EQ(key_logoff(0), kOk);
    }
  }
  EXPECT_EQ(result, kOk);
  EXPECT_EQ(key_set_soft_id(0, "AFTER"), kOk);
}

TEST_F(GuardTest, HalfAnOperationThatThrowsIsNeverStored) {
  AddKey("k");
  EXPECT_THROW(WithKey(0, Access::kNone,
                       [](KeyState& state, Session&) -> uint32_t {
                         state.led = kLedOn;
                         throw std::runtime_error("half-way");
                       }),
               std::runtime_error);
  ASSERT_EQ(key_admin_login(0, kAdminPassword), kOk);
  ASSERT_EQ(key_write_data(0, 0, 1, "x"), kOk);
  EXPECT_EQ(Load("k").led, kLedOff);
}

}  // namespace
}  // namespace softkey::testing
