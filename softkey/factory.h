// The state of a new key. Every value is a setting of the key tool
// (tools/dorel-key create); the defaults are those listed here and in
// softkey/README.md.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/hid_bus.h"
#include "softkey/key_state.h"

namespace softkey {

struct FactorySettings {
  std::string key_id;
  std::optional<uint32_t> hid;  // unset: drawn at random
  uint32_t type = 1;
  uint8_t level = 1;
  std::string firmware_version = "1.0.0";
  std::string product_name = "Dorel Soft Key";
  std::string soft_id = "DOREL001";
  std::string user_password = "12345678";
  std::string admin_password = "admin123";
  uint8_t user_attempts = 10;
  uint8_t admin_attempts = 10;
  uint32_t password_iterations = 100'000;  // PBKDF2-HMAC-SHA256
  uint16_t vendor = platform::hid_bus::kKeyVendorNumber;
  uint16_t product = platform::hid_bus::kKeyProductNumber;
  std::string autorun;
  uint8_t launch_mode = kLaunchAddress;
  ClockRecord valid_time = {99, 12, 31, 23, 59, 59};  // 2099-12-31 23:59:59
};

// Checks the settings against the key's limits and builds the state, with
// both passwords salted and hashed. kOk or the code of the first setting
// that the key would refuse.
uint32_t MakeFactoryState(const FactorySettings& settings, KeyState& state);

}  // namespace softkey
