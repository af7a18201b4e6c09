// The library's C functions. Each hands its arguments to its operation
// under the one guard, so that no exception reaches a C caller: whatever an
// operation lets out (memory exhausted, a library error) is answered with
// kErrInternalFailure.
#include <cstdint>

#include "protocol/key_library.h"
#include "softkey/errors.h"
#include "softkey/operations.h"

namespace softkey {
namespace {

template <typename Operation, typename... Args>
uint32_t Guarded(Operation& operation, Args... args) noexcept {
  try {
    return operation(args...);
  } catch (...) {
    return kErrInternalFailure;
  }
}

}  // namespace
}  // namespace softkey

using softkey::Guarded;
namespace ops = softkey::ops;

extern "C" {

uint32_t key_find(int32_t* count) { return Guarded(ops::key_find, count); }

uint32_t key_uninitialize(void) { return Guarded(ops::key_uninitialize); }

uint32_t key_read_autorun(int32_t index, int32_t* launch_mode, char* text) {
  return Guarded(ops::key_read_autorun, index, launch_mode, text);
}

uint32_t key_get_hid(int32_t index, uint32_t* hid) {
  return Guarded(ops::key_get_hid, index, hid);
}

uint32_t key_get_type(int32_t index, uint32_t* type) {
  return Guarded(ops::key_get_type, index, type);
}

uint32_t key_get_level(int32_t index, uint8_t* level) {
  return Guarded(ops::key_get_level, index, level);
}

uint32_t key_get_firmware_version(int32_t index, char* text) {
  return Guarded(ops::key_get_firmware_version, index, text);
}

uint32_t key_set_product_name(int32_t index, const char16_t* name) {
  return Guarded(ops::key_set_product_name, index, name);
}

uint32_t key_get_product_name(int32_t index, char* text) {
  return Guarded(ops::key_get_product_name, index, text);
}

uint32_t key_user_login(int32_t index, const char* password) {
  return Guarded(ops::key_user_login, index, password);
}

uint32_t key_admin_login(int32_t index, const char* password) {
  return Guarded(ops::key_admin_login, index, password);
}

uint32_t key_logoff(int32_t index) { return Guarded(ops::key_logoff, index); }

uint32_t key_set_user_attempts(int32_t index, int32_t count) {
  return Guarded(ops::key_set_user_attempts, index, count);
}

uint32_t key_set_admin_attempts(int32_t index, int32_t count) {
  return Guarded(ops::key_set_admin_attempts, index, count);
}

uint32_t key_get_user_attempts(int32_t index, uint8_t* current,
                               uint8_t* maximum) {
  return Guarded(ops::key_get_user_attempts, index, current, maximum);
}

uint32_t key_get_admin_attempts(int32_t index, uint8_t* current,
                                uint8_t* maximum) {
  return Guarded(ops::key_get_admin_attempts, index, current, maximum);
}

uint32_t key_reset_password(int32_t index, const char* user_password,
                            const char* admin_password) {
  return Guarded(ops::key_reset_password, index, user_password, admin_password);
}

uint32_t key_set_led(int32_t index, int32_t led) {
  return Guarded(ops::key_set_led, index, led);
}

uint32_t key_set_soft_id(int32_t index, const char* soft_id) {
  return Guarded(ops::key_set_soft_id, index, soft_id);
}

uint32_t key_get_soft_id(int32_t index, char* text) {
  return Guarded(ops::key_get_soft_id, index, text);
}

uint32_t key_md5(int32_t index, int32_t length, const char* text,
                 uint8_t* out) {
  return Guarded(ops::key_md5, index, length, text, out);
}

uint32_t key_set_md5_key(int32_t index, const char* key) {
  return Guarded(ops::key_set_md5_key, index, key);
}

uint32_t key_hmac_md5(int32_t index, int32_t length, const char* text,
                      uint8_t* out) {
  return Guarded(ops::key_hmac_md5, index, length, text, out);
}

uint32_t key_sha1(int32_t index, int32_t length, const char* text,
                  uint8_t* out) {
  return Guarded(ops::key_sha1, index, length, text, out);
}

uint32_t key_set_sha1_key(int32_t index, const char* key) {
  return Guarded(ops::key_set_sha1_key, index, key);
}

uint32_t key_hmac_sha1(int32_t index, int32_t length, const char* text,
                       uint8_t* out) {
  return Guarded(ops::key_hmac_sha1, index, length, text, out);
}

uint32_t key_read_data(int32_t index, int32_t address, int32_t length,
                       char* out) {
  return Guarded(ops::key_read_data, index, address, length, out);
}

uint32_t key_write_data(int32_t index, int32_t address, int32_t length,
                        const char* data) {
  return Guarded(ops::key_write_data, index, address, length, data);
}

uint32_t key_random(int32_t index, uint32_t* r1, uint32_t* r2, uint32_t* r3,
                    uint32_t* r4) {
  return Guarded(ops::key_random, index, r1, r2, r3, r4);
}

uint32_t key_set_module(int32_t index, int32_t module, int32_t value,
                        int32_t mode) {
  return Guarded(ops::key_set_module, index, module, value, mode);
}

uint32_t key_get_module(int32_t index, int32_t module, int32_t* value) {
  return Guarded(ops::key_get_module, index, module, value);
}

uint32_t key_decrease_module(int32_t index, int32_t module) {
  return Guarded(ops::key_decrease_module, index, module);
}

uint32_t key_check_module(int32_t index, int32_t module, int32_t* is_zero,
                          int32_t* can_decrease) {
  return Guarded(ops::key_check_module, index, module, is_zero, can_decrease);
}

uint32_t key_set_autorun_url(int32_t index, const char* url) {
  return Guarded(ops::key_set_autorun_url, index, url);
}

uint32_t key_get_autorun_url(int32_t index, char* url) {
  return Guarded(ops::key_get_autorun_url, index, url);
}

uint32_t key_set_max_clients(int32_t index, int32_t count) {
  return Guarded(ops::key_set_max_clients, index, count);
}

uint32_t key_get_max_clients(int32_t index, uint32_t* count) {
  return Guarded(ops::key_get_max_clients, index, count);
}

uint32_t key_get_time(int32_t index, uint8_t* clock) {
  return Guarded(ops::key_get_time, index, clock);
}

uint32_t key_get_valid_time(int32_t index, uint8_t* clock) {
  return Guarded(ops::key_get_valid_time, index, clock);
}

uint32_t key_set_valid_time(int32_t index, const uint8_t* record) {
  return Guarded(ops::key_set_valid_time, index, record);
}

uint32_t key_check_valid_time(int32_t index, int32_t* verdict) {
  return Guarded(ops::key_check_valid_time, index, verdict);
}

uint32_t key_3des_set_key(int32_t index, const char* key, int32_t flag) {
  return Guarded(ops::key_3des_set_key, index, key, flag);
}

uint32_t key_3des_encrypt(int32_t index, int32_t length, const char* text,
                          uint8_t* out) {
  return Guarded(ops::key_3des_encrypt, index, length, text, out);
}

uint32_t key_3des_decrypt(int32_t index, int32_t length, const uint8_t* in,
                          uint8_t* out) {
  return Guarded(ops::key_3des_decrypt, index, length, in, out);
}

uint32_t key_des_set_key(int32_t index, const char* key) {
  return Guarded(ops::key_des_set_key, index, key);
}

uint32_t key_des_encrypt(int32_t index, int32_t length, const char* text,
                         uint8_t* out, uint16_t* out_length) {
  return Guarded(ops::key_des_encrypt, index, length, text, out, out_length);
}

uint32_t key_des_decrypt(int32_t index, int32_t length, const uint8_t* in,
                         uint8_t* out, uint16_t* out_length) {
  return Guarded(ops::key_des_decrypt, index, length, in, out, out_length);
}

uint32_t key_sm4_set_key(int32_t index, const char* key) {
  return Guarded(ops::key_sm4_set_key, index, key);
}

uint32_t key_sm4_encrypt(int32_t index, int32_t length, const char* text,
                         uint8_t* out, uint16_t* out_length) {
  return Guarded(ops::key_sm4_encrypt, index, length, text, out, out_length);
}

uint32_t key_sm4_decrypt(int32_t index, int32_t length, const uint8_t* in,
                         uint8_t* out, uint16_t* out_length) {
  return Guarded(ops::key_sm4_decrypt, index, length, in, out, out_length);
}

uint32_t key_sm3(int32_t index, int32_t length, const char* text,
                 uint8_t* out) {
  return Guarded(ops::key_sm3, index, length, text, out);
}

uint32_t key_sm2_create_key(int32_t index, uint8_t* private_key,
                            uint8_t* public_key) {
  return Guarded(ops::key_sm2_create_key, index, private_key, public_key);
}

uint32_t key_sm2_calc_public_key(int32_t index, const uint8_t* private_key,
                                 uint8_t* public_key) {
  return Guarded(ops::key_sm2_calc_public_key, index, private_key, public_key);
}

uint32_t key_sm2_set_private_key(int32_t index, const uint8_t* private_key) {
  return Guarded(ops::key_sm2_set_private_key, index, private_key);
}

uint32_t key_sm2_set_public_key(int32_t index, const uint8_t* public_key) {
  return Guarded(ops::key_sm2_set_public_key, index, public_key);
}

uint32_t key_sm2_sign(int32_t index, const char* user_id,
                      uint32_t user_id_length, const char* data,
                      uint32_t data_length, uint8_t* r, uint8_t* s) {
  return Guarded(ops::key_sm2_sign, index, user_id, user_id_length, data,
                 data_length, r, s);
}

uint32_t key_sm2_verify(int32_t index, const char* user_id,
                        uint32_t user_id_length, const char* data,
                        uint32_t data_length, const uint8_t* r,
                        const uint8_t* s) {
  return Guarded(ops::key_sm2_verify, index, user_id, user_id_length, data,
                 data_length, r, s);
}

uint32_t key_sm2_encrypt(int32_t index, const char* data, uint32_t length,
                         uint8_t* out, uint16_t* out_count) {
  return Guarded(ops::key_sm2_encrypt, index, data, length, out, out_count);
}

uint32_t key_sm2_decrypt(int32_t index, const char* data, uint32_t length,
                         uint8_t* out, uint16_t* out_count) {
  return Guarded(ops::key_sm2_decrypt, index, data, length, out, out_count);
}

}  // extern "C"
