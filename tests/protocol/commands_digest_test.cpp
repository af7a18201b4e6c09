#include <string>

#include "tests/protocol/commands_harness.h"

namespace commands_test {
namespace {

// The key writes more than the digest: only the first 16 or 20 bytes count.
const std::string kArea = Ramp(24);

std::string Result(size_t bytes) {
  return R"({"ErrorCode":0,"Result":")" + RampHex(bytes) + "\"}";
}

TEST_F(CommandsTest, DigestsAndHmacs) {
  const std::string zeros32(32, '0');
  const Case cases[] = {
      {"DorelMD5",
       R"("Index":1,"Length":3,"Text":"abc")",
       "key_md5",
       {0, {kArea}},
       {1, 3, "abc"},
       Result(16)},
      {"DorelMD5",
       R"("Length":3,"Text":"abc")",
       "key_md5",
       {0x80000005, {kArea}},
       {0, 3, "abc"},
       R"({"ErrorCode":5})"},
      // Length goes as given: smaller, larger or absent; Text as its bytes.
      {"DorelMD5",
       R"("Length":1,"Text":"abc")",
       "key_md5",
       {},
       {0, 1, "abc"},
       R"({"ErrorCode":0,"Result":")" + zeros32 + "\"}"},
      {"DorelMD5",
       R"("Length":99,"Text":"abc")",
       "key_md5",
       {},
       {0, 99, "abc"},
       R"({"ErrorCode":0,"Result":")" + zeros32 + "\"}"},
      {"DorelMD5",
       "",
       "key_md5",
       {0, {"\x0A"}},
       {0, 0, ""},
       R"({"ErrorCode":0,"Result":"0A)" + std::string(30, '0') + "\"}"},
      {"DorelMD5",
       R"("Length":2,"Text":"\u00e9")",
       "key_md5",
       {},
       {0, 2, "\xC3\xA9"},
       R"({"ErrorCode":0,"Result":")" + zeros32 + "\"}"},
      {"DorelMD5",
       R"("Length":"3","Text":"abc")",
       "key_md5",
       {},
       {},
       R"({"ErrorCode":255})"},
      {"DorelMD5",
       R"("Length":3,"Text":7)",
       "key_md5",
       {},
       {},
       R"({"ErrorCode":255})"},
      // HMAC-MD5 answers "Result" also when the key fails.
      {"DorelHmacMD5",
       R"("Length":3,"Text":"abc")",
       "key_hmac_md5",
       {0, {kArea}},
       {0, 3, "abc"},
       Result(16)},
      {"DorelHmacMD5",
       R"("Length":3,"Text":"abc")",
       "key_hmac_md5",
       {0x80000003, {}},
       {0, 3, "abc"},
       R"({"ErrorCode":3,"Result":")" + zeros32 + "\"}"},
      {"DorelHmacMD5",
       "",
       "key_hmac_md5",
       {4, {kArea}},
       {0, 0, ""},
       R"({"ErrorCode":4,"Result":")" + RampHex(16) + "\"}"},
      {"DorelSHA1",
       R"("Index":2,"Length":3,"Text":"abc")",
       "key_sha1",
       {0, {kArea}},
       {2, 3, "abc"},
       Result(20)},
      {"DorelSHA1",
       "",
       "key_sha1",
       {1, {kArea}},
       {0, 0, ""},
       R"({"ErrorCode":1})"},
      {"DorelHmacSHA1",
       R"("Length":3,"Text":"abc")",
       "key_hmac_sha1",
       {0, {kArea}},
       {0, 3, "abc"},
       Result(20)},
      {"DorelHmacSHA1",
       "",
       "key_hmac_sha1",
       {1, {kArea}},
       {0, 0, ""},
       R"({"ErrorCode":1})"},
      {"DorelSetMD5Key",
       R"("Index":1,"Key":"secret")",
       "key_set_md5_key",
       {0x80000002, {}},
       {1, "secret"},
       R"({"ErrorCode":2})"},
      {"DorelSetMD5Key",
       "",
       "key_set_md5_key",
       {},
       {0, ""},
       R"({"ErrorCode":0})"},
      {"DorelSetSHA1Key",
       R"("Key":"k")",
       "key_set_sha1_key",
       {},
       {0, "k"},
       R"({"ErrorCode":0})"},
      {"DorelSetSHA1Key",
       R"("Key":{})",
       "key_set_sha1_key",
       {},
       {},
       R"({"ErrorCode":255})"},
  };
  for (const Case& c : cases) ExpectCase(c);
}

TEST_F(CommandsTest, DigestReplyIsByteExact) {
  fake::Script("key_md5", {0, {kArea}});
  EXPECT_EQ(Dispatch("dorelmd5", R"("Length":3,"Text":"abc")"),
            "{\n"
            "   \"ErrorCode\" : 0,\n"
            "   \"FunctionType\" : \"DorelMD5\",\n"
            "   \"Random\" : 7,\n"
            "   \"Result\" : \"00112233445566778899AABBCCDDEEFF\"\n"
            "}\n");
}

}  // namespace
}  // namespace commands_test
