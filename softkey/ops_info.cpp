// Finding keys, key information, logins and passwords.
#include <cstring>
#include <string>

#include "platform/codepage.h"
#include "protocol/key_library.h"
#include "softkey/op_support.h"
#include "softkey/operations.h"

using namespace softkey;

namespace {

// Copies a stored text and its terminator into a caller's area; the key's
// limits make every stored text fit.
void CopyText(const std::string& text, char* area, size_t area_size) {
  const size_t n = text.size() < area_size ? text.size() : area_size - 1;
  std::memcpy(area, text.data(), n);
  area[n] = '\0';
}

// Every high surrogate followed by a low one, and no low one alone; the
// code page conversion would put U+FFFD in place of a stray one.
bool IsWellFormedUtf16(const char16_t* text, size_t units) {
  for (size_t i = 0; i < units; ++i) {
    const bool high = text[i] >= 0xD800 && text[i] <= 0xDBFF;
    const bool low = text[i] >= 0xDC00 && text[i] <= 0xDFFF;
    if (low) return false;
    if (high) {
      if (i + 1 == units || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) {
        return false;
      }
      ++i;
    }
  }
  return true;
}

uint32_t Login(int32_t index, Access access, const char* password,
               PasswordRecord KeyState::*record, bool Session::*role) {
  if (password == nullptr) return kErrNullArgument;
  // Counted down and stored before the password is checked: an attempt
  // whose count-down cannot be stored is never checked, so a key whose
  // image cannot be written cannot be tried without end.
  return WithKeyAttempt(
      index, access,
      [&](KeyState& state, Session& session) -> uint32_t {
        PasswordRecord& stored = state.*record;
        session.*role = false;
        if (stored.current_attempts == 0) return kErrPasswordLocked;
        --stored.current_attempts;
        return kOk;
      },
      [&](KeyState& state, Session& session) -> uint32_t {
        PasswordRecord& stored = state.*record;
        if (!crypto::CheckPassword(password, stored.hash)) {
          return kErrWrongPassword;
        }
        stored.current_attempts = stored.maximum_attempts;
        session.*role = true;
        return kOk;
      });
}

uint32_t SetAttempts(int32_t index, Access access, int32_t count,
                     PasswordRecord KeyState::*record) {
  return WithKey(index, access, [&](KeyState& state, Session&) -> uint32_t {
    if (count < 1 || count > 255) return kErrBadAttemptCount;
    PasswordRecord& stored = state.*record;
    stored.maximum_attempts = stored.current_attempts =
        static_cast<uint8_t>(count);
    return kOk;
  });
}

uint32_t GetAttempts(int32_t index, Access access, uint8_t* current,
                     uint8_t* maximum, PasswordRecord KeyState::*record) {
  if (current == nullptr || maximum == nullptr) return kErrNullArgument;
  return WithKey(index, access, [&](KeyState& state, Session&) -> uint32_t {
    *current = (state.*record).current_attempts;
    *maximum = (state.*record).maximum_attempts;
    return kOk;
  });
}

// A new password under the old hash's iteration count.
uint32_t Rehash(const char* password, PasswordRecord& record) {
  const std::optional<size_t> length =
      BoundedLength(password, kMaxPasswordLength);
  if (!length || *length == 0) return kErrBadPasswordText;
  crypto::PasswordHash hash;
  if (!crypto::HashPassword(password, record.hash.iterations, hash)) {
    return kErrCryptoFailure;
  }
  record.hash = hash;
  record.current_attempts = record.maximum_attempts;
  return kOk;
}

}  // namespace

namespace softkey::ops {

uint32_t key_find(int32_t* count) {
  if (count == nullptr) return kErrNullArgument;
  return CountKeys(*count);
}

uint32_t key_uninitialize(void) {
  EndAllLogins();
  return kOk;
}

uint32_t key_get_hid(int32_t index, uint32_t* hid) {
  if (hid == nullptr) return kErrNullArgument;
  return WithKey(index, SOFTKEY_ACCESS(key_get_hid),
                 [&](KeyState& state, Session&) -> uint32_t {
                   *hid = state.hid;
                   return kOk;
                 });
}

uint32_t key_get_type(int32_t index, uint32_t* type) {
  if (type == nullptr) return kErrNullArgument;
  return WithKey(index, SOFTKEY_ACCESS(key_get_type),
                 [&](KeyState& state, Session&) -> uint32_t {
                   *type = state.type;
                   return kOk;
                 });
}

uint32_t key_get_level(int32_t index, uint8_t* level) {
  if (level == nullptr) return kErrNullArgument;
  return WithKey(index, SOFTKEY_ACCESS(key_get_level),
                 [&](KeyState& state, Session&) -> uint32_t {
                   *level = state.level;
                   return kOk;
                 });
}

uint32_t key_get_firmware_version(int32_t index, char* text) {
  if (text == nullptr) return kErrNullArgument;
  return WithKey(index, SOFTKEY_ACCESS(key_get_firmware_version),
                 [&](KeyState& state, Session&) -> uint32_t {
                   CopyText(state.firmware_version, text, kKeyFirmwareTextSize);
                   return kOk;
                 });
}

uint32_t key_set_product_name(int32_t index, const char16_t* name) {
  if (name == nullptr) return kErrNullArgument;
  return WithKey(index, SOFTKEY_ACCESS(key_set_product_name),
                 [&](KeyState& state, Session&) -> uint32_t {
                   // The caller's area holds 33 units with the terminator.
                   size_t units = 0;
                   while (units < kKeyProductNameUnits && name[units] != 0)
                     ++units;
                   if (units == kKeyProductNameUnits) return kErrTextTooLong;
                   if (!IsWellFormedUtf16(name, units)) return kErrBadText;
                   std::string utf8;
                   if (units > 0) {
                     char converted[4 * kKeyProductNameUnits];
                     const int bytes = platform::WideCharToMultiByte(
                         platform::CP_UTF8, 0, name, static_cast<int>(units),
                         converted, sizeof converted, nullptr, nullptr);
                     if (bytes <= 0) return kErrBadText;
                     utf8.assign(converted, static_cast<size_t>(bytes));
                   }
                   if (utf8.size() > kMaxProductNameLength)
                     return kErrTextTooLong;
                   state.product_name = utf8;
                   return kOk;
                 });
}

uint32_t key_get_product_name(int32_t index, char* text) {
  if (text == nullptr) return kErrNullArgument;
  return WithKey(index, SOFTKEY_ACCESS(key_get_product_name),
                 [&](KeyState& state, Session&) -> uint32_t {
                   CopyText(state.product_name, text, kKeyProductNameTextSize);
                   return kOk;
                 });
}

uint32_t key_user_login(int32_t index, const char* password) {
  return Login(index, SOFTKEY_ACCESS(key_user_login), password, &KeyState::user,
               &Session::user);
}

uint32_t key_admin_login(int32_t index, const char* password) {
  return Login(index, SOFTKEY_ACCESS(key_admin_login), password,
               &KeyState::admin, &Session::admin);
}

uint32_t key_logoff(int32_t index) {
  return WithKey(index, SOFTKEY_ACCESS(key_logoff),
                 [](KeyState&, Session& session) -> uint32_t {
                   session.user = session.admin = false;
                   return kOk;
                 });
}

uint32_t key_set_user_attempts(int32_t index, int32_t count) {
  return SetAttempts(index, SOFTKEY_ACCESS(key_set_user_attempts), count,
                     &KeyState::user);
}

uint32_t key_set_admin_attempts(int32_t index, int32_t count) {
  return SetAttempts(index, SOFTKEY_ACCESS(key_set_admin_attempts), count,
                     &KeyState::admin);
}

uint32_t key_get_user_attempts(int32_t index, uint8_t* current,
                               uint8_t* maximum) {
  return GetAttempts(index, SOFTKEY_ACCESS(key_get_user_attempts), current,
                     maximum, &KeyState::user);
}

uint32_t key_get_admin_attempts(int32_t index, uint8_t* current,
                                uint8_t* maximum) {
  return GetAttempts(index, SOFTKEY_ACCESS(key_get_admin_attempts), current,
                     maximum, &KeyState::admin);
}

uint32_t key_reset_password(int32_t index, const char* user_password,
                            const char* admin_password) {
  if (user_password == nullptr || admin_password == nullptr) {
    return kErrNullArgument;
  }
  return WithKey(index, SOFTKEY_ACCESS(key_reset_password),
                 [&](KeyState& state, Session&) -> uint32_t {
                   PasswordRecord user = state.user;
                   PasswordRecord admin = state.admin;
                   if (const uint32_t r = Rehash(user_password, user)) return r;
                   if (const uint32_t r = Rehash(admin_password, admin)) {
                     return r;
                   }
                   state.user = user;
                   state.admin = admin;
                   return kOk;
                 });
}

uint32_t key_set_led(int32_t index, int32_t led) {
  return WithKey(index, SOFTKEY_ACCESS(key_set_led),
                 [&](KeyState& state, Session&) -> uint32_t {
                   if (led < kLedOff || led > kLedBlink) return kErrBadLed;
                   state.led = led;
                   return kOk;
                 });
}

uint32_t key_set_soft_id(int32_t index, const char* soft_id) {
  if (soft_id == nullptr) return kErrNullArgument;
  return WithKey(index, SOFTKEY_ACCESS(key_set_soft_id),
                 [&](KeyState& state, Session&) -> uint32_t {
                   const std::optional<size_t> length =
                       BoundedLength(soft_id, kMaxSoftIdLength);
                   if (!length) return kErrTextTooLong;
                   state.soft_id.assign(soft_id, *length);
                   return kOk;
                 });
}

uint32_t key_get_soft_id(int32_t index, char* text) {
  if (text == nullptr) return kErrNullArgument;
  return WithKey(index, SOFTKEY_ACCESS(key_get_soft_id),
                 [&](KeyState& state, Session&) -> uint32_t {
                   CopyText(state.soft_id, text, kKeySoftIdTextSize);
                   return kOk;
                 });
}

}  // namespace softkey::ops
