#include "platform/module_path.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using namespace platform;

std::u16string Widen(const std::string& ascii) {
  return std::u16string(ascii.begin(), ascii.end());
}

std::u16string ExpectedPath() {
  char target[4096];
  const ssize_t length = readlink("/proc/self/exe", target, sizeof target);
  return length > 0 ? Widen(std::string(target, length)) : std::u16string();
}

TEST(ModulePath, GivesTheExecutableAndTruncatesToTheBuffer) {
  const std::u16string path = ExpectedPath();
  ASSERT_GT(path.size(), 2u);
  const DWORD length = static_cast<DWORD>(path.size());
  struct Case {
    DWORD size;
    DWORD result;
    DWORD error;
    std::u16string text;
  } cases[] = {
      {length + 5, length, ERROR_SUCCESS, path},
      {length + 1, length, ERROR_SUCCESS, path},
      {length, length, ERROR_INSUFFICIENT_BUFFER, path.substr(0, length - 1)},
      {2, 2, ERROR_INSUFFICIENT_BUFFER, path.substr(0, 1)},
      {1, 1, ERROR_INSUFFICIENT_BUFFER, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    std::vector<char16_t> buffer(c.size + 1, u'#');
    SetLastError(77);
    EXPECT_EQ(GetModuleFileNameW(nullptr, buffer.data(), c.size), c.result);
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(std::u16string(buffer.data()), c.text);
    EXPECT_EQ(buffer[c.size], u'#');  // nothing past the given size
  }
}

TEST(ModulePath, FailsWithoutABufferOrForAnotherModule) {
  char16_t buffer[8];
  EXPECT_EQ(GetModuleFileNameW(nullptr, buffer, 0), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(GetModuleFileNameW(reinterpret_cast<HMODULE>(buffer), buffer, 8),
            0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

}  // namespace
