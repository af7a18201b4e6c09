// Password hashes: the derivation is PBKDF2-HMAC-SHA256, and checking is
// exact.
#include <gtest/gtest.h>

#include <algorithm>

#include "softkey/crypto/crypto.h"
#include "tests/softkey_crypto/hex.h"

namespace softkey::crypto {
namespace {

using test_support::FromHex;

TEST(Password, StoredHashFromOpensslKdfChecks) {
  // openssl kdf -keylen 32 -kdfopt digest:SHA256 -kdfopt pass:1234
  //   -kdfopt hexsalt:000102030405060708090a0b0c0d0e0f -kdfopt iter:1000 PBKDF2
  PasswordHash stored;
  const Bytes salt = FromHex("000102030405060708090a0b0c0d0e0f");
  const Bytes hash = FromHex(
      "2240ea2a22754a3c4610356ef8e4d7acf25af2ac3d2d11866de97a8b7812c52c");
  std::copy(salt.begin(), salt.end(), stored.salt.begin());
  std::copy(hash.begin(), hash.end(), stored.hash.begin());
  stored.iterations = 1000;
  EXPECT_TRUE(CheckPassword("1234", stored));
  EXPECT_FALSE(CheckPassword("1235", stored));
  PasswordHash other_count = stored;
  other_count.iterations = 999;
  EXPECT_FALSE(CheckPassword("1234", other_count));
  PasswordHash no_count = stored;
  no_count.iterations = 0;
  EXPECT_FALSE(CheckPassword("1234", no_count));
}

TEST(Password, RightAndWrongPasswords) {
  PasswordHash stored;
  ASSERT_TRUE(HashPassword("correct horse", 100, stored));
  EXPECT_EQ(stored.iterations, 100u);
  EXPECT_TRUE(CheckPassword("correct horse", stored));
  for (const char* wrong :
       {"correct hors", "correct horse ", "Correct horse", ""}) {
    EXPECT_FALSE(CheckPassword(wrong, stored)) << wrong;
  }
  PasswordHash tampered = stored;
  tampered.hash[31] ^= 1;
  EXPECT_FALSE(CheckPassword("correct horse", tampered));
}

TEST(Password, SamePasswordGetsFreshSaltsAndHashes) {
  PasswordHash first, second;
  ASSERT_TRUE(HashPassword("1234", 10, first));
  ASSERT_TRUE(HashPassword("1234", 10, second));
  EXPECT_NE(first.salt, second.salt);
  EXPECT_NE(first.hash, second.hash);
  EXPECT_TRUE(CheckPassword("1234", first));
  EXPECT_TRUE(CheckPassword("1234", second));
}

TEST(Password, EmptyPasswordHashesAndZeroIterationsAreRefused) {
  PasswordHash stored;
  ASSERT_TRUE(HashPassword("", 10, stored));
  EXPECT_TRUE(CheckPassword("", stored));
  EXPECT_FALSE(CheckPassword("x", stored));
  EXPECT_FALSE(HashPassword("1234", 0, stored));
}

}  // namespace
}  // namespace softkey::crypto
