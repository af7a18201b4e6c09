#include <string>

#include "tests/protocol/commands_harness.h"

namespace commands_test {
namespace {

using fake::U16;

std::string Text(const char* name, const std::string& value) {
  return std::string("\"") + name + "\":\"" + value + "\"";
}

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return text;
}

TEST_F(CommandsTest, Sm3AndSm2) {
  const std::string area = Ramp(4096);
  const std::string key32 = Ramp(32);
  const Case cases[] = {
      // SM3: always the first 32 bytes, whatever "Length" says.
      {"DorelSM3",
       R"("Index":1,"Length":1,"Text":"abc")",
       "key_sm3",
       {0, {area}},
       {1, 1, "abc"},
       R"({"ErrorCode":0,"Result":")" + RampHex(32) + "\"}"},
      {"DorelSM3",
       "",
       "key_sm3",
       {0x80000003, {area}},
       {0, 0, ""},
       R"({"ErrorCode":3})"},
      // Key pairs.
      {"DorelSM2CreateKey",
       R"("Index":2)",
       "key_sm2_create_key",
       {0, {Ramp(32), Ramp(64)}},
       {2},
       R"({"ErrorCode":0,"PrivateKey":")" + RampHex(32) + R"(","PublicKey":")" +
           RampHex(64) + "\"}"},
      {"DorelSM2CreateKey",
       "",
       "key_sm2_create_key",
       {1, {Ramp(32)}},
       {0},
       R"({"ErrorCode":1})"},
      // Hex members: either case, short texts padded with zeros, an odd
      // last digit dropped, a non-hex text all zero.
      {"DorelSM2CalcPubKey",
       Text("PrivateKey", Lower(RampHex(32))),
       "key_sm2_calc_public_key",
       {0, {Ramp(64)}},
       {0, key32},
       R"({"ErrorCode":0,"PublicKey":")" + RampHex(64) + "\"}"},
      {"DorelSM2CalcPubKey",
       Text("PrivateKey", RampHex(32)),
       "key_sm2_calc_public_key",
       {6, {Ramp(64)}},
       {0, key32},
       R"({"ErrorCode":6})"},
      {"DorelSM2CalcPubKey",
       Text("PrivateKey", "0A1"),
       "key_sm2_calc_public_key",
       {},
       {0, Bytes({0x0A}) + Zeros(31)},
       R"({"ErrorCode":0,"PublicKey":")" + std::string(128, '0') + "\"}"},
      {"DorelSM2CalcPubKey",
       Text("PrivateKey", "0A1X"),
       "key_sm2_calc_public_key",
       {7, {}},
       {0, Zeros(32)},
       R"({"ErrorCode":7})"},
      // The 4096-byte area holds the hex of 8193 characters, no more.
      {"DorelSM2CalcPubKey",
       Text("PrivateKey", RampHex(4096) + "F"),
       "key_sm2_calc_public_key",
       {1, {}},
       {0, key32},
       R"({"ErrorCode":1})"},
      {"DorelSM2CalcPubKey",
       Text("PrivateKey", RampHex(4097)),
       "key_sm2_calc_public_key",
       {},
       {},
       R"({"ErrorCode":-1})"},
      {"DorelSetSM2PrivateKey",
       R"("Index":1,)" + Text("PrivateKey", "00FF"),
       "key_sm2_set_private_key",
       {0x80000002, {}},
       {1, Bytes({0x00, 0xFF}) + Zeros(30)},
       R"({"ErrorCode":2})"},
      {"DorelSetSM2PrivateKey",
       Text("PrivateKey", RampHex(4097)),
       "key_sm2_set_private_key",
       {},
       {},
       R"({"ErrorCode":-1})"},
      {"DorelSetSM2PublicKey",
       Text("PublicKey", Lower(RampHex(64))),
       "key_sm2_set_public_key",
       {},
       {0, Ramp(64)},
       R"({"ErrorCode":0})"},
      {"DorelSetSM2PublicKey",
       R"("PublicKey":64)",
       "key_sm2_set_public_key",
       {},
       {},
       R"({"ErrorCode":255})"},
      // Sign and verify take the texts with their byte counts.
      {"DorelSM2Sign",
       R"("UserID":"1234567812345678","Data":"m\u00e9")",
       "key_sm2_sign",
       {0, {Ramp(32), Ramp(40).substr(8)}},
       {0, "1234567812345678", 16, "m\xC3\xA9", 3},
       R"({"ErrorCode":0,"SignR":")" + RampHex(32) + R"(","SignS":")" +
           RampHex(40).substr(16) + "\"}"},
      {"DorelSM2Sign",
       "",
       "key_sm2_sign",
       {9, {Ramp(32)}},
       {0, "", 0, "", 0},
       R"({"ErrorCode":9})"},
      {"DorelSM2Sign",
       R"("UserID":5)",
       "key_sm2_sign",
       {},
       {},
       R"({"ErrorCode":255})"},
      {"DorelSM2Verify",
       R"("UserID":"id","Data":"msg",)" + Text("SignR", Lower(RampHex(32))) +
           "," + Text("SignS", "0X"),
       "key_sm2_verify",
       {0x80000011, {}},
       {0, "id", 2, "msg", 3, key32, Zeros(32)},
       R"({"ErrorCode":17})"},
      // "SignR" lands in 65 bytes: 131 characters fit, 132 do not.
      {"DorelSM2Verify",
       Text("SignR", RampHex(65) + "A") + "," + Text("SignS", RampHex(32)),
       "key_sm2_verify",
       {},
       {0, "", 0, "", 0, key32, key32},
       R"({"ErrorCode":0})"},
      {"DorelSM2Verify",
       Text("SignR", RampHex(66)),
       "key_sm2_verify",
       {},
       {},
       R"({"ErrorCode":-1})"},
      {"DorelSM2Verify",
       Text("SignS", RampHex(4097)),
       "key_sm2_verify",
       {},
       {},
       R"({"ErrorCode":-1})"},
      {"DorelSM2Verify",
       R"("SignR":"00","SignS":["00"])",
       "key_sm2_verify",
       {},
       {},
       R"({"ErrorCode":255})"},
      // Encrypt and decrypt: the hex of as many bytes as the key reports,
      // at most the 4096 of the output area.
      {"DorelSM2Encrypt",
       R"("Index":1,"Data":"abc")",
       "key_sm2_encrypt",
       {0, {area, U16(2)}},
       {1, "abc", 3},
       R"({"ErrorCode":0,"Result":"0011"})"},
      {"DorelSM2Encrypt",
       "",
       "key_sm2_encrypt",
       {0, {area}},
       {0, "", 0},
       R"({"ErrorCode":0,"Result":""})"},
      {"DorelSM2Encrypt",
       R"("Data":"abc")",
       "key_sm2_encrypt",
       {0, {area, U16(4096)}},
       {0, "abc", 3},
       R"({"ErrorCode":0,"Result":")" + RampHex(4096) + "\"}"},
      {"DorelSM2Encrypt",
       R"("Data":"abc")",
       "key_sm2_encrypt",
       {0, {area, U16(4097)}},
       {0, "abc", 3},
       R"({"ErrorCode":-2})"},
      {"DorelSM2Encrypt",
       R"("Data":"abc")",
       "key_sm2_encrypt",
       {0x80000005, {area, U16(4097)}},
       {0, "abc", 3},
       R"({"ErrorCode":5})"},
      {"DorelSM2Decrypt",
       R"("Data":"0A0B")",
       "key_sm2_decrypt",
       {0, {"abc", U16(3)}},
       {0, "0A0B", 4},
       R"({"ErrorCode":0,"Result":"616263"})"},
      {"DorelSM2Decrypt",
       R"("Data":"0A0B")",
       "key_sm2_decrypt",
       {0, {"abc", U16(65535)}},
       {0, "0A0B", 4},
       R"({"ErrorCode":-2})"},
      {"DorelSM2Decrypt",
       R"("Data":"0A0B")",
       "key_sm2_decrypt",
       {2, {"abc", U16(3)}},
       {0, "0A0B", 4},
       R"({"ErrorCode":2})"},
  };
  for (const Case& c : cases) ExpectCase(c);
}

TEST_F(CommandsTest, SignReplyIsByteExact) {
  fake::Script("key_sm2_sign", {0, {Zeros(31) + "\xAB", Ramp(32)}});
  EXPECT_EQ(Dispatch("DorelSM2Sign", R"("UserID":"id","Data":"msg")"),
            "{\n"
            "   \"ErrorCode\" : 0,\n"
            "   \"FunctionType\" : \"DorelSM2Sign\",\n"
            "   \"Random\" : 7,\n"
            "   \"SignR\" : \"" +
                std::string(62, '0') +
                "AB\",\n"
                "   \"SignS\" : \"" +
                RampHex(32) +
                "\"\n"
                "}\n");
}

}  // namespace
}  // namespace commands_test
