// DES, 3DES and SM4 in ECB mode: published vectors, and the arguments that
// must be refused.
#include <gtest/gtest.h>

#include <string>

#include "softkey/crypto/crypto.h"
#include "tests/softkey_crypto/hex.h"

namespace softkey::crypto {
namespace {

using test_support::FromHex;
using test_support::ToHex;

struct VectorCase {
  const char* source;
  Cipher cipher;
  const char* key;
  const char* plaintext;
  const char* ciphertext;
};

const VectorCase kVectors[] = {
    {"FIPS 81 ECB example", Cipher::kDes, "0123456789abcdef",
     "4e6f77206973207468652074696d6520666f7220616c6c20",
     "3fa40e8a984d48156a271787ab8883f9893d51ec4b563b53"},
    {"SP 800-20 variable plaintext, round 1", Cipher::kDes, "0101010101010101",
     "8000000000000000", "95f8a5e5dd31d900"},
    {"SP 800-20 variable plaintext, round 2", Cipher::kDes, "0101010101010101",
     "4000000000000000", "dd7f121ca5015619"},
    {"SP 800-20 variable key, round 1", Cipher::kDes, "8001010101010101",
     "0000000000000000", "95a8d72813daa94d"},
    {"SP 800-20 variable key, round 2", Cipher::kDes, "4001010101010101",
     "0000000000000000", "0eec1487dd8c26d5"},
    {"SP 800-20 with K1 = K2 = K3", Cipher::kTripleDes,
     "010101010101010101010101010101010101010101010101", "8000000000000000",
     "95f8a5e5dd31d900"},
    {"SP 800-67 three-key example", Cipher::kTripleDes,
     "0123456789abcdef23456789abcdef01456789abcdef0123",
     "54686520717566636b2062726f776e20666f78206a756d70",
     "a826fd8ce53b855fcce21c8112256fe668d5c05dd9b6b900"},
    // Two-key: K1 K2 with K3 = K1; taken from `openssl enc -des-ede-ecb`.
    {"two-key, openssl enc", Cipher::kTripleDes,
     "0123456789abcdef23456789abcdef01",
     "54686520717566636b2062726f776e20666f78206a756d70",
     "c44862f70cf2fbdc9077d0909fa91b884cabd61fc58e0cbb"},
    {"GB/T 32907 example 1", Cipher::kSm4, "0123456789abcdeffedcba9876543210",
     "0123456789abcdeffedcba9876543210", "681edf34d206965e86b3e94f536e4246"},
};

TEST(BlockCipher, PublishedVectorsBothWays) {
  for (const VectorCase& v : kVectors) {
    SCOPED_TRACE(v.source);
    const Bytes key = FromHex(v.key);
    const Bytes plaintext = FromHex(v.plaintext);
    const Bytes ciphertext = FromHex(v.ciphertext);
    Bytes out(plaintext.size());
    ASSERT_TRUE(BlockEncrypt(v.cipher, key, plaintext, out.data()));
    EXPECT_EQ(ToHex(out), v.ciphertext);
    ASSERT_TRUE(BlockDecrypt(v.cipher, key, ciphertext, out.data()));
    EXPECT_EQ(ToHex(out), v.plaintext);
  }
}

TEST(BlockCipher, TwoKeyTripleDesIsThreeKeyWithTheFirstKeyLast) {
  const Bytes two_key = FromHex("00112233445566778899aabbccddeeff");
  Bytes three_key = two_key;
  three_key.insert(three_key.end(), two_key.begin(), two_key.begin() + 8);
  const Bytes plaintext = FromHex("0011223344556677fedcba9876543210");
  Bytes from_two(16), from_three(16);
  ASSERT_TRUE(
      BlockEncrypt(Cipher::kTripleDes, two_key, plaintext, from_two.data()));
  ASSERT_TRUE(BlockEncrypt(Cipher::kTripleDes, three_key, plaintext,
                           from_three.data()));
  EXPECT_EQ(from_two, from_three);
}

TEST(BlockCipher, InPlaceOverManyBlocksRoundTrips) {
  for (Cipher cipher : {Cipher::kDes, Cipher::kTripleDes, Cipher::kSm4}) {
    const Bytes key(cipher == Cipher::kDes ? 8 : 16, 0x5a);
    Bytes data(BlockSize(cipher) * 64);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7);
    const Bytes original = data;
    ASSERT_TRUE(BlockEncrypt(cipher, key, data, data.data()));
    EXPECT_NE(data, original);
    ASSERT_TRUE(BlockDecrypt(cipher, key, data, data.data()));
    EXPECT_EQ(data, original);
  }
}

struct RefusalCase {
  const char* what;
  Cipher cipher;
  size_t key_size;
  size_t input_size;
};

TEST(BlockCipher, RefusesBadKeySizesAndPartialBlocksWithoutWriting) {
  const RefusalCase cases[] = {
      {"DES key of 7", Cipher::kDes, 7, 8},
      {"DES key of 16", Cipher::kDes, 16, 8},
      {"3DES key of 8", Cipher::kTripleDes, 8, 8},
      {"3DES key of 20", Cipher::kTripleDes, 20, 8},
      {"3DES key of 32", Cipher::kTripleDes, 32, 8},
      {"SM4 key of 8", Cipher::kSm4, 8, 16},
      {"SM4 key of 24", Cipher::kSm4, 24, 16},
      {"SM4 key of 0", Cipher::kSm4, 0, 16},
      {"DES input of 7", Cipher::kDes, 8, 7},
      {"3DES input of 12", Cipher::kTripleDes, 24, 12},
      {"SM4 input of 8", Cipher::kSm4, 16, 8},
      {"SM4 input of 17", Cipher::kSm4, 16, 17},
  };
  const Bytes key(32, 0x11);
  const Bytes input(32, 0x22);
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes out(32, 0xee);
    const ByteView key_view(key.data(), c.key_size);
    const ByteView in_view(input.data(), c.input_size);
    EXPECT_FALSE(BlockEncrypt(c.cipher, key_view, in_view, out.data()));
    EXPECT_FALSE(BlockDecrypt(c.cipher, key_view, in_view, out.data()));
    EXPECT_EQ(out, Bytes(32, 0xee));
  }
}

TEST(BlockCipher, NullPointersAndUnknownCiphersAreRefused) {
  const Bytes key(16, 1), input(16, 2);
  Bytes out(16);
  EXPECT_FALSE(BlockEncrypt(Cipher::kSm4, key, input, nullptr));
  EXPECT_FALSE(
      BlockEncrypt(Cipher::kSm4, ByteView(nullptr, 16), input, out.data()));
  EXPECT_FALSE(
      BlockEncrypt(Cipher::kSm4, key, ByteView(nullptr, 16), out.data()));
  const Cipher unknown = static_cast<Cipher>(7);
  EXPECT_EQ(BlockSize(unknown), 0u);
  EXPECT_FALSE(ValidKeySize(unknown, 16));
  EXPECT_FALSE(BlockEncrypt(unknown, key, input, out.data()));
  // Nothing to do is no error, but the key is still checked.
  EXPECT_TRUE(BlockEncrypt(Cipher::kSm4, key, ByteView(), nullptr));
  EXPECT_FALSE(
      BlockEncrypt(Cipher::kSm4, ByteView(key.data(), 8), ByteView(), nullptr));
}

}  // namespace
}  // namespace softkey::crypto
