// Logins, retry counters, and the access table.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <set>

#include "protocol/key_library.h"
#include "softkey/access_table.h"
#include "softkey/errors.h"
#include "softkey/key_store.h"
#include "tests/softkey/softkey_fixture.h"

namespace softkey::testing {
namespace {

class LoginTest : public SoftkeyTest {
 protected:
  void SetUp() override {
    SoftkeyTest::SetUp();
    AddKey("k");
  }
  std::pair<int, int> UserAttempts() {
    uint8_t current = 0, maximum = 0;
    EXPECT_EQ(key_get_user_attempts(0, &current, &maximum), kOk);
    return {current, maximum};
  }
  uint32_t ReadData() {
    char out[kKeyDataAreaSize];
    return key_read_data(0, 0, 4, out);
  }
};

TEST_F(LoginTest, RightPasswordLogsInAndLogoffEndsIt) {
  EXPECT_EQ(ReadData(), kErrUserLoginRequired);
  EXPECT_EQ(key_user_login(0, kUserPassword), kOk);
  EXPECT_EQ(ReadData(), kOk);
  EXPECT_EQ(key_logoff(0), kOk);
  EXPECT_EQ(ReadData(), kErrUserLoginRequired);
  // The administrator may do what the user may.
  EXPECT_EQ(key_admin_login(0, kAdminPassword), kOk);
  EXPECT_EQ(ReadData(), kOk);
}

TEST_F(LoginTest, WrongPasswordsCountDownLockAtZeroAndARightOneRestores) {
  EXPECT_EQ(key_user_login(0, "wrong"), kErrWrongPassword);
  EXPECT_EQ(UserAttempts(), std::make_pair(2, 3));
  EXPECT_EQ(key_user_login(0, kUserPassword), kOk);
  EXPECT_EQ(UserAttempts(), std::make_pair(3, 3));

  // A failed attempt also ends the login of that password.
  EXPECT_EQ(key_user_login(0, ""), kErrWrongPassword);
  EXPECT_EQ(ReadData(), kErrUserLoginRequired);
  EXPECT_EQ(key_user_login(0, "wrong"), kErrWrongPassword);
  EXPECT_EQ(key_user_login(0, "wrong"), kErrWrongPassword);
  EXPECT_EQ(UserAttempts(), std::make_pair(0, 3));
  EXPECT_EQ(key_user_login(0, kUserPassword), kErrPasswordLocked);
  EXPECT_EQ(UserAttempts(), std::make_pair(0, 3));
  EXPECT_EQ(Load("k").user.current_attempts, 0);  // stored, not just held

  // The locked user password leaves the administrator's alone.
  EXPECT_EQ(key_admin_login(0, kAdminPassword), kOk);
  EXPECT_EQ(key_set_user_attempts(0, 5), kOk);
  EXPECT_EQ(UserAttempts(), std::make_pair(5, 5));
  EXPECT_EQ(key_user_login(0, kUserPassword), kOk);
}

TEST_F(LoginTest, AnAttemptWhoseCountDownCannotBeStoredIsNotChecked) {
  // A directory where the replacement is written makes every save fail.
  const std::string aside = KeysDirectory() + "/.k.key.tmp";
  ASSERT_EQ(mkdir(aside.c_str(), 0700), 0);
  // Right or wrong, the same answer and no login: no password can be tried
  // without its attempt being counted.
  EXPECT_EQ(key_user_login(0, "wrong"), kErrImageWrite);
  EXPECT_EQ(key_user_login(0, kUserPassword), kErrImageWrite);
  EXPECT_EQ(key_admin_login(0, kAdminPassword), kErrImageWrite);
  EXPECT_EQ(ReadData(), kErrUserLoginRequired);
  EXPECT_EQ(UserAttempts(), std::make_pair(3, 3));
  ASSERT_EQ(rmdir(aside.c_str()), 0);
  EXPECT_EQ(key_user_login(0, kUserPassword), kOk);
  EXPECT_EQ(ReadData(), kOk);
  EXPECT_EQ(Load("k").user.current_attempts, 3);
}

TEST_F(LoginTest, ResetSetsBothPasswordsAndRestoresTheCounters) {
  EXPECT_EQ(key_user_login(0, "wrong"), kErrWrongPassword);
  EXPECT_EQ(key_reset_password(0, "new-user", "new-admin"),
            kErrAdminLoginRequired);
  ASSERT_EQ(key_admin_login(0, kAdminPassword), kOk);
  EXPECT_EQ(key_reset_password(0, "", "new-admin"), kErrBadPasswordText);
  EXPECT_EQ(key_reset_password(0, "new-user", std::string(65, 'a').c_str()),
            kErrBadPasswordText);
  EXPECT_EQ(key_reset_password(0, "new-user", "new-admin"), kOk);
  EXPECT_EQ(UserAttempts(), std::make_pair(3, 3));
  EXPECT_EQ(key_user_login(0, kUserPassword), kErrWrongPassword);
  EXPECT_EQ(key_user_login(0, "new-user"), kOk);
  EXPECT_EQ(key_admin_login(0, "new-admin"), kOk);
}

TEST_F(LoginTest, AttemptMaximumsOutsideOneTo255AreRefused) {
  ASSERT_EQ(key_admin_login(0, kAdminPassword), kOk);
  for (int32_t count : {0, -1, 256}) {
    EXPECT_EQ(key_set_user_attempts(0, count), kErrBadAttemptCount) << count;
    EXPECT_EQ(key_set_admin_attempts(0, count), kErrBadAttemptCount) << count;
  }
  EXPECT_EQ(key_set_admin_attempts(0, 255), kOk);
  uint8_t current = 0, maximum = 0;
  EXPECT_EQ(key_get_admin_attempts(0, &current, &maximum), kOk);
  EXPECT_EQ(current, 255);
  EXPECT_EQ(maximum, 255);
}

TEST_F(LoginTest, PullingTheKeyOrUninitialisingEndsTheLogin) {
  ASSERT_EQ(key_admin_login(0, kAdminPassword), kOk);
  Pull("k");
  EXPECT_EQ(ReadData(), kErrNoSuchKey);
  Plug("k");  // no call in between: the new plugging is noticed all the same
  EXPECT_EQ(ReadData(), kErrUserLoginRequired);

  ASSERT_EQ(key_user_login(0, kUserPassword), kOk);
  EXPECT_EQ(key_uninitialize(), kOk);
  EXPECT_EQ(ReadData(), kErrUserLoginRequired);
}

TEST_F(LoginTest, LoginsBelongToOneKey) {
  AddKey("l");
  ASSERT_EQ(key_user_login(0, kUserPassword), kOk);
  char out[kKeyDataAreaSize];
  EXPECT_EQ(key_read_data(0, 0, 1, out), kOk);
  EXPECT_EQ(key_read_data(1, 0, 1, out), kErrUserLoginRequired);
}

// Calls of every keyed operation with arguments that pass every other
// check of a factory-new key, so that only the login can refuse them.
struct Areas {
  char text[kKeyCipherAreaSize] = {};
  uint8_t bytes[kKeyCipherAreaSize] = {};
  char16_t name[kKeyProductNameUnits] = u"name";
  uint8_t clock[kKeyClockAreaSize] = {24, 1, 2, 3, 4, 5};
  uint32_t u[4] = {};
  int32_t i[2] = {};
  uint8_t b[2] = {};
  uint16_t w = 0;
};

using Call = std::function<uint32_t(Areas&)>;

const std::map<std::string, Call>& Calls() {
  static const std::map<std::string, Call> calls = {
      {"key_read_autorun",
       [](Areas& a) { return key_read_autorun(0, &a.i[0], a.text); }},
      {"key_get_hid", [](Areas& a) { return key_get_hid(0, &a.u[0]); }},
      {"key_get_type", [](Areas& a) { return key_get_type(0, &a.u[0]); }},
      {"key_get_level", [](Areas& a) { return key_get_level(0, &a.b[0]); }},
      {"key_get_firmware_version",
       [](Areas& a) { return key_get_firmware_version(0, a.text); }},
      {"key_set_product_name",
       [](Areas& a) { return key_set_product_name(0, a.name); }},
      {"key_get_product_name",
       [](Areas& a) { return key_get_product_name(0, a.text); }},
      {"key_user_login",
       [](Areas&) { return key_user_login(0, kUserPassword); }},
      {"key_admin_login",
       [](Areas&) { return key_admin_login(0, kAdminPassword); }},
      {"key_logoff", [](Areas&) { return key_logoff(0); }},
      {"key_set_user_attempts",
       [](Areas&) { return key_set_user_attempts(0, 3); }},
      {"key_set_admin_attempts",
       [](Areas&) { return key_set_admin_attempts(0, 3); }},
      {"key_get_user_attempts",
       [](Areas& a) { return key_get_user_attempts(0, &a.b[0], &a.b[1]); }},
      {"key_get_admin_attempts",
       [](Areas& a) { return key_get_admin_attempts(0, &a.b[0], &a.b[1]); }},
      {"key_reset_password",
       [](Areas&) {
         return key_reset_password(0, kUserPassword, kAdminPassword);
       }},
      {"key_set_led", [](Areas&) { return key_set_led(0, 1); }},
      {"key_set_soft_id", [](Areas&) { return key_set_soft_id(0, "id"); }},
      {"key_get_soft_id", [](Areas& a) { return key_get_soft_id(0, a.text); }},
      {"key_md5", [](Areas& a) { return key_md5(0, 3, "abc", a.bytes); }},
      {"key_set_md5_key", [](Areas&) { return key_set_md5_key(0, "k"); }},
      {"key_hmac_md5",
       [](Areas& a) { return key_hmac_md5(0, 3, "abc", a.bytes); }},
      {"key_sha1", [](Areas& a) { return key_sha1(0, 3, "abc", a.bytes); }},
      {"key_set_sha1_key", [](Areas&) { return key_set_sha1_key(0, "k"); }},
      {"key_hmac_sha1",
       [](Areas& a) { return key_hmac_sha1(0, 3, "abc", a.bytes); }},
      {"key_read_data",
       [](Areas& a) { return key_read_data(0, 0, 4, a.text); }},
      {"key_write_data",
       [](Areas&) { return key_write_data(0, 0, 4, "data"); }},
      {"key_random",
       [](Areas& a) {
         return key_random(0, &a.u[0], &a.u[1], &a.u[2], &a.u[3]);
       }},
      {"key_set_module", [](Areas&) { return key_set_module(0, 1, 5, 1); }},
      {"key_get_module",
       [](Areas& a) { return key_get_module(0, 1, &a.i[0]); }},
      {"key_decrease_module", [](Areas&) { return key_decrease_module(0, 1); }},
      {"key_check_module",
       [](Areas& a) { return key_check_module(0, 1, &a.i[0], &a.i[1]); }},
      {"key_set_autorun_url",
       [](Areas&) { return key_set_autorun_url(0, "http://x"); }},
      {"key_get_autorun_url",
       [](Areas& a) { return key_get_autorun_url(0, a.text); }},
      {"key_set_max_clients", [](Areas&) { return key_set_max_clients(0, 4); }},
      {"key_get_max_clients",
       [](Areas& a) { return key_get_max_clients(0, &a.u[0]); }},
      {"key_get_time", [](Areas& a) { return key_get_time(0, a.clock); }},
      {"key_get_valid_time",
       [](Areas& a) { return key_get_valid_time(0, a.clock); }},
      {"key_set_valid_time",
       [](Areas&) {
         const uint8_t record[6] = {30, 1, 1, 0, 0, 0};
         return key_set_valid_time(0, record);
       }},
      {"key_check_valid_time",
       [](Areas& a) { return key_check_valid_time(0, &a.i[0]); }},
      {"key_3des_set_key",
       [](Areas&) {
         return key_3des_set_key(0, "00112233445566778899AABBCCDDEEFF", 1);
       }},
      {"key_3des_encrypt",
       [](Areas& a) { return key_3des_encrypt(0, 0, "", a.bytes); }},
      {"key_3des_decrypt",
       [](Areas& a) { return key_3des_decrypt(0, 0, a.bytes, a.bytes); }},
      {"key_des_set_key",
       [](Areas&) { return key_des_set_key(0, "0011223344556677"); }},
      {"key_des_encrypt",
       [](Areas& a) { return key_des_encrypt(0, 0, "", a.bytes, &a.w); }},
      {"key_des_decrypt",
       [](Areas& a) { return key_des_decrypt(0, 0, a.bytes, a.bytes, &a.w); }},
      {"key_sm4_set_key",
       [](Areas&) {
         return key_sm4_set_key(0, "00112233445566778899AABBCCDDEEFF");
       }},
      {"key_sm4_encrypt",
       [](Areas& a) { return key_sm4_encrypt(0, 0, "", a.bytes, &a.w); }},
      {"key_sm4_decrypt",
       [](Areas& a) { return key_sm4_decrypt(0, 0, a.bytes, a.bytes, &a.w); }},
      {"key_sm3", [](Areas& a) { return key_sm3(0, 3, "abc", a.bytes); }},
      {"key_sm2_create_key",
       [](Areas& a) { return key_sm2_create_key(0, a.bytes, a.bytes + 64); }},
      {"key_sm2_calc_public_key",
       [](Areas& a) {
         a.bytes[31] = 1;
         return key_sm2_calc_public_key(0, a.bytes, a.bytes + 64);
       }},
      {"key_sm2_set_private_key",
       [](Areas& a) {
         a.bytes[31] = 1;
         return key_sm2_set_private_key(0, a.bytes);
       }},
      {"key_sm2_set_public_key",
       [](Areas& a) {
         a.bytes[31] = 1;
         if (uint32_t r = key_sm2_calc_public_key(0, a.bytes, a.bytes + 64)) {
           return r;
         }
         return key_sm2_set_public_key(0, a.bytes + 64);
       }},
      {"key_sm2_sign",
       [](Areas& a) {
         return key_sm2_sign(0, "", 0, "m", 1, a.bytes, a.bytes + 32);
       }},
      {"key_sm2_verify",
       [](Areas& a) {
         return key_sm2_verify(0, "", 0, "m", 1, a.bytes, a.bytes + 32);
       }},
      {"key_sm2_encrypt",
       [](Areas& a) { return key_sm2_encrypt(0, "m", 1, a.bytes, &a.w); }},
      {"key_sm2_decrypt",
       [](Areas& a) { return key_sm2_decrypt(0, "00", 2, a.bytes, &a.w); }},
  };
  return calls;
}

bool IsLoginRefusal(uint32_t result) {
  return result == kErrUserLoginRequired || result == kErrAdminLoginRequired;
}

TEST_F(LoginTest, EveryOperationAsksForTheLoginOfTheAccessTable) {
  std::set<std::string> table_names;
  for (const OperationAccess& row : kAccessTable) {
    table_names.insert(std::string(row.operation));
  }
  std::set<std::string> call_names;
  for (const auto& [name, call] : Calls()) call_names.insert(name);
  ASSERT_EQ(table_names, call_names);

  enum class Login { kNone, kUser, kAdmin };
  for (Login login : {Login::kNone, Login::kUser, Login::kAdmin}) {
    for (const OperationAccess& row : kAccessTable) {
      SCOPED_TRACE(std::string(row.operation) + " with login " +
                   std::to_string(static_cast<int>(login)));
      ASSERT_EQ(key_logoff(0), kOk);
      if (login == Login::kUser) {
        ASSERT_EQ(key_user_login(0, kUserPassword), kOk);
      }
      if (login == Login::kAdmin) {
        ASSERT_EQ(key_admin_login(0, kAdminPassword), kOk);
      }
      Areas areas;
      const uint32_t result = Calls().at(std::string(row.operation))(areas);
      uint32_t expected = kOk;
      if (row.access == Access::kAdmin && login != Login::kAdmin) {
        expected = kErrAdminLoginRequired;
      }
      if (row.access == Access::kUser && login == Login::kNone) {
        expected = kErrUserLoginRequired;
      }
      if (expected != kOk) {
        EXPECT_EQ(result, expected);
      } else {
        EXPECT_FALSE(IsLoginRefusal(result)) << std::hex << result;
      }
    }
  }
}

}  // namespace
}  // namespace softkey::testing
