#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "protocol/codecs.h"

namespace {

using Decoder = int (*)(const char*, int, uint8_t*);

TEST(HexDecoders, FollowTheirContract) {
  struct Case {
    const char* hex;
    int length;
    std::vector<uint8_t> bytes;  // empty: rejected, nothing written
  } cases[] = {
      {"0a1B", 4, {0x0A, 0x1B}},
      {"ABC", 3, {0xAB}},  // the odd last digit is checked, not decoded
      {"ABG", 3, {}},
      {"0x12", 4, {}},
      {"12", 0, {}},
      {"1", 1, {}},
      {"12", -2, {}},
      {"123456", 4, {0x12, 0x34}},  // reads only `length` characters
      {"12", 6, {}},                // a short text stops at its terminator
      {"+1", 2, {}},
      {" 1", 2, {}},
      {"\xC1\xC2", 2, {}},
  };
  for (Decoder decode :
       {Decoder(protocol::HexToBytes), Decoder(protocol::HexDecode)}) {
    for (const Case& c : cases) {
      uint8_t out[8];
      std::memset(out, 0xEE, sizeof out);
      const int n = decode(c.hex, c.length, out);
      ASSERT_EQ(n, int(c.bytes.size())) << c.hex << " " << c.length;
      for (size_t i = 0; i < c.bytes.size(); ++i) EXPECT_EQ(out[i], c.bytes[i]);
      EXPECT_EQ(out[c.bytes.size()], 0xEE) << "wrote past " << c.hex;
    }
  }
}

TEST(HexEncoders, WriteLowerCaseAndATerminator) {
  using Encoder = void (*)(const uint8_t*, int, char*);
  for (Encoder encode :
       {Encoder(protocol::BytesToHex), Encoder(protocol::HexEncode)}) {
    const uint8_t bytes[] = {0x00, 0xAB, 0xFF, 0x0A};
    char out[12];
    std::memset(out, 'Z', sizeof out);
    encode(bytes, 3, out);
    EXPECT_EQ(std::string(out, 8), std::string("00abff\0Z", 8));

    std::memset(out, 'Z', sizeof out);
    encode(bytes, 0, out);
    encode(bytes, -1, out);
    EXPECT_EQ(std::string(out, sizeof out), std::string(sizeof out, 'Z'));
  }
}

TEST(ToUpperAscii, ChangesOnlyAsciiLetters) {
  char text[] = "abc-xyz ABC 09 \xE4\xB8\xAD z";
  EXPECT_EQ(protocol::ToUpperAscii(text), text);
  EXPECT_STREQ(text, "ABC-XYZ ABC 09 \xE4\xB8\xAD Z");
}

TEST(ReplaceAll, RescansFromTheStartAfterEachReplacement) {
  struct Case {
    const char* text;
    const char* pattern;
    const char* replacement;
    const char* result;
  } cases[] = {
      {"x.y.z", ".", "--", "x--y--z"},
      {"aab", "ab", "b", "b"},
      {"hello", "q", "z", "hello"},
      {"abc", "", "z", "abc"},      // an empty pattern changes nothing
      {"aXa", "a", "aa", "aaXaa"},  // the replacement holds the pattern
      {"", "a", "b", ""},
  };
  for (const Case& c : cases) {
    char text[64];
    std::strcpy(text, c.text);
    EXPECT_TRUE(
        protocol::ReplaceAll(text, sizeof text, c.pattern, c.replacement));
    EXPECT_STREQ(text, c.result);
  }
}

TEST(ReplaceAll, LeavesTheTextWhenTheResultWouldNotFit) {
  char text[8] = "a.b.c";
  EXPECT_FALSE(protocol::ReplaceAll(text, sizeof text, ".", "---"));
  EXPECT_STREQ(text, "a.b.c");
  // Longer than any fixed working buffer would hold.
  std::string big(5000, 'a');
  std::vector<char> buffer(big.begin(), big.end());
  buffer.push_back('\0');
  ASSERT_TRUE(protocol::ReplaceAll(buffer.data(), buffer.size(), "aa", "b"));
  EXPECT_EQ(std::string(buffer.data()), std::string(2500, 'b'));
}

// 2,500 passes that keep the length: as many as the result takes, however
// small the capacity.
TEST(ReplaceAll, NeverRefusesAResultThatFits) {
  char text[128];
  std::strcpy(text, (std::string(50, 'a') + std::string(50, 'b')).c_str());
  EXPECT_TRUE(protocol::ReplaceAll(text, sizeof text, "ab", "ba"));
  EXPECT_EQ(std::string(text), std::string(50, 'b') + std::string(50, 'a'));
}

TEST(AnsiToWide, ConvertsFromUtf8AndTerminates) {
  char16_t out[8];
  std::fill(std::begin(out), std::end(out), u'Z');
  EXPECT_EQ(protocol::AnsiToWide("", out), 0);
  EXPECT_EQ(out[0], 0);

  std::fill(std::begin(out), std::end(out), u'Z');
  EXPECT_EQ(protocol::AnsiToWide("a\xE4\xB8\xAD\xF0\x9F\x98\x80", out), 4);
  EXPECT_EQ(std::u16string(out, 5),
            std::u16string(u"a\u4E2D\U0001F600") + u'\0');
  EXPECT_EQ(out[5], u'Z');
}

TEST(WideToMultiByte, ConvertsToTheNamedCodePage) {
  const char16_t text[] = u"\u4E2D\u6587";  // two characters
  struct Case {
    uint32_t code_page;
    std::string bytes;
  } cases[] = {
      {65001, "\xE4\xB8\xAD\xE6\x96\x87"},
      {0, "\xE4\xB8\xAD\xE6\x96\x87"},
      {936, "\xD6\xD0\xCE\xC4"},
      {54936, "\xD6\xD0\xCE\xC4"},
  };
  for (const Case& c : cases) {
    char out[16];
    std::memset(out, 'Z', sizeof out);
    EXPECT_EQ(protocol::WideToMultiByte(text, 2, out, c.code_page),
              int(c.bytes.size()));
    EXPECT_EQ(std::string(out, c.bytes.size()), c.bytes);
    EXPECT_EQ(out[c.bytes.size()], '\0');
  }
}

TEST(WideToMultiByte, FailsWithoutTouchingOnEmptyOrUnknown) {
  char out[8];
  std::memset(out, 'Z', sizeof out);
  EXPECT_EQ(protocol::WideToMultiByte(u"abc", 0, out, 65001), 0);
  EXPECT_EQ(std::string(out, 8), std::string(8, 'Z'));
  EXPECT_EQ(protocol::WideToMultiByte(u"abc", -1, out, 12345), 0);
  // With the terminator counted, the result is terminated.
  EXPECT_EQ(protocol::WideToMultiByte(u"abc", -1, out, 65001), 4);
  EXPECT_STREQ(out, "abc");
}

TEST(WideToMultiByte, FailsWhenTheCodePageNeedsMoreThanUtf8) {
  // U+00E5 is two bytes in UTF-8 and four in GB18030.
  char out[8];
  EXPECT_EQ(protocol::WideToMultiByte(u"\u00E5", 1, out, 54936), 0);
}

}  // namespace
