// SM2 through the C operations, on the key's stored pair.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "protocol/codecs.h"
#include "protocol/key_library.h"
#include "softkey/errors.h"
#include "tests/softkey/softkey_fixture.h"

namespace softkey::testing {
namespace {

class Sm2OpsTest : public SoftkeyTest {
 protected:
  void SetUp() override {
    SoftkeyTest::SetUp();
    AddKey("k");
    ASSERT_EQ(key_admin_login(0, kAdminPassword), kOk);
    ASSERT_EQ(key_sm2_create_key(0, private_key_, public_key_), kOk);
  }

  // The ciphertext of `text` as upper-case hex, as a page holds it.
  std::string EncryptToHex(const std::string& text) {
    uint8_t out[kKeyCipherAreaSize] = {};
    uint16_t count = 0;
    EXPECT_EQ(key_sm2_encrypt(0, text.c_str(),
                              static_cast<uint32_t>(text.size()), out, &count),
              kOk);
    std::string hex(2 * count + 1, '\0');
    protocol::HexEncode(out, count, hex.data());
    hex.pop_back();
    protocol::ToUpperAscii(hex.data());
    return hex;
  }

  uint32_t Decrypt(const std::string& hex, std::string& plain) {
    uint8_t out[kKeyCipherAreaSize] = {};
    uint16_t count = 0;
    const uint32_t r = key_sm2_decrypt(
        0, hex.c_str(), static_cast<uint32_t>(hex.size()), out, &count);
    plain.assign(reinterpret_cast<char*>(out), count);
    return r;
  }

  uint8_t private_key_[kKeySm2PrivateKeySize] = {};
  uint8_t public_key_[kKeySm2PublicKeySize] = {};
};

TEST_F(Sm2OpsTest, CreatedPairIsStoredAndItsPublicKeyDerives) {
  const KeyState state = Load("k");
  ASSERT_TRUE(state.sm2_private && state.sm2_public);
  EXPECT_EQ(std::memcmp(state.sm2_private->data(), private_key_, 32), 0);
  EXPECT_EQ(std::memcmp(state.sm2_public->data(), public_key_, 64), 0);
  uint8_t derived[kKeySm2PublicKeySize] = {};
  ASSERT_EQ(key_sm2_calc_public_key(0, private_key_, derived), kOk);
  EXPECT_EQ(std::memcmp(derived, public_key_, 64), 0);
}

TEST_F(Sm2OpsTest, SignThenVerifyWithUserIds) {
  const std::string data = "message to sign";
  const uint32_t data_length = static_cast<uint32_t>(data.size());
  for (const std::string id : {"", "1234567812345678", "alice@example"}) {
    SCOPED_TRACE("user ID '" + id + "'");
    const uint32_t id_length = static_cast<uint32_t>(id.size());
    uint8_t r[32], s[32];
    ASSERT_EQ(
        key_sm2_sign(0, id.c_str(), id_length, data.c_str(), data_length, r, s),
        kOk);
    EXPECT_EQ(key_sm2_verify(0, id.c_str(), id_length, data.c_str(),
                             data_length, r, s),
              kOk);
    EXPECT_EQ(key_sm2_verify(0, "other", 5, data.c_str(), data_length, r, s),
              kErrSignatureInvalid);
    EXPECT_EQ(key_sm2_verify(0, id.c_str(), id_length, "message to sigN",
                             data_length, r, s),
              kErrSignatureInvalid);
    s[5] ^= 1;
    EXPECT_EQ(key_sm2_verify(0, id.c_str(), id_length, data.c_str(),
                             data_length, r, s),
              kErrSignatureInvalid);
  }
  // The empty ID stands for the standard default ID.
  uint8_t r[32], s[32];
  ASSERT_EQ(key_sm2_sign(0, "", 0, data.c_str(), data_length, r, s), kOk);
  EXPECT_EQ(key_sm2_verify(0, "1234567812345678", 16, data.c_str(), data_length,
                           r, s),
            kOk);
}

TEST_F(Sm2OpsTest, EncryptThenDecryptThroughTheHexTextInEitherCase) {
  const std::string hex = EncryptToHex("secret text");
  std::string plain;
  ASSERT_EQ(Decrypt(hex, plain), kOk);
  EXPECT_EQ(plain, "secret text");
  std::string lower = hex;
  std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
  ASSERT_EQ(Decrypt(lower, plain), kOk);
  EXPECT_EQ(plain, "secret text");
}

TEST_F(Sm2OpsTest, RefusesWhatCannotBeDecryptedOrDoesNotFit) {
  const std::string hex = EncryptToHex("secret text");
  std::string tampered = hex;
  tampered[tampered.size() - 2] =
      tampered[tampered.size() - 2] == 'A' ? 'B' : 'A';
  std::string plain;
  const struct {
    const char* what;
    std::string text;
    uint32_t expected;
  } cases[] = {
      {"tampered", tampered, kErrDecryptFailed},
      {"odd length", hex.substr(1), kErrBadCiphertextText},
      {"not hex", "ZZ" + hex.substr(2), kErrBadCiphertextText},
      {"empty", "", kErrBadCiphertextText},
      {"cut short", hex.substr(0, hex.size() - 2), kErrDecryptFailed},
      {"over the area", std::string(2 * 4096, 'A'), kErrLengthTooLarge},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Decrypt(c.text, plain), c.expected) << c.what;
  }
  // A length past the text's terminator is refused, not read.
  uint8_t out[kKeyCipherAreaSize];
  uint16_t count = 0;
  EXPECT_EQ(key_sm2_decrypt(0, hex.c_str(),
                            static_cast<uint32_t>(hex.size() + 2), out, &count),
            kErrBadCiphertextText);

  const std::string big(kKeyCipherAreaSize, 'x');
  EXPECT_EQ(key_sm2_encrypt(0, big.c_str(), kKeyCipherAreaSize, out, &count),
            kErrOutputTooLarge);
  EXPECT_EQ(
      key_sm2_encrypt(0, big.c_str(), kKeyCipherAreaSize + 1, out, &count),
      kErrLengthTooLarge);
  EXPECT_EQ(key_sm2_encrypt(0, "", 0, out, &count), kErrEmptyInput);
  EXPECT_EQ(key_sm2_encrypt(0, "m", 3, out, &count), kErrLengthBeyondText);
  uint8_t r[32], s[32];
  EXPECT_EQ(key_sm2_sign(0, "", 2, "m", 1, r, s), kErrLengthBeyondText);
  EXPECT_EQ(key_sm2_sign(0, "", 0, "m", 3, r, s), kErrLengthBeyondText);
  // The longest plaintext: its ciphertext fits, and decrypts.
  const std::string fits(kMaxSm2PlaintextLength, 'y');
  const std::string hex_of_fits = EncryptToHex(fits);
  EXPECT_LE(hex_of_fits.size(), 2u * 4095);
  ASSERT_EQ(Decrypt(hex_of_fits, plain), kOk);
  EXPECT_EQ(plain, fits);
  const std::string one_more(kMaxSm2PlaintextLength + 1, 'y');
  EXPECT_EQ(
      key_sm2_encrypt(0, one_more.c_str(),
                      static_cast<uint32_t>(one_more.size()), out, &count),
      kErrOutputTooLarge);
}

TEST_F(Sm2OpsTest, SetKeysAreValidated) {
  uint8_t zeros[kKeySm2PublicKeySize] = {};
  uint8_t ones[kKeySm2PrivateKeySize];
  std::memset(ones, 0xFF, sizeof ones);  // above the curve's order
  EXPECT_EQ(key_sm2_set_private_key(0, zeros), kErrBadSm2PrivateKey);
  EXPECT_EQ(key_sm2_set_private_key(0, ones), kErrBadSm2PrivateKey);
  EXPECT_EQ(key_sm2_calc_public_key(0, zeros, zeros), kErrBadSm2PrivateKey);
  EXPECT_EQ(key_sm2_set_public_key(0, zeros), kErrBadSm2PublicKey);

  // A private key set alone brings its public key along.
  uint8_t d[kKeySm2PrivateKeySize] = {};
  d[31] = 7;
  ASSERT_EQ(key_sm2_set_private_key(0, d), kOk);
  uint8_t q[kKeySm2PublicKeySize];
  ASSERT_EQ(key_sm2_calc_public_key(0, d, q), kOk);
  EXPECT_EQ(std::memcmp(Load("k").sm2_public->data(), q, 64), 0);
  uint8_t r[32], s[32];
  ASSERT_EQ(key_sm2_sign(0, "", 0, "m", 1, r, s), kOk);
  EXPECT_EQ(key_sm2_verify(0, "", 0, "m", 1, r, s), kOk);

  // A foreign public key: verification now checks against it.
  ASSERT_EQ(key_sm2_set_public_key(0, public_key_), kOk);
  EXPECT_EQ(key_sm2_verify(0, "", 0, "m", 1, r, s), kErrSignatureInvalid);
}

TEST_F(Sm2OpsTest, WithoutAPairTheOperationsSaySo) {
  AddKey("z-fresh");
  ASSERT_EQ(key_admin_login(1, kAdminPassword), kOk);
  uint8_t r[32] = {}, s[32] = {}, out[kKeyCipherAreaSize];
  uint16_t count = 0;
  EXPECT_EQ(key_sm2_sign(1, "", 0, "m", 1, r, s), kErrKeyNotSet);
  EXPECT_EQ(key_sm2_verify(1, "", 0, "m", 1, r, s), kErrKeyNotSet);
  EXPECT_EQ(key_sm2_encrypt(1, "m", 1, out, &count), kErrKeyNotSet);
  EXPECT_EQ(key_sm2_decrypt(1, "00", 2, out, &count), kErrKeyNotSet);
}

}  // namespace
}  // namespace softkey::testing
