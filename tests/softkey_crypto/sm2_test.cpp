// SM2 keys, signatures and encryption within the library; interoperation
// with the openssl tool is in sm2_openssl_cli_test.cpp.
#include <gtest/gtest.h>

#include <string>

#include "softkey/crypto/crypto.h"
#include "tests/softkey_crypto/hex.h"

namespace softkey::crypto {
namespace {

using namespace std::string_view_literals;

using test_support::FromHex;
using test_support::ToHex;

// The curve's generator G and -G (GB/T 32918.5 parameters).
constexpr char kGx[] =
    "32c4ae2c1f1981195f9904466a39c9948fe30bbff2660be1715a4589334c74c7";
constexpr char kGy[] =
    "bc3736a2f4f6779c59bdcee36b692153d0a9877cc62a474002df32e52139f0a0";
constexpr char kMinusGy[] =
    "43c8c95c0b098863a642311c9496deac2f56788239d5b8c0fd20cd1adec60f5f";
constexpr char kOrderMinusOne[] =
    "fffffffeffffffffffffffffffffffff7203df6b21c6052b53bbf40939d54122";
constexpr char kOrderMinusTwo[] =
    "fffffffeffffffffffffffffffffffff7203df6b21c6052b53bbf40939d54121";
constexpr char kOrder[] =
    "fffffffeffffffffffffffffffffffff7203df6b21c6052b53bbf40939d54123";
constexpr char kFieldPrime[] =
    "fffffffeffffffffffffffffffffffffffffffff00000000ffffffffffffffff";

std::string PublicHexOf(std::string_view private_hex) {
  std::array<uint8_t, kSm2PublicKeySize> public_key;
  const Bytes private_key = FromHex(private_hex);
  return Sm2PublicFromPrivate(private_key, public_key) ? ToHex(public_key)
                                                       : "refused";
}

TEST(Sm2Key, PublicKeyOfOneIsTheGeneratorAndOfMinusTwoTheMirrorOfTwo) {
  EXPECT_EQ(PublicHexOf(std::string(63, '0') + "1"), std::string(kGx) + kGy);
  // n-2 = -2 mod n: the point (n-2)G is 2G mirrored, same X, other Y.
  const std::string two_g = PublicHexOf(std::string(63, '0') + "2");
  const std::string minus_two_g = PublicHexOf(kOrderMinusTwo);
  ASSERT_NE(minus_two_g, "refused");
  EXPECT_EQ(minus_two_g.substr(0, 64), two_g.substr(0, 64));
  EXPECT_NE(minus_two_g.substr(64), two_g.substr(64));
}

TEST(Sm2Key, PrivateKeysOutsideOneToNMinusTwoAreRefused) {
  const std::string refused[] = {
      std::string(64, '0'),  // 0
      kOrderMinusOne,        // n-1: 1 + d has no inverse mod n
      kOrder,                // n
      std::string(64, 'f'),  // above n
      std::string(62, '1'),  // 31 bytes
      std::string(66, '1'),  // 33 bytes
  };
  for (const std::string& hex : refused) {
    SCOPED_TRACE(hex);
    EXPECT_EQ(PublicHexOf(hex), "refused");
    std::array<uint8_t, 32> r, s;
    EXPECT_FALSE(Sm2Sign(FromHex(hex), "", "data"sv, r, s));
    Bytes plaintext;
    EXPECT_FALSE(Sm2Decrypt(FromHex(hex), Bytes(120, 0x30), plaintext));
  }
  std::array<uint8_t, kSm2PublicKeySize> public_key;
  EXPECT_FALSE(Sm2PublicFromPrivate(ByteView(nullptr, 32), public_key));
}

TEST(Sm2Key, CreatedPairsMatchAndDiffer) {
  std::array<uint8_t, kSm2PrivateKeySize> first_private, second_private;
  std::array<uint8_t, kSm2PublicKeySize> first_public, second_public, derived;
  ASSERT_TRUE(Sm2CreateKey(first_private, first_public));
  ASSERT_TRUE(Sm2CreateKey(second_private, second_public));
  EXPECT_NE(first_private, second_private);
  ASSERT_TRUE(Sm2PublicFromPrivate(
      ByteView(first_private.data(), first_private.size()), derived));
  EXPECT_EQ(derived, first_public);
  EXPECT_TRUE(
      Sm2ValidPublicKey(ByteView(first_public.data(), first_public.size())));
}

TEST(Sm2Key, PublicKeysOffTheCurveAreInvalid) {
  const std::string on_curve = std::string(kGx) + kGy;
  ASSERT_TRUE(Sm2ValidPublicKey(FromHex(on_curve)));
  ASSERT_TRUE(Sm2ValidPublicKey(FromHex(std::string(kGx) + kMinusGy)));
  std::string off_curve = on_curve;
  off_curve.back() = '1';  // Y changed in its lowest bit
  const std::string invalid[] = {
      off_curve,
      std::string(128, '0'),           // the point at infinity's zeros
      std::string(kFieldPrime) + kGy,  // X = p, outside the field
      on_curve.substr(0, 126),         // 63 bytes
      on_curve + "00",                 // 65 bytes
      "04" + on_curve.substr(0, 126),  // prefixed form, cut to 64
  };
  for (const std::string& hex : invalid) {
    EXPECT_FALSE(Sm2ValidPublicKey(FromHex(hex))) << hex;
  }
  EXPECT_FALSE(Sm2ValidPublicKey(ByteView(nullptr, 64)));
}

class Sm2WithKey : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Sm2CreateKey(private_key_, public_key_));
  }
  ByteView PrivateKey() const {
    return ByteView(private_key_.data(), private_key_.size());
  }
  ByteView PublicKey() const {
    return ByteView(public_key_.data(), public_key_.size());
  }

  std::array<uint8_t, kSm2PrivateKeySize> private_key_;
  std::array<uint8_t, kSm2PublicKeySize> public_key_;
};

TEST_F(Sm2WithKey, SignatureVerifiesOnlyForItsDataIdAndKey) {
  const std::string data = "message to sign";
  const std::string id = "alice@example.com";
  std::array<uint8_t, 32> r, s;
  ASSERT_TRUE(Sm2Sign(PrivateKey(), id, data, r, s));
  const Bytes r_bytes(r.begin(), r.end()), s_bytes(s.begin(), s.end());
  ASSERT_TRUE(Sm2Verify(PublicKey(), id, data, r_bytes, s_bytes));

  std::array<uint8_t, kSm2PrivateKeySize> other_private;
  std::array<uint8_t, kSm2PublicKeySize> other_public;
  ASSERT_TRUE(Sm2CreateKey(other_private, other_public));
  const Bytes other_key(other_public.begin(), other_public.end());
  Bytes flipped_r = r_bytes;
  flipped_r[31] ^= 1;
  Bytes flipped_s = s_bytes;
  flipped_s[0] ^= 0x80;
  const Bytes zero(32, 0), order = FromHex(kOrder);
  const Bytes public_key(public_key_.begin(), public_key_.end());

  struct Forgery {
    const char* what;
    Bytes key;
    std::string id;
    std::string data;
    Bytes r;
    Bytes s;
  };
  const Forgery forgeries[] = {
      {"other data", public_key, id, "message to sign.", r_bytes, s_bytes},
      {"other ID", public_key, "bob@example.com", data, r_bytes, s_bytes},
      {"default ID", public_key, "", data, r_bytes, s_bytes},
      {"other key", other_key, id, data, r_bytes, s_bytes},
      {"R flipped", public_key, id, data, flipped_r, s_bytes},
      {"S flipped", public_key, id, data, r_bytes, flipped_s},
      {"R and S swapped", public_key, id, data, s_bytes, r_bytes},
      {"R zero", public_key, id, data, zero, s_bytes},
      {"S = n", public_key, id, data, r_bytes, order},
      {"R of 31 bytes", public_key, id, data, Bytes(r.begin() + 1, r.end()),
       s_bytes},
      {"S of 33 bytes", public_key, id, data, r_bytes, Bytes(33, 1)},
  };
  for (const Forgery& f : forgeries) {
    EXPECT_FALSE(Sm2Verify(f.key, f.id, f.data, f.r, f.s)) << f.what;
  }
}

TEST_F(Sm2WithKey, EmptyIdIsTheDefaultId) {
  std::array<uint8_t, 32> r, s;
  ASSERT_TRUE(Sm2Sign(PrivateKey(), "", "data"sv, r, s));
  EXPECT_TRUE(Sm2Verify(PublicKey(), kSm2DefaultUserId, "data"sv,
                        ByteView(r.data(), 32), ByteView(s.data(), 32)));
  ASSERT_TRUE(Sm2Sign(PrivateKey(), kSm2DefaultUserId, "data"sv, r, s));
  EXPECT_TRUE(Sm2Verify(PublicKey(), "", "data"sv, ByteView(r.data(), 32),
                        ByteView(s.data(), 32)));
}

TEST_F(Sm2WithKey, UserIdLengthLimitAndNullData) {
  std::array<uint8_t, 32> r, s;
  const std::string longest(kSm2MaxUserIdSize, 'i');
  ASSERT_TRUE(Sm2Sign(PrivateKey(), longest, "data"sv, r, s));
  EXPECT_TRUE(Sm2Verify(PublicKey(), longest, "data"sv, ByteView(r.data(), 32),
                        ByteView(s.data(), 32)));
  EXPECT_FALSE(Sm2Sign(PrivateKey(), longest + "i", "data"sv, r, s));
  EXPECT_FALSE(Sm2Verify(PublicKey(), longest + "i", "data"sv,
                         ByteView(r.data(), 32), ByteView(s.data(), 32)));
  EXPECT_FALSE(Sm2Sign(PrivateKey(), "", ByteView(nullptr, 1), r, s));
  // The empty message is signed like any other.
  ASSERT_TRUE(Sm2Sign(PrivateKey(), "", ByteView(), r, s));
  EXPECT_TRUE(Sm2Verify(PublicKey(), "", ByteView(), ByteView(r.data(), 32),
                        ByteView(s.data(), 32)));
}

TEST_F(Sm2WithKey, SigningWithTheHeldPublicKeyNeedsTheRightOne) {
  std::array<uint8_t, 32> r, s;
  ASSERT_TRUE(
      Sm2SignWithPublicKey(PrivateKey(), PublicKey(), "id", "data"sv, r, s));
  EXPECT_TRUE(Sm2Verify(PublicKey(), "id", "data"sv, ByteView(r.data(), 32),
                        ByteView(s.data(), 32)));

  // A point of another key hashes into Z_A: no key verifies the result.
  std::array<uint8_t, kSm2PrivateKeySize> other_private;
  std::array<uint8_t, kSm2PublicKeySize> other_public;
  ASSERT_TRUE(Sm2CreateKey(other_private, other_public));
  const ByteView other(other_public.data(), other_public.size());
  ASSERT_TRUE(Sm2SignWithPublicKey(PrivateKey(), other, "id", "data"sv, r, s));
  EXPECT_FALSE(Sm2Verify(PublicKey(), "id", "data"sv, ByteView(r.data(), 32),
                         ByteView(s.data(), 32)));
  EXPECT_FALSE(Sm2Verify(other, "id", "data"sv, ByteView(r.data(), 32),
                         ByteView(s.data(), 32)));

  Bytes off_curve(public_key_.begin(), public_key_.end());
  off_curve.back() ^= 1;
  EXPECT_FALSE(
      Sm2SignWithPublicKey(PrivateKey(), off_curve, "id", "data"sv, r, s));
  EXPECT_FALSE(Sm2SignWithPublicKey(FromHex(kOrderMinusOne), PublicKey(), "id",
                                    "data"sv, r, s));
}

// A prepared key works with the raw-byte functions both ways, and knows
// the bytes it was made from; a public key alone neither signs nor
// decrypts, and an empty key does nothing.
TEST_F(Sm2WithKey, PreparedKeysMatchTheRawBytes) {
  const Sm2Key pair = Sm2Key::FromPrivate(PrivateKey());
  const Sm2Key public_only = Sm2Key::FromPublic(PublicKey());
  ASSERT_FALSE(pair.empty());
  ASSERT_FALSE(public_only.empty());
  EXPECT_TRUE(pair.has_private());
  EXPECT_FALSE(public_only.has_private());
  EXPECT_TRUE(pair.MadeFrom(PrivateKey()));
  EXPECT_FALSE(pair.MadeFrom(PublicKey()));
  EXPECT_TRUE(public_only.MadeFrom(PublicKey()));
  std::array<uint8_t, kSm2PrivateKeySize> changed = private_key_;
  changed[31] ^= 1;
  EXPECT_FALSE(pair.MadeFrom(ByteView(changed.data(), changed.size())));

  std::array<uint8_t, 32> r, s;
  ASSERT_TRUE(Sm2Sign(pair, "id", "data"sv, r, s));
  const ByteView r_view(r.data(), 32), s_view(s.data(), 32);
  EXPECT_TRUE(Sm2Verify(PublicKey(), "id", "data"sv, r_view, s_view));
  EXPECT_TRUE(Sm2Verify(public_only, "id", "data"sv, r_view, s_view));
  EXPECT_TRUE(Sm2Verify(pair, "id", "data"sv, r_view, s_view));
  EXPECT_FALSE(Sm2Verify(public_only, "id", "other"sv, r_view, s_view));
  ASSERT_TRUE(Sm2Sign(PrivateKey(), "", "data"sv, r, s));
  EXPECT_TRUE(Sm2Verify(public_only, "", "data"sv, r_view, s_view));
  EXPECT_FALSE(Sm2Sign(public_only, "id", "data"sv, r, s));

  Bytes ciphertext, plaintext;
  ASSERT_TRUE(Sm2Encrypt(public_only, "secret"sv, ciphertext));
  ASSERT_TRUE(Sm2Decrypt(PrivateKey(), ciphertext, plaintext));
  EXPECT_EQ(std::string(plaintext.begin(), plaintext.end()), "secret");
  ASSERT_TRUE(Sm2Encrypt(PublicKey(), "again"sv, ciphertext));
  ASSERT_TRUE(Sm2Decrypt(pair, ciphertext, plaintext));
  EXPECT_EQ(std::string(plaintext.begin(), plaintext.end()), "again");
  EXPECT_FALSE(Sm2Decrypt(public_only, ciphertext, plaintext));

  const Sm2Key empty;
  EXPECT_TRUE(Sm2Key::FromPrivate(FromHex(kOrderMinusOne)).empty());
  EXPECT_TRUE(Sm2Key::FromPublic(FromHex(std::string(128, '0'))).empty());
  EXPECT_FALSE(empty.MadeFrom(PrivateKey()));
  EXPECT_FALSE(Sm2Sign(empty, "id", "data"sv, r, s));
  EXPECT_FALSE(Sm2Verify(empty, "id", "data"sv, r_view, s_view));
  EXPECT_FALSE(Sm2Encrypt(empty, "secret"sv, ciphertext));
  EXPECT_FALSE(Sm2Decrypt(empty, ciphertext, plaintext));
}

TEST_F(Sm2WithKey, EncryptionRoundTripsWithinItsOverhead) {
  for (size_t size : {size_t{1}, size_t{127}, size_t{128}, size_t{4000}}) {
    SCOPED_TRACE(size);
    Bytes plaintext(size);
    for (size_t i = 0; i < size; ++i) plaintext[i] = uint8_t(i * 13 + 1);
    Bytes ciphertext, decrypted;
    ASSERT_TRUE(Sm2Encrypt(PublicKey(), plaintext, ciphertext));
    EXPECT_GT(ciphertext.size(), size);
    EXPECT_LE(ciphertext.size(), size + kSm2CiphertextOverhead);
    ASSERT_TRUE(Sm2Decrypt(PrivateKey(), ciphertext, decrypted));
    EXPECT_EQ(decrypted, plaintext);
  }
}

TEST_F(Sm2WithKey, DamagedCiphertextsAndOtherKeysFail) {
  const std::string message = "secret";
  Bytes ciphertext;
  ASSERT_TRUE(Sm2Encrypt(PublicKey(), message, ciphertext));
  std::array<uint8_t, kSm2PrivateKeySize> other_private;
  std::array<uint8_t, kSm2PublicKeySize> other_public;
  ASSERT_TRUE(Sm2CreateKey(other_private, other_public));

  Bytes last_flipped = ciphertext;  // in C2
  last_flipped.back() ^= 1;
  Bytes hash_flipped = ciphertext;  // in C3, just before C2's header
  hash_flipped[ciphertext.size() - message.size() - 3] ^= 1;
  Bytes truncated(ciphertext.begin(), ciphertext.end() - 1);
  Bytes extended = ciphertext;
  extended.push_back(0);
  const Bytes mine(private_key_.begin(), private_key_.end());
  const Bytes others(other_private.begin(), other_private.end());
  struct Case {
    const char* what;
    Bytes key;
    Bytes ciphertext;
  };
  const Case cases[] = {
      {"other key", others, ciphertext},
      {"C2 flipped", mine, last_flipped},
      {"C3 flipped", mine, hash_flipped},
      {"truncated", mine, truncated},
      {"trailing byte", mine, extended},
      {"not DER", mine, Bytes(ciphertext.size(), 0x30)},
      {"empty", mine, Bytes()},
  };
  for (const Case& c : cases) {
    Bytes plaintext;
    EXPECT_FALSE(Sm2Decrypt(c.key, c.ciphertext, plaintext)) << c.what;
    EXPECT_TRUE(plaintext.empty()) << c.what;
  }
}

TEST_F(Sm2WithKey, EncryptionRefusesEmptyMessagesAndBadKeys) {
  Bytes ciphertext;
  EXPECT_FALSE(Sm2Encrypt(PublicKey(), ByteView(), ciphertext));
  EXPECT_FALSE(Sm2Encrypt(PublicKey(), ByteView(nullptr, 4), ciphertext));
  EXPECT_FALSE(
      Sm2Encrypt(FromHex(std::string(128, '0')), "text"sv, ciphertext));
  EXPECT_FALSE(
      Sm2Encrypt(ByteView(public_key_.data(), 63), "text"sv, ciphertext));
}

}  // namespace
}  // namespace softkey::crypto
