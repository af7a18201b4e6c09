#include <gtest/gtest.h>

#include <string>

#include "platform/codepage.h"
#include "platform/last_error.h"

namespace {

using namespace platform;

TEST(CodePage, MeasuresThenConverts) {
  const char16_t text[] = u"a\u00E9\u4E2D";
  EXPECT_EQ(
      WideCharToMultiByte(CP_UTF8, 0, text, 3, nullptr, 0, nullptr, nullptr),
      6);
  EXPECT_EQ(
      WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr),
      7);
  char out[7];
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, text, -1, out, 7, nullptr, nullptr),
            7);
  EXPECT_STREQ(out, "a\xC3\xA9\xE4\xB8\xAD");

  char16_t back[4];
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, out, -1, back, 4), 4);
  EXPECT_EQ(std::u16string(back), text);
}

TEST(CodePage, ReportsFailuresThroughTheLastError) {
  char small[2];
  struct Case {
    int result;
    DWORD error;
  } cases[] = {
      {WideCharToMultiByte(CP_UTF8, 0, u"abc", 3, small, 2, nullptr, nullptr),
       ERROR_INSUFFICIENT_BUFFER},
      {WideCharToMultiByte(CP_UTF8, 0, u"abc", 0, small, 2, nullptr, nullptr),
       ERROR_INVALID_PARAMETER},
      {WideCharToMultiByte(777, 0, u"abc", 3, small, 2, nullptr, nullptr),
       ERROR_INVALID_PARAMETER},
      {WideCharToMultiByte(CP_UTF8, 8, u"abc", 3, small, 2, nullptr, nullptr),
       ERROR_INVALID_FLAGS},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.result, 0);
  }
  // The last error is the one of the last call.
  EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);
  SetLastError(0);
  WideCharToMultiByte(CP_UTF8, 0, u"abc", 3, small, 2, nullptr, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

TEST(CodePage, ReplacesWhatCannotBeConverted) {
  // A lone surrogate becomes U+FFFD in UTF-8 and the default char elsewhere.
  const char16_t lone[] = {u'a', 0xD800, u'b'};
  char out[8] = {};
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, lone, 3, out, 8, nullptr, nullptr),
            5);
  EXPECT_EQ(std::string(out, 5),
            "a\xEF\xBF\xBD"
            "b");
  BOOL used = 0;
  EXPECT_EQ(WideCharToMultiByte(1252, 0, u"a\u4E2D", 2, out, 8, nullptr, &used),
            2);
  EXPECT_EQ(std::string(out, 2), "a?");
  EXPECT_EQ(used, 1);

  char16_t wide[4] = {};
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0,
                                "a\xFF"
                                "b",
                                3, wide, 4),
            3);
  EXPECT_EQ(wide[1], 0xFFFD);
}

TEST(CodePage, KnowsTheChineseCodePages) {
  char16_t wide[4] = {};
  EXPECT_EQ(MultiByteToWideChar(936, 0, "\xD6\xD0\xCE\xC4", 4, wide, 4), 2);
  EXPECT_EQ(std::u16string(wide, 2), u"\u4E2D\u6587");
  char out[8] = {};
  EXPECT_EQ(
      WideCharToMultiByte(54936, 0, u"\u00E5", 1, out, 8, nullptr, nullptr), 4);
}

}  // namespace
