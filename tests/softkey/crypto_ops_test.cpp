// Ciphers, digests and SM2 through the C operations: round trips, known
// answers, and the limits that give their own codes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "protocol/codecs.h"
#include "protocol/key_library.h"
#include "softkey/errors.h"
#include "tests/softkey/softkey_fixture.h"

namespace softkey::testing {
namespace {

std::string Hex(const uint8_t* bytes, size_t count) {
  std::string text(2 * count + 1, '\0');
  protocol::HexEncode(bytes, static_cast<int>(count), text.data());
  text.pop_back();
  return text;
}

std::vector<uint8_t> Bytes(const std::string& hex) {
  std::vector<uint8_t> bytes(hex.size() / 2);
  protocol::HexDecode(hex.c_str(), static_cast<int>(hex.size()), bytes.data());
  return bytes;
}

class CryptoOpsTest : public SoftkeyTest {
 protected:
  void SetUp() override {
    SoftkeyTest::SetUp();
    AddKey("k");
    ASSERT_EQ(key_admin_login(0, kAdminPassword), kOk);
  }
};

// One block cipher as the C operations offer it; 3DES has no out-length.
struct BlockCipher {
  const char* name;
  std::function<uint32_t(const char*)> set_key;
  uint32_t (*encrypt)(int32_t, int32_t, const char*, uint8_t*, uint16_t*);
  uint32_t (*decrypt)(int32_t, int32_t, const uint8_t*, uint8_t*, uint16_t*);
  size_t block;
  const char* key;
  // A published vector: plaintext and ciphertext in hex.
  const char* plain;
  const char* cipher;
};

uint32_t TripleEncrypt(int32_t i, int32_t n, const char* t, uint8_t* o,
                       uint16_t* w) {
  *w = static_cast<uint16_t>(n);
  return key_3des_encrypt(i, n, t, o);
}
uint32_t TripleDecrypt(int32_t i, int32_t n, const uint8_t* t, uint8_t* o,
                       uint16_t* w) {
  *w = static_cast<uint16_t>(n);
  return key_3des_decrypt(i, n, t, o);
}

const BlockCipher kCiphers[] = {
    {"DES", [](const char* k) { return key_des_set_key(0, k); },
     key_des_encrypt, key_des_decrypt, 8, "133457799BBCDFF1",
     "0123456789ABCDEF", "85E813540F0AB405"},
    // Three equal keys make 3DES single DES.
    {"3DES", [](const char* k) { return key_3des_set_key(0, k, 1); },
     TripleEncrypt, TripleDecrypt, 8,
     "133457799bbcdff1133457799bbcdff1133457799bbcdff1", "0123456789ABCDEF",
     "85E813540F0AB405"},
    {"3DES two-key", [](const char* k) { return key_3des_set_key(0, k, 1); },
     TripleEncrypt, TripleDecrypt, 8, "133457799BBCDFF1133457799BBCDFF1",
     "0123456789ABCDEF", "85E813540F0AB405"},
    {"SM4", [](const char* k) { return key_sm4_set_key(0, k); },
     key_sm4_encrypt, key_sm4_decrypt, 16, "0123456789ABCDEFFEDCBA9876543210",
     "0123456789ABCDEFFEDCBA9876543210", "681EDF34D206965E86B3E94F536E4246"},
};

TEST_F(CryptoOpsTest, BlockCiphersMatchTheirVectorsAndRoundTripText) {
  for (const BlockCipher& c : kCiphers) {
    SCOPED_TRACE(c.name);
    uint8_t out[kKeyCipherAreaSize] = {};
    uint8_t back[kKeyCipherAreaSize] = {};
    uint16_t out_length = 0;
    ASSERT_EQ(c.set_key(c.key), kOk);

    // The vectors' plaintexts hold no zero byte, so they pass as texts.
    const std::vector<uint8_t> plain = Bytes(c.plain);
    const std::vector<uint8_t> cipher = Bytes(c.cipher);
    const std::string plain_text(plain.begin(), plain.end());
    const int32_t size = static_cast<int32_t>(plain.size());
    ASSERT_EQ(c.encrypt(0, size, plain_text.c_str(), out, &out_length), kOk);
    EXPECT_EQ(std::vector<uint8_t>(out, out + size), cipher);
    ASSERT_EQ(c.decrypt(0, size, cipher.data(), back, &out_length), kOk);
    EXPECT_EQ(std::vector<uint8_t>(back, back + size), plain);

    // A length past the text's terminator is refused; up to and with the
    // terminator it is read.
    const int32_t length = static_cast<int32_t>(c.block);
    EXPECT_EQ(c.encrypt(0, length, "hello", out, &out_length),
              kErrLengthBeyondText);
    const std::string padded = std::string(c.block - 1, 'h');
    ASSERT_EQ(c.encrypt(0, length, padded.c_str(), out, &out_length), kOk);
    EXPECT_EQ(out_length, c.block);
    std::memset(back, 0xEE, sizeof back);
    ASSERT_EQ(c.decrypt(0, length, out, back, &out_length), kOk);
    EXPECT_STREQ(reinterpret_cast<char*>(back), padded.c_str());
    EXPECT_EQ(back[c.block], 0xEE);  // nothing written past the length

    // The longest input fills the whole area.
    std::string long_text(kKeyCipherAreaSize, 'x');
    ASSERT_EQ(
        c.encrypt(0, kKeyCipherAreaSize, long_text.c_str(), out, &out_length),
        kOk);
    EXPECT_EQ(out_length, kKeyCipherAreaSize);

    const struct {
      int32_t length;
      uint32_t expected;
    } limits[] = {
        {-1, kErrNegativeLength},
        {-8, kErrNegativeLength},
        {static_cast<int32_t>(kKeyCipherAreaSize + c.block),
         kErrLengthTooLarge},
        {static_cast<int32_t>(c.block) - 1, kErrNotBlockMultiple},
        {static_cast<int32_t>(c.block) + 4, kErrNotBlockMultiple},
    };
    for (const auto& limit : limits) {
      EXPECT_EQ(c.encrypt(0, limit.length, "hello", out, &out_length),
                limit.expected)
          << limit.length;
      EXPECT_EQ(c.decrypt(0, limit.length, out, back, &out_length),
                limit.expected)
          << limit.length;
    }
  }
}

TEST_F(CryptoOpsTest, CiphersWithoutTheirKeyAreRefused) {
  uint8_t area[kKeyCipherAreaSize] = {};
  uint16_t out_length = 0;
  for (const BlockCipher& c : kCiphers) {
    const int32_t length = static_cast<int32_t>(c.block);
    EXPECT_EQ(c.encrypt(0, length, "hello", area, &out_length), kErrKeyNotSet)
        << c.name;
    EXPECT_EQ(c.decrypt(0, length, area, area, &out_length), kErrKeyNotSet)
        << c.name;
  }
}

TEST_F(CryptoOpsTest, KeyTextsOfTheWrongFormAreRefused) {
  const struct {
    const char* what;
    uint32_t result;
    uint32_t expected;
  } cases[] = {
      {"DES 15 digits", key_des_set_key(0, "133457799BBCDFF"), kErrBadKeyText},
      {"DES 17 digits", key_des_set_key(0, "133457799BBCDFF11"),
       kErrBadKeyText},
      {"DES not hex", key_des_set_key(0, "133457799BBCDFFG"), kErrBadKeyText},
      {"DES empty", key_des_set_key(0, ""), kErrBadKeyText},
      {"3DES 40 digits",
       key_3des_set_key(0, "0123456789ABCDEF0123456789ABCDEF01234567", 1),
       kErrBadKeyText},
      {"3DES 64 digits", key_3des_set_key(0, std::string(64, 'A').c_str(), 1),
       kErrBadKeyText},
      {"3DES flag 0",
       key_3des_set_key(0, "0123456789ABCDEF0123456789ABCDEF", 0),
       kErrBad3desFlag},
      {"SM4 31 digits", key_sm4_set_key(0, std::string(31, 'a').c_str()),
       kErrBadKeyText},
      {"HMAC empty", key_set_md5_key(0, ""), kErrBadKeyText},
      {"HMAC 65 bytes", key_set_sha1_key(0, std::string(65, 'k').c_str()),
       kErrBadKeyText},
      {"SM4 spaces", key_sm4_set_key(0, " 123456789ABCDEFFEDCBA987654321 "),
       kErrBadKeyText},
  };
  for (const auto& c : cases) EXPECT_EQ(c.result, c.expected) << c.what;
}

TEST_F(CryptoOpsTest, DigestsMatchPublishedVectors) {
  ASSERT_EQ(key_set_md5_key(0, "Jefe"), kOk);
  ASSERT_EQ(key_set_sha1_key(0, "Jefe"), kOk);
  const char* hmac_text = "what do ya want for nothing?";
  const int32_t hmac_length = static_cast<int32_t>(std::strlen(hmac_text));
  using Digest = uint32_t (*)(int32_t, int32_t, const char*, uint8_t*);
  const struct {
    const char* name;
    Digest digest;
    const char* text;
    int32_t length;
    const char* expected;
  } cases[] = {
      {"MD5", key_md5, "abc", 3, "900150983cd24fb0d6963f7d28e17f72"},
      {"SHA-1", key_sha1, "abc", 3, "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"SM3", key_sm3, "abc", 3,
       "66c7f0f462eeedd9d1f2d46bdc10e4e24167c4875cf2f7a2297da02b8f4ba8e0"},
      {"MD5 of nothing", key_md5, "", 0, "d41d8cd98f00b204e9800998ecf8427e"},
      // The terminator may be read: MD5 of "a" and 0x00.
      {"MD5 with the terminator", key_md5, "a", 2,
       "4144e195f46de78a3623da7364d04f11"},
      {"HMAC-MD5", key_hmac_md5, hmac_text, hmac_length,
       "750c783e6ab0b503eaa86e310a5db738"},
      {"HMAC-SHA1", key_hmac_sha1, hmac_text, hmac_length,
       "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    uint8_t out[kKeyDigestAreaSize];
    std::memset(out, 0xEE, sizeof out);
    ASSERT_EQ(c.digest(0, c.length, c.text, out), kOk);
    const size_t size = std::strlen(c.expected) / 2;
    EXPECT_EQ(Hex(out, size), c.expected);
    EXPECT_EQ(out[size], 0xEE);
    EXPECT_EQ(c.digest(0, -1, c.text, out), kErrNegativeLength);
    EXPECT_EQ(c.digest(0, kKeyDigestAreaSize + 1, c.text, out),
              kErrLengthTooLarge);
    EXPECT_EQ(c.digest(0, c.length + 2, c.text, out), kErrLengthBeyondText);
  }
}

TEST_F(CryptoOpsTest, HmacWithoutAKeyIsRefused) {
  uint8_t out[kKeyDigestAreaSize];
  EXPECT_EQ(key_hmac_md5(0, 3, "abc", out), kErrKeyNotSet);
  EXPECT_EQ(key_hmac_sha1(0, 3, "abc", out), kErrKeyNotSet);
}

}  // namespace
}  // namespace softkey::testing
