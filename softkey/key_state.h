// Everything one software key remembers, and the limits the key enforces.
// The state lives in the key's image (image_format.h); an operation loads
// it, changes it and stores it again.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "softkey/crypto/crypto.h"

namespace softkey {

constexpr size_t kDataAreaSize = 4096;
constexpr size_t kModuleCount = 64;
constexpr size_t kMaxPasswordLength = 64;
constexpr size_t kMaxFirmwareLength = 31;     // fits the 32-byte area
constexpr size_t kMaxProductNameLength = 16;  // UTF-8 bytes; 17-byte area
constexpr size_t kMaxSoftIdLength = 8;        // fits the 9-byte area
constexpr size_t kMaxAutorunLength = 511;     // fits the 512-byte area
constexpr size_t kMaxHmacKeyLength = 64;
// Longest input of a digest, HMAC, cipher or SM2 operation: the size of
// the key's input and output areas.
constexpr size_t kMaxInputLength = 4096;
// Longest SM2 ciphertext, so that its hex text and terminator fit a
// 8192-byte area.
constexpr size_t kMaxSm2CiphertextLength = 4095;
// Longest SM2 plaintext: its ciphertext fits whatever the random point.
constexpr size_t kMaxSm2PlaintextLength =
    kMaxSm2CiphertextLength - crypto::kSm2CiphertextOverhead;
constexpr uint32_t kMaxPasswordIterations = 10'000'000;

enum LedState : int32_t { kLedOff = 0, kLedOn = 1, kLedBlink = 2 };
enum LaunchMode : uint8_t { kLaunchAddress = 0, kLaunchProgram = 1 };
enum ModuleMode : int32_t { kModuleFixed = 0, kModuleDecreasable = 1 };

// Clock record: years after 2000, month, day, hour, minute, second.
using ClockRecord = std::array<uint8_t, 6>;

struct PasswordRecord {
  crypto::PasswordHash hash;
  uint8_t current_attempts = 0;  // 0 = locked
  uint8_t maximum_attempts = 0;
};

struct ModuleCell {
  int32_t value = 0;
  int32_t mode = kModuleFixed;
};

struct KeyState {
  std::string key_id;
  uint32_t hid = 0;
  uint32_t type = 0;
  uint8_t level = 0;
  std::string firmware_version;
  std::string product_name;  // UTF-8
  std::string soft_id;
  uint16_t vendor = 0;
  uint16_t product = 0;
  PasswordRecord user;
  PasswordRecord admin;
  int32_t led = kLedOff;
  std::array<uint8_t, kDataAreaSize> data{};
  std::array<ModuleCell, kModuleCount> modules{};
  std::string autorun;
  uint8_t launch_mode = kLaunchAddress;
  uint32_t max_clients = 0;
  ClockRecord valid_time{};
  // Empty: not set.
  std::vector<uint8_t> des_key;
  std::vector<uint8_t> triple_des_key;
  std::vector<uint8_t> sm4_key;
  std::vector<uint8_t> hmac_md5_key;
  std::vector<uint8_t> hmac_sha1_key;
  std::optional<std::array<uint8_t, crypto::kSm2PrivateKeySize>> sm2_private;
  std::optional<std::array<uint8_t, crypto::kSm2PublicKeySize>> sm2_public;
};

// True for a record that names a real date and time.
bool IsValidClock(const ClockRecord& clock);

}  // namespace softkey
