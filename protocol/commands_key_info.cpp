// Key information, login and password commands.
#include "protocol/commands.h"
#include "protocol/commands_steps.h"
#include "protocol/key_library.h"

namespace protocol::commands {
namespace {

constexpr size_t kProductNameMaxBytes = 16;

using TextAreaOp = uint32_t (*)(int32_t index, char* text);
using AttemptsOp = uint32_t (*)(int32_t index, uint8_t* current,
                                uint8_t* maximum);

// Reads an N-byte text area; `member` only on success.
template <size_t N>
bool GetText(Members& in, Reply& out, TextAreaOp op, const char* member) {
  const int32_t index = in.Int("Index");
  if (!in.ok()) return false;
  std::array<char, N> text{};
  if (out.SetResult(op(index, text.data()))) out.Set(member, TextOf(text));
  return true;
}

bool GetAttempts(Members& in, Reply& out, AttemptsOp op) {
  const int32_t index = in.Int("Index");
  if (!in.ok()) return false;
  uint8_t current = 0;
  uint8_t maximum = 0;
  if (out.SetResult(op(index, &current, &maximum))) {
    out.Set("CurrentAttempt", current);
    out.Set("MaxAttempt", maximum);
  }
  return true;
}

}  // namespace

bool GetHid(Members& in, Reply& out) {
  const int32_t index = in.Int("Index");
  if (!in.ok()) return false;
  uint32_t hid = 0;
  out.SetResult(key_get_hid(index, &hid));
  out.Set("HID", static_cast<int32_t>(hid));  // in every reply
  return true;
}

bool GetType(Members& in, Reply& out) {
  const int32_t index = in.Int("Index");
  if (!in.ok()) return false;
  uint32_t type = 0;
  out.SetResult(key_get_type(index, &type));
  out.Set("DoRelType", static_cast<int32_t>(type));  // in every reply
  return true;
}

bool GetLevel(Members& in, Reply& out) {
  const int32_t index = in.Int("Index");
  if (!in.ok()) return false;
  uint8_t level = 0;
  if (out.SetResult(key_get_level(index, &level))) out.Set("DoRelLevel", level);
  return true;
}

bool GetFirmVersion(Members& in, Reply& out) {
  return GetText<kKeyFirmwareTextSize>(in, out, key_get_firmware_version,
                                       "FirmVersion");
}

bool SetProductName(Members& in, Reply& out) {
  const int32_t index = in.Int("Index");
  const std::string_view name = in.Text("PtroductName");
  if (!in.ok()) return false;
  if (name.size() > kProductNameMaxBytes) {
    out.Set("ErrorCode", kErrorProductNameTooLong);
    return true;
  }
  // At most 16 bytes give at most 16 units and the terminator.
  std::array<char16_t, kKeyProductNameUnits> wide{};
  AnsiToWide(name.data(), wide.data());
  out.SetResult(key_set_product_name(index, wide.data()));
  return true;
}

bool GetProductName(Members& in, Reply& out) {
  return GetText<kKeyProductNameTextSize>(in, out, key_get_product_name,
                                          "PtroductName");
}

bool UserLogin(Members& in, Reply& out) {
  return Relay(in, out, "UserPw", key_user_login);
}

bool AdminLogin(Members& in, Reply& out) {
  return Relay(in, out, "AdminPw", key_admin_login);
}

bool Logoff(Members& in, Reply& out) { return Relay(in, out, key_logoff); }

bool SetUserPasswordAttempt(Members& in, Reply& out) {
  return Relay(in, out, "UserPassWordAttempt", key_set_user_attempts);
}

bool SetAdminPasswordAttempt(Members& in, Reply& out) {
  return Relay(in, out, "AdminPassWordAttempt", key_set_admin_attempts);
}

bool GetUserPasswordAttempt(Members& in, Reply& out) {
  return GetAttempts(in, out, key_get_user_attempts);
}

bool GetAdminPasswordAttempt(Members& in, Reply& out) {
  return GetAttempts(in, out, key_get_admin_attempts);
}

bool ResetPassword(Members& in, Reply& out) {
  const int32_t index = in.Int("Index");
  const std::string_view user = in.Text("UserPw");
  const std::string_view admin = in.Text("AdminPw");
  if (!in.ok()) return false;
  out.SetResult(key_reset_password(index, user.data(), admin.data()));
  return true;
}

bool SetLed(Members& in, Reply& out) {
  return Relay(in, out, "LED", key_set_led);
}

bool SetSoftIdString(Members& in, Reply& out) {
  return Relay(in, out, "SoftIDString", key_set_soft_id);
}

bool GetSoftIdString(Members& in, Reply& out) {
  return GetText<kKeySoftIdTextSize>(in, out, key_get_soft_id, "SoftIDString");
}

}  // namespace protocol::commands
