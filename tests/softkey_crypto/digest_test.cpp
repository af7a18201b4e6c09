// Digests and HMACs against their published vectors (RFC 1321, FIPS 180,
// GB/T 32905, RFC 2202).
#include <gtest/gtest.h>

#include <string>

#include "softkey/crypto/crypto.h"
#include "tests/softkey_crypto/hex.h"

namespace softkey::crypto {
namespace {

using namespace std::string_view_literals;

using test_support::ToHex;

enum class Algorithm { kMd5, kSha1, kSm3 };

// Hex digest, or "failed".
std::string DigestHex(Algorithm algorithm, ByteView data) {
  std::array<uint8_t, 16> md5;
  std::array<uint8_t, 20> sha1;
  std::array<uint8_t, 32> sm3;
  switch (algorithm) {
    case Algorithm::kMd5:
      return Md5(data, md5) ? ToHex(md5) : "failed";
    case Algorithm::kSha1:
      return Sha1(data, sha1) ? ToHex(sha1) : "failed";
    case Algorithm::kSm3:
      return Sm3(data, sm3) ? ToHex(sm3) : "failed";
  }
  return "failed";
}

struct DigestCase {
  Algorithm algorithm;
  std::string data;
  const char* expected;
};

TEST(Digest, PublishedVectors) {
  const std::string digits = "1234567890";
  std::string eighty_digits;
  for (int i = 0; i < 8; ++i) eighty_digits += digits;
  std::string abcd_16;
  for (int i = 0; i < 16; ++i) abcd_16 += "abcd";

  const DigestCase cases[] = {
      // RFC 1321, appendix A.5.
      {Algorithm::kMd5, "", "d41d8cd98f00b204e9800998ecf8427e"},
      {Algorithm::kMd5, "a", "0cc175b9c0f1b6a831c399e269772661"},
      {Algorithm::kMd5, "abc", "900150983cd24fb0d6963f7d28e17f72"},
      {Algorithm::kMd5, "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {Algorithm::kMd5, "abcdefghijklmnopqrstuvwxyz",
       "c3fcd3d76192e4007dfb496cca67e13b"},
      {Algorithm::kMd5,
       "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {Algorithm::kMd5, eighty_digits, "57edf4a22be3c955ac49da2e2107b67a"},
      // FIPS 180: one block, two blocks, and the empty message.
      {Algorithm::kSha1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {Algorithm::kSha1,
       "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {Algorithm::kSha1, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      // GB/T 32905, examples 1 and 2.
      {Algorithm::kSm3, "abc",
       "66c7f0f462eeedd9d1f2d46bdc10e4e24167c4875cf2f7a2297da02b8f4ba8e0"},
      {Algorithm::kSm3, abcd_16,
       "debe9ff92275b8a138604889c18e5a4d6fdb70e5387e5765293dcba39c0c5732"},
  };
  for (const DigestCase& c : cases) {
    EXPECT_EQ(DigestHex(c.algorithm, c.data), c.expected)
        << "data \"" << c.data << "\"";
  }
}

TEST(Digest, EmptyViewWithoutPointerIsTheEmptyMessageAndNullDataFails) {
  EXPECT_EQ(DigestHex(Algorithm::kSm3, ByteView()),
            "1ab21d8355cfa17f8e61194831e81a8f22bec8c728fefb747ed035eb5082aa2b");
  for (Algorithm algorithm :
       {Algorithm::kMd5, Algorithm::kSha1, Algorithm::kSm3}) {
    EXPECT_EQ(DigestHex(algorithm, ByteView(nullptr, 3)), "failed");
  }
}

// RFC 2202 sections 2 (MD5) and 3 (SHA-1) run the same cases, but cases 1,
// 3 and 5 key MD5 with 16 bytes and SHA-1 with 20: both take the prefix of
// the key bytes.
struct HmacCase {
  const char* name;
  Bytes key;
  size_t md5_key_size;
  size_t sha1_key_size;
  std::string data;
  const char* md5;
  const char* sha1;
};

TEST(Hmac, Rfc2202Cases) {
  Bytes counting_key;
  for (uint8_t i = 1; i <= 25; ++i) counting_key.push_back(i);
  const HmacCase cases[] = {
      {"1", Bytes(20, 0x0b), 16, 20, "Hi There",
       "9294727a3638bb1c13f48ef8158bfc9d",
       "b617318655057264e28bc0b6fb378c8ef146be00"},
      {"2", Bytes{'J', 'e', 'f', 'e'}, 4, 4, "what do ya want for nothing?",
       "750c783e6ab0b503eaa86e310a5db738",
       "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
      {"3", Bytes(20, 0xaa), 16, 20, std::string(50, '\xdd'),
       "56be34521d144c88dbb8c733f0e8b3f6",
       "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
      {"4", counting_key, 25, 25, std::string(50, '\xcd'),
       "697eaf0aca3a3aea3a75164746ffaa79",
       "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
      {"5", Bytes(20, 0x0c), 16, 20, "Test With Truncation",
       "56461ef2342edc00f9bab995690efd4c",
       "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
      {"6", Bytes(80, 0xaa), 80, 80,
       "Test Using Larger Than Block-Size Key - Hash Key First",
       "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd",
       "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
      {"7", Bytes(80, 0xaa), 80, 80,
       "Test Using Larger Than Block-Size Key and Larger Than One Block-Size "
       "Data",
       "6f630fad67cda0ee1fb1f562db3aa53e",
       "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
  };
  for (const HmacCase& c : cases) {
    SCOPED_TRACE(std::string("case ") + c.name);
    std::array<uint8_t, 16> md5;
    ASSERT_TRUE(HmacMd5(ByteView(c.key.data(), c.md5_key_size), c.data, md5));
    EXPECT_EQ(ToHex(md5), c.md5);
    std::array<uint8_t, 20> sha1;
    ASSERT_TRUE(
        HmacSha1(ByteView(c.key.data(), c.sha1_key_size), c.data, sha1));
    EXPECT_EQ(ToHex(sha1), c.sha1);
  }
}

TEST(Hmac, EmptyKeyAndDataAreValidNullPointersWithALengthAreNot) {
  // openssl mac -digest MD5 -macopt hexkey: HMAC < /dev/null
  std::array<uint8_t, 16> md5;
  ASSERT_TRUE(HmacMd5(ByteView(), ByteView(), md5));
  EXPECT_EQ(ToHex(md5), "74e6f7298a9c2d168935f58c001bad88");
  std::array<uint8_t, 20> sha1;
  ASSERT_TRUE(HmacSha1(ByteView(), ByteView(), sha1));
  EXPECT_EQ(ToHex(sha1), "fbdb1d1b18aa6c08324b7d64b71fb76370690e1d");

  EXPECT_FALSE(HmacMd5(ByteView(nullptr, 4), "data"sv, md5));
  EXPECT_FALSE(HmacSha1("key"sv, ByteView(nullptr, 4), sha1));
}

}  // namespace
}  // namespace softkey::crypto
