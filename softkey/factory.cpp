#include "softkey/factory.h"

#include "softkey/errors.h"

namespace softkey {
namespace {

bool ValidPasswordText(const std::string& password) {
  return !password.empty() && password.size() <= kMaxPasswordLength;
}

}  // namespace

uint32_t MakeFactoryState(const FactorySettings& settings, KeyState& state) {
  if (!platform::hid_bus::IsValidKeyId(settings.key_id)) return kErrBadKeyId;
  if (settings.firmware_version.size() > kMaxFirmwareLength ||
      settings.product_name.size() > kMaxProductNameLength ||
      settings.soft_id.size() > kMaxSoftIdLength ||
      settings.autorun.size() > kMaxAutorunLength) {
    return kErrTextTooLong;
  }
  if (!ValidPasswordText(settings.user_password) ||
      !ValidPasswordText(settings.admin_password)) {
    return kErrBadPasswordText;
  }
  if (settings.user_attempts == 0 || settings.admin_attempts == 0) {
    return kErrBadAttemptCount;
  }
  if (settings.password_iterations == 0 ||
      settings.password_iterations > kMaxPasswordIterations) {
    return kErrBadIterations;
  }
  if (settings.launch_mode > kLaunchProgram) return kErrBadLaunchMode;
  if (!IsValidClock(settings.valid_time)) return kErrBadClock;

  KeyState s;
  s.key_id = settings.key_id;
  if (settings.hid) {
    s.hid = *settings.hid;
  } else if (!crypto::RandomBytes(reinterpret_cast<uint8_t*>(&s.hid),
                                  sizeof s.hid)) {
    return kErrCryptoFailure;
  }
  s.type = settings.type;
  s.level = settings.level;
  s.firmware_version = settings.firmware_version;
  s.product_name = settings.product_name;
  s.soft_id = settings.soft_id;
  s.vendor = settings.vendor;
  s.product = settings.product;
  if (!crypto::HashPassword(settings.user_password,
                            settings.password_iterations, s.user.hash) ||
      !crypto::HashPassword(settings.admin_password,
                            settings.password_iterations, s.admin.hash)) {
    return kErrCryptoFailure;
  }
  s.user.current_attempts = s.user.maximum_attempts = settings.user_attempts;
  s.admin.current_attempts = s.admin.maximum_attempts = settings.admin_attempts;
  s.autorun = settings.autorun;
  s.launch_mode = settings.launch_mode;
  s.valid_time = settings.valid_time;
  state = std::move(s);
  return kOk;
}

}  // namespace softkey
