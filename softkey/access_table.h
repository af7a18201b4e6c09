// Which login each operation of the key needs: the one table of it. An
// administrator login also grants what a user login grants. key_find and
// key_uninitialize select no key and need nothing.
#pragma once

#include <array>
#include <stdexcept>
#include <string_view>

namespace softkey {

enum class Access { kNone, kUser, kAdmin };

struct OperationAccess {
  std::string_view operation;
  Access access;
};

inline constexpr std::array<OperationAccess, 57> kAccessTable = {{
    {"key_read_autorun", Access::kNone},
    {"key_get_hid", Access::kNone},
    {"key_get_type", Access::kNone},
    {"key_get_level", Access::kNone},
    {"key_get_firmware_version", Access::kNone},
    {"key_set_product_name", Access::kAdmin},
    {"key_get_product_name", Access::kNone},
    {"key_user_login", Access::kNone},
    {"key_admin_login", Access::kNone},
    {"key_logoff", Access::kNone},
    {"key_set_user_attempts", Access::kAdmin},
    {"key_set_admin_attempts", Access::kAdmin},
    {"key_get_user_attempts", Access::kNone},
    {"key_get_admin_attempts", Access::kNone},
    {"key_reset_password", Access::kAdmin},
    {"key_set_led", Access::kUser},
    {"key_set_soft_id", Access::kAdmin},
    {"key_get_soft_id", Access::kNone},
    {"key_md5", Access::kNone},
    {"key_set_md5_key", Access::kAdmin},
    {"key_hmac_md5", Access::kUser},
    {"key_sha1", Access::kNone},
    {"key_set_sha1_key", Access::kAdmin},
    {"key_hmac_sha1", Access::kUser},
    {"key_read_data", Access::kUser},
    {"key_write_data", Access::kUser},
    {"key_random", Access::kNone},
    {"key_set_module", Access::kAdmin},
    {"key_get_module", Access::kUser},
    {"key_decrease_module", Access::kUser},
    {"key_check_module", Access::kUser},
    {"key_set_autorun_url", Access::kAdmin},
    {"key_get_autorun_url", Access::kNone},
    {"key_set_max_clients", Access::kAdmin},
    {"key_get_max_clients", Access::kNone},
    {"key_get_time", Access::kNone},
    {"key_get_valid_time", Access::kNone},
    {"key_set_valid_time", Access::kAdmin},
    {"key_check_valid_time", Access::kNone},
    {"key_3des_set_key", Access::kAdmin},
    {"key_3des_encrypt", Access::kUser},
    {"key_3des_decrypt", Access::kUser},
    {"key_des_set_key", Access::kAdmin},
    {"key_des_encrypt", Access::kUser},
    {"key_des_decrypt", Access::kUser},
    {"key_sm4_set_key", Access::kAdmin},
    {"key_sm4_encrypt", Access::kUser},
    {"key_sm4_decrypt", Access::kUser},
    {"key_sm3", Access::kNone},
    {"key_sm2_create_key", Access::kAdmin},
    {"key_sm2_calc_public_key", Access::kNone},
    {"key_sm2_set_private_key", Access::kAdmin},
    {"key_sm2_set_public_key", Access::kAdmin},
    {"key_sm2_sign", Access::kUser},
    {"key_sm2_verify", Access::kNone},
    {"key_sm2_encrypt", Access::kNone},
    {"key_sm2_decrypt", Access::kUser},
}};

// The access of an operation. Used in constant expressions, where a name
// missing from the table stops the build.
constexpr Access AccessOf(std::string_view operation) {
  for (const OperationAccess& row : kAccessTable) {
    if (row.operation == operation) return row.access;
  }
  throw std::logic_error("operation missing from the access table");
}

}  // namespace softkey
