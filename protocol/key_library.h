// The device access library: every operation on the USB key goes through
// these calls. Each returns 0 on success and a library-defined code
// otherwise. Out arguments point at cells and areas that the caller owns
// and clears; no size travels with them, so each area has the fixed size
// named beside it and an operation writes no more than that.
//
// Every operation but key_find and key_uninitialize takes the key index
// first. The library must allow calls from two threads at once.
#pragma once

#include <cstdint>

extern "C" {

// Sizes of the caller-owned areas.
enum : uint32_t {
  kKeyAutorunTextSize = 1024,    // key_read_autorun
  kKeyFirmwareTextSize = 32,     // key_get_firmware_version
  kKeyProductNameUnits = 33,     // key_set_product_name (UTF-16 units)
  kKeyProductNameTextSize = 17,  // key_get_product_name
  kKeySoftIdTextSize = 9,        // key_get_soft_id
  kKeyDigestAreaSize = 4096,     // digests, HMACs, SM3
  kKeyDataAreaSize = 4096,       // key_read_data
  kKeyAutorunUrlSize = 512,      // key_get_autorun_url
  kKeyClockAreaSize = 7,         // key_get_time, key_get_valid_time
  kKeyClockRecordSize = 6,       // key_set_valid_time
  kKeyCipherAreaSize = 4096,     // block cipher and SM2 in/out areas
  kKeySm2PrivateKeySize = 32,
  kKeySm2PublicKeySize = 64,     // X || Y, no prefix byte
  kKeySm2SignaturePartSize = 32  // R and S each
};

// Finding the keys.
uint32_t key_find(int32_t* count);
uint32_t key_uninitialize(void);
uint32_t key_read_autorun(int32_t index, int32_t* launch_mode,
                          char* text /* kKeyAutorunTextSize */);

// Key information, login and passwords.
uint32_t key_get_hid(int32_t index, uint32_t* hid);
uint32_t key_get_type(int32_t index, uint32_t* type);
uint32_t key_get_level(int32_t index, uint8_t* level);
uint32_t key_get_firmware_version(int32_t index,
                                  char* text /* kKeyFirmwareTextSize */);
uint32_t key_set_product_name(int32_t index, const char16_t* name);
uint32_t key_get_product_name(int32_t index,
                              char* text /* kKeyProductNameTextSize */);
uint32_t key_user_login(int32_t index, const char* password);
uint32_t key_admin_login(int32_t index, const char* password);
uint32_t key_logoff(int32_t index);
uint32_t key_set_user_attempts(int32_t index, int32_t count);
uint32_t key_set_admin_attempts(int32_t index, int32_t count);
uint32_t key_get_user_attempts(int32_t index, uint8_t* current,
                               uint8_t* maximum);
uint32_t key_get_admin_attempts(int32_t index, uint8_t* current,
                                uint8_t* maximum);
uint32_t key_reset_password(int32_t index, const char* user_password,
                            const char* admin_password);
uint32_t key_set_led(int32_t index, int32_t led);
uint32_t key_set_soft_id(int32_t index, const char* soft_id);
uint32_t key_get_soft_id(int32_t index, char* text /* kKeySoftIdTextSize */);

// Digests and HMACs: the result lands at the start of the output area.
uint32_t key_md5(int32_t index, int32_t length, const char* text,
                 uint8_t* out /* kKeyDigestAreaSize */);
uint32_t key_set_md5_key(int32_t index, const char* key);
uint32_t key_hmac_md5(int32_t index, int32_t length, const char* text,
                      uint8_t* out /* kKeyDigestAreaSize */);
uint32_t key_sha1(int32_t index, int32_t length, const char* text,
                  uint8_t* out /* kKeyDigestAreaSize */);
uint32_t key_set_sha1_key(int32_t index, const char* key);
uint32_t key_hmac_sha1(int32_t index, int32_t length, const char* text,
                       uint8_t* out /* kKeyDigestAreaSize */);

// Data area, random numbers and module cells.
uint32_t key_read_data(int32_t index, int32_t address, int32_t length,
                       char* out /* kKeyDataAreaSize */);
uint32_t key_write_data(int32_t index, int32_t address, int32_t length,
                        const char* data);
uint32_t key_random(int32_t index, uint32_t* r1, uint32_t* r2, uint32_t* r3,
                    uint32_t* r4);
uint32_t key_set_module(int32_t index, int32_t module, int32_t value,
                        int32_t mode);
uint32_t key_get_module(int32_t index, int32_t module, int32_t* value);
uint32_t key_decrease_module(int32_t index, int32_t module);
uint32_t key_check_module(int32_t index, int32_t module, int32_t* is_zero,
                          int32_t* can_decrease);

// Auto-run address, client count and clock. A clock record is one byte per
// field: years after 2000, month, day, hour, minute, second.
uint32_t key_set_autorun_url(int32_t index, const char* url);
uint32_t key_get_autorun_url(int32_t index, char* url /* kKeyAutorunUrlSize */);
uint32_t key_set_max_clients(int32_t index, int32_t count);
uint32_t key_get_max_clients(int32_t index, uint32_t* count);
uint32_t key_get_time(int32_t index, uint8_t* clock /* kKeyClockAreaSize */);
uint32_t key_get_valid_time(int32_t index,
                            uint8_t* clock /* kKeyClockAreaSize */);
uint32_t key_set_valid_time(int32_t index,
                            const uint8_t* record /* kKeyClockRecordSize */);
uint32_t key_check_valid_time(int32_t index, int32_t* verdict);

// Block ciphers. Encrypt reads `length` bytes of the terminated text;
// decrypt reads `length` bytes of the input area.
uint32_t key_3des_set_key(int32_t index, const char* key, int32_t flag);
uint32_t key_3des_encrypt(int32_t index, int32_t length, const char* text,
                          uint8_t* out /* kKeyCipherAreaSize */);
uint32_t key_3des_decrypt(int32_t index, int32_t length, const uint8_t* in,
                          uint8_t* out /* kKeyCipherAreaSize */);
uint32_t key_des_set_key(int32_t index, const char* key);
uint32_t key_des_encrypt(int32_t index, int32_t length, const char* text,
                         uint8_t* out /* kKeyCipherAreaSize */,
                         uint16_t* out_length);
uint32_t key_des_decrypt(int32_t index, int32_t length, const uint8_t* in,
                         uint8_t* out /* kKeyCipherAreaSize */,
                         uint16_t* out_length);
uint32_t key_sm4_set_key(int32_t index, const char* key);
uint32_t key_sm4_encrypt(int32_t index, int32_t length, const char* text,
                         uint8_t* out /* kKeyCipherAreaSize */,
                         uint16_t* out_length);
uint32_t key_sm4_decrypt(int32_t index, int32_t length, const uint8_t* in,
                         uint8_t* out /* kKeyCipherAreaSize */,
                         uint16_t* out_length);

// SM3 and SM2.
uint32_t key_sm3(int32_t index, int32_t length, const char* text,
                 uint8_t* out /* kKeyDigestAreaSize */);
uint32_t key_sm2_create_key(int32_t index,
                            uint8_t* private_key /* kKeySm2PrivateKeySize */,
                            uint8_t* public_key /* kKeySm2PublicKeySize */);
uint32_t key_sm2_calc_public_key(
    int32_t index, const uint8_t* private_key,
    uint8_t* public_key /* kKeySm2PublicKeySize */);
uint32_t key_sm2_set_private_key(int32_t index, const uint8_t* private_key);
uint32_t key_sm2_set_public_key(int32_t index, const uint8_t* public_key);
uint32_t key_sm2_sign(int32_t index, const char* user_id,
                      uint32_t user_id_length, const char* data,
                      uint32_t data_length,
                      uint8_t* r /* kKeySm2SignaturePartSize */,
                      uint8_t* s /* kKeySm2SignaturePartSize */);
uint32_t key_sm2_verify(int32_t index, const char* user_id,
                        uint32_t user_id_length, const char* data,
                        uint32_t data_length, const uint8_t* r,
                        const uint8_t* s);
uint32_t key_sm2_encrypt(int32_t index, const char* data, uint32_t length,
                         uint8_t* out /* kKeyCipherAreaSize */,
                         uint16_t* out_count);
uint32_t key_sm2_decrypt(int32_t index, const char* data, uint32_t length,
                         uint8_t* out /* kKeyCipherAreaSize */,
                         uint16_t* out_count);

}  // extern "C"
