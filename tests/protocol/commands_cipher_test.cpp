#include <string>

#include "tests/protocol/commands_harness.h"

namespace commands_test {
namespace {

using fake::U16;
using namespace std::string_literals;

std::string Members(int length, const std::string& text) {
  return R"("Length":)" + std::to_string(length) + R"(,"Text":")" + text + "\"";
}

TEST_F(CommandsTest, BlockCiphers) {
  const std::string area = Ramp(4096);
  const std::string plain(4096, 'p');
  const Case cases[] = {
      // Set key: the text unchanged; 3DES always with the flag 1.
      {"Dorel3DesSetKey",
       R"("Index":1,"Key":"0123456789abcdef")",
       "key_3des_set_key",
       {0x80000004, {}},
       {1, "0123456789abcdef", 1},
       R"({"ErrorCode":4})"},
      {"Dorel3DesSetKey",
       "",
       "key_3des_set_key",
       {},
       {0, "", 1},
       R"({"ErrorCode":0})"},
      {"DorelDesSetKey",
       R"("Key":"k")",
       "key_des_set_key",
       {},
       {0, "k"},
       R"({"ErrorCode":0})"},
      {"DorelSM4SetKey",
       R"("Index":2,"Key":"s")",
       "key_sm4_set_key",
       {},
       {2, "s"},
       R"({"ErrorCode":0})"},
      {"DorelSM4SetKey",
       R"("Key":5)",
       "key_sm4_set_key",
       {},
       {},
       R"({"ErrorCode":255})"},
      // Encrypt: "Result" is the hex of Length output bytes, whatever the
      // out-length word says; 3DES has no "wOutLength".
      {"Dorel3DesEncrypt",
       R"("Index":1,)" + Members(3, "abc"),
       "key_3des_encrypt",
       {0, {Bytes({0x01, 0xAB, 0xFF, 0x77})}},
       {1, 3, "abc"},
       R"({"ErrorCode":0,"Result":"01ABFF"})"},
      {"DorelDesEncrypt",
       Members(2, "hi"),
       "key_des_encrypt",
       {0, {area, U16(8)}},
       {0, 2, "hi"},
       R"({"ErrorCode":0,"Result":"0011","wOutLength":8})"},
      {"DorelSM4Encrypt",
       Members(3, "abc"),
       "key_sm4_encrypt",
       {0x80000002, {area, U16(16)}},
       {0, 3, "abc"},
       R"({"ErrorCode":2})"},
      {"DorelDesEncrypt",
       "",
       "key_des_encrypt",
       {0, {area}},
       {0, 0, ""},
       R"({"ErrorCode":0,"Result":"","wOutLength":0})"},
      {"DorelSM4Encrypt",
       Members(-5, "abc"),
       "key_sm4_encrypt",
       {0, {area, U16(65535)}},
       {0, -5, "abc"},
       R"({"ErrorCode":0,"Result":"","wOutLength":65535})"},
      {"Dorel3DesEncrypt",
       Members(2047, "abc"),
       "key_3des_encrypt",
       {0, {area}},
       {0, 2047, "abc"},
       R"({"ErrorCode":0,"Result":")" + RampHex(2047) + "\"}"},
      // The hex of 2047 bytes and its terminator fill the 4096-byte hex
      // buffer; more is refused.
      {"DorelDesEncrypt",
       Members(2048, "abc"),
       "key_des_encrypt",
       {},
       {},
       R"({"ErrorCode":-1})"},
      {"DorelSM4Encrypt",
       Members(4097, "abc"),
       "key_sm4_encrypt",
       {},
       {},
       R"({"ErrorCode":-1})"},
      {"Dorel3DesEncrypt",
       R"("Length":"3","Text":"abc")",
       "key_3des_encrypt",
       {},
       {},
       R"({"ErrorCode":255})"},
      // Decrypt: Length hex characters in, Length / 2 bytes to the key, the
      // plaintext up to its first zero byte out.
      {"Dorel3DesDecrypt",
       Members(8, "0a1b2c3d"),
       "key_3des_decrypt",
       {0, {"plain"}},
       {0, 4, Bytes({0x0A, 0x1B, 0x2C, 0x3D})},
       R"({"ErrorCode":0,"Result":"plain"})"},
      {"Dorel3DesDecrypt",
       R"("Index":3,)" + Members(8, "0A1B2C3D"),
       "key_3des_decrypt",
       {0x80000001, {"plain"}},
       {3, 4, Bytes({0x0A, 0x1B, 0x2C, 0x3D})},
       R"({"ErrorCode":1})"},
      {"DorelDesDecrypt",
       Members(5, "0A1B2C"),
       "key_des_decrypt",
       {0, {"hi\0there"s, U16(8)}},
       {0, 2, Bytes({0x0A, 0x1B})},
       R"({"ErrorCode":0,"Result":"hi","wOutLength":8})"},
      {"DorelDesDecrypt",
       Members(8, "0A1B"),
       "key_des_decrypt",
       {},
       {0, 4, Zeros(4)},
       R"({"ErrorCode":0,"Result":"","wOutLength":0})"},
      {"DorelSM4Decrypt",
       Members(4, "0A1G"),
       "key_sm4_decrypt",
       {0, {"x", U16(16)}},
       {0, 2, Zeros(2)},
       R"({"ErrorCode":0,"Result":"x","wOutLength":16})"},
      {"DorelSM4Decrypt",
       Members(-1, "0A"),
       "key_sm4_decrypt",
       {},
       {0, 0, ""},
       R"({"ErrorCode":0,"Result":"","wOutLength":0})"},
      {"DorelSM4Decrypt",
       Members(-3, "0A"),
       "key_sm4_decrypt",
       {5, {}},
       {0, -1, ""},
       R"({"ErrorCode":5})"},
      {"DorelDesDecrypt",
       R"("Text":7)",
       "key_des_decrypt",
       {},
       {},
       R"({"ErrorCode":255})"},
      // The 4096-byte input area: 8192 or 8193 characters fill it, 8194 are
      // refused; a plaintext that fills the output area ends with it.
      {"Dorel3DesDecrypt",
       Members(8192, RampHex(4096)),
       "key_3des_decrypt",
       {0, {plain}},
       {0, 4096, area},
       R"({"ErrorCode":0,"Result":")" + plain + "\"}"},
      {"DorelDesDecrypt",
       Members(8193, RampHex(4096) + "0"),
       "key_des_decrypt",
       {},
       {0, 4096, area},
       R"({"ErrorCode":0,"Result":"","wOutLength":0})"},
      {"DorelSM4Decrypt",
       Members(8194, RampHex(4097)),
       "key_sm4_decrypt",
       {},
       {},
       R"({"ErrorCode":-1})"},
  };
  for (const Case& c : cases) ExpectCase(c);
}

TEST_F(CommandsTest, EncryptReplyIsByteExact) {
  fake::Script("key_des_encrypt", {0, {Bytes({0xAB, 0x0C}), U16(8)}});
  EXPECT_EQ(Dispatch("DorelDesEncrypt", Members(2, "hi")),
            "{\n"
            "   \"ErrorCode\" : 0,\n"
            "   \"FunctionType\" : \"DorelDesEncrypt\",\n"
            "   \"Random\" : 7,\n"
            "   \"Result\" : \"AB0C\",\n"
            "   \"wOutLength\" : 8\n"
            "}\n");
}

}  // namespace
}  // namespace commands_test
