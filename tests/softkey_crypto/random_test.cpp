#include <gtest/gtest.h>

#include <array>

#include "softkey/crypto/crypto.h"

namespace softkey::crypto {
namespace {

TEST(RandomBytes, FillsExactlyTheBufferWithFreshBytes) {
  std::array<uint8_t, 34> buffer{};
  ASSERT_TRUE(RandomBytes(buffer.data() + 1, 32));
  EXPECT_EQ(buffer.front(), 0);
  EXPECT_EQ(buffer.back(), 0);
  std::array<uint8_t, 34> again{};
  ASSERT_TRUE(RandomBytes(again.data() + 1, 32));
  EXPECT_NE(buffer, again);
}

TEST(RandomBytes, NothingAskedIsNoErrorNoBufferIs) {
  EXPECT_TRUE(RandomBytes(nullptr, 0));
  EXPECT_FALSE(RandomBytes(nullptr, 8));
}

}  // namespace
}  // namespace softkey::crypto
