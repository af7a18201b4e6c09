#include "tests/fakes/key_library_fake.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "protocol/key_library.h"

namespace fake {
namespace {

struct State {
  std::mutex mutex;
  std::vector<Call> calls;
  std::map<std::string, Program> programs;
};

State& TheState() {
  static State state;
  return state;
}

// An out argument: where the operation may write and how much.
struct Out {
  void* at;
  size_t size;
};

Arg Int(int64_t value) { return value; }
Arg Text(const char* text) { return std::string(text ? text : ""); }
Arg Area(const void* at, int64_t size) {
  const auto n = static_cast<size_t>(std::clamp<int64_t>(size, 0, 4096));
  return std::string(static_cast<const char*>(at), n);
}
Arg Wide(const char16_t* text) {
  std::u16string copy;
  for (size_t i = 0; i < kKeyProductNameUnits && text[i] != 0; ++i) {
    copy += text[i];
  }
  return copy;
}

uint32_t Record(const char* op, std::vector<Arg> args,
                std::vector<Out> outs = {}) {
  State& state = TheState();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.calls.push_back(Call{op, std::move(args)});
  const auto found = state.programs.find(op);
  if (found == state.programs.end()) return 0;
  const Program& program = found->second;
  for (size_t i = 0; i < outs.size() && i < program.outs.size(); ++i) {
    const std::string& bytes = program.outs[i];
    std::memcpy(outs[i].at, bytes.data(), std::min(bytes.size(), outs[i].size));
  }
  return program.result;
}

}  // namespace

void Reset() {
  State& state = TheState();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.calls.clear();
  state.programs.clear();
}

void Script(const std::string& op, Program program) {
  State& state = TheState();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.programs[op] = std::move(program);
}

std::vector<Call> Calls() {
  State& state = TheState();
  std::lock_guard<std::mutex> lock(state.mutex);
  return state.calls;
}

std::string U16(uint16_t value) {
  return std::string{char(value & 0xFF), char(value >> 8)};
}

std::string U32(uint32_t value) {
  return U16(uint16_t(value)) + U16(uint16_t(value >> 16));
}

}  // namespace fake

using fake::Area;
using fake::Int;
using fake::Out;
using fake::Record;
using fake::Text;
using fake::Wide;

extern "C" {

uint32_t key_find(int32_t* count) {
  return Record("key_find", {}, {{count, 4}});
}
uint32_t key_uninitialize(void) { return Record("key_uninitialize", {}); }
uint32_t key_read_autorun(int32_t index, int32_t* mode, char* text) {
  return Record("key_read_autorun", {Int(index)},
                {{mode, 4}, {text, kKeyAutorunTextSize}});
}

uint32_t key_get_hid(int32_t index, uint32_t* hid) {
  return Record("key_get_hid", {Int(index)}, {{hid, 4}});
}
uint32_t key_get_type(int32_t index, uint32_t* type) {
  return Record("key_get_type", {Int(index)}, {{type, 4}});
}
uint32_t key_get_level(int32_t index, uint8_t* level) {
  return Record("key_get_level", {Int(index)}, {{level, 1}});
}
uint32_t key_get_firmware_version(int32_t index, char* text) {
  return Record("key_get_firmware_version", {Int(index)},
                {{text, kKeyFirmwareTextSize}});
}
uint32_t key_set_product_name(int32_t index, const char16_t* name) {
  return Record("key_set_product_name", {Int(index), Wide(name)});
}
uint32_t key_get_product_name(int32_t index, char* text) {
  return Record("key_get_product_name", {Int(index)},
                {{text, kKeyProductNameTextSize}});
}
uint32_t key_user_login(int32_t index, const char* password) {
  return Record("key_user_login", {Int(index), Text(password)});
}
uint32_t key_admin_login(int32_t index, const char* password) {
  return Record("key_admin_login", {Int(index), Text(password)});
}
uint32_t key_logoff(int32_t index) {
  return Record("key_logoff", {Int(index)});
}
uint32_t key_set_user_attempts(int32_t index, int32_t count) {
  return Record("key_set_user_attempts", {Int(index), Int(count)});
}
uint32_t key_set_admin_attempts(int32_t index, int32_t count) {
  return Record("key_set_admin_attempts", {Int(index), Int(count)});
}
uint32_t key_get_user_attempts(int32_t index, uint8_t* current,
                               uint8_t* maximum) {
  return Record("key_get_user_attempts", {Int(index)},
                {{current, 1}, {maximum, 1}});
}
uint32_t key_get_admin_attempts(int32_t index, uint8_t* current,
                                uint8_t* maximum) {
  return Record("key_get_admin_attempts", {Int(index)},
                {{current, 1}, {maximum, 1}});
}
uint32_t key_reset_password(int32_t index, const char* user_password,
                            const char* admin_password) {
  return Record("key_reset_password",
                {Int(index), Text(user_password), Text(admin_password)});
}
uint32_t key_set_led(int32_t index, int32_t led) {
  return Record("key_set_led", {Int(index), Int(led)});
}
uint32_t key_set_soft_id(int32_t index, const char* soft_id) {
  return Record("key_set_soft_id", {Int(index), Text(soft_id)});
}
uint32_t key_get_soft_id(int32_t index, char* text) {
  return Record("key_get_soft_id", {Int(index)}, {{text, kKeySoftIdTextSize}});
}

uint32_t key_md5(int32_t index, int32_t length, const char* text,
                 uint8_t* out) {
  return Record("key_md5", {Int(index), Int(length), Text(text)},
                {{out, kKeyDigestAreaSize}});
}
uint32_t key_set_md5_key(int32_t index, const char* key) {
  return Record("key_set_md5_key", {Int(index), Text(key)});
}
uint32_t key_hmac_md5(int32_t index, int32_t length, const char* text,
                      uint8_t* out) {
  return Record("key_hmac_md5", {Int(index), Int(length), Text(text)},
                {{out, kKeyDigestAreaSize}});
}
uint32_t key_sha1(int32_t index, int32_t length, const char* text,
                  uint8_t* out) {
  return Record("key_sha1", {Int(index), Int(length), Text(text)},
                {{out, kKeyDigestAreaSize}});
}
uint32_t key_set_sha1_key(int32_t index, const char* key) {
  return Record("key_set_sha1_key", {Int(index), Text(key)});
}
uint32_t key_hmac_sha1(int32_t index, int32_t length, const char* text,
                       uint8_t* out) {
  return Record("key_hmac_sha1", {Int(index), Int(length), Text(text)},
                {{out, kKeyDigestAreaSize}});
}

uint32_t key_read_data(int32_t index, int32_t address, int32_t length,
                       char* out) {
  return Record("key_read_data", {Int(index), Int(address), Int(length)},
                {{out, kKeyDataAreaSize}});
}
uint32_t key_write_data(int32_t index, int32_t address, int32_t length,
                        const char* data) {
  return Record("key_write_data",
                {Int(index), Int(address), Int(length), Text(data)});
}
uint32_t key_random(int32_t index, uint32_t* r1, uint32_t* r2, uint32_t* r3,
                    uint32_t* r4) {
  return Record("key_random", {Int(index)},
                {{r1, 4}, {r2, 4}, {r3, 4}, {r4, 4}});
}
uint32_t key_set_module(int32_t index, int32_t module, int32_t value,
                        int32_t mode) {
  return Record("key_set_module",
                {Int(index), Int(module), Int(value), Int(mode)});
}
uint32_t key_get_module(int32_t index, int32_t module, int32_t* value) {
  return Record("key_get_module", {Int(index), Int(module)}, {{value, 4}});
}
uint32_t key_decrease_module(int32_t index, int32_t module) {
  return Record("key_decrease_module", {Int(index), Int(module)});
}
uint32_t key_check_module(int32_t index, int32_t module, int32_t* is_zero,
                          int32_t* can_decrease) {
  return Record("key_check_module", {Int(index), Int(module)},
                {{is_zero, 4}, {can_decrease, 4}});
}

uint32_t key_set_autorun_url(int32_t index, const char* url) {
  return Record("key_set_autorun_url", {Int(index), Text(url)});
}
uint32_t key_get_autorun_url(int32_t index, char* url) {
  return Record("key_get_autorun_url", {Int(index)},
                {{url, kKeyAutorunUrlSize}});
}
uint32_t key_set_max_clients(int32_t index, int32_t count) {
  return Record("key_set_max_clients", {Int(index), Int(count)});
}
uint32_t key_get_max_clients(int32_t index, uint32_t* count) {
  return Record("key_get_max_clients", {Int(index)}, {{count, 4}});
}
uint32_t key_get_time(int32_t index, uint8_t* clock) {
  return Record("key_get_time", {Int(index)}, {{clock, kKeyClockAreaSize}});
}
uint32_t key_get_valid_time(int32_t index, uint8_t* clock) {
  return Record("key_get_valid_time", {Int(index)},
                {{clock, kKeyClockAreaSize}});
}
uint32_t key_set_valid_time(int32_t index, const uint8_t* record) {
  return Record("key_set_valid_time",
                {Int(index), Area(record, kKeyClockRecordSize)});
}
uint32_t key_check_valid_time(int32_t index, int32_t* verdict) {
  return Record("key_check_valid_time", {Int(index)}, {{verdict, 4}});
}

uint32_t key_3des_set_key(int32_t index, const char* key, int32_t flag) {
  return Record("key_3des_set_key", {Int(index), Text(key), Int(flag)});
}
uint32_t key_3des_encrypt(int32_t index, int32_t length, const char* text,
                          uint8_t* out) {
  return Record("key_3des_encrypt", {Int(index), Int(length), Text(text)},
                {{out, kKeyCipherAreaSize}});
}
uint32_t key_3des_decrypt(int32_t index, int32_t length, const uint8_t* in,
                          uint8_t* out) {
  return Record("key_3des_decrypt", {Int(index), Int(length), Area(in, length)},
                {{out, kKeyCipherAreaSize}});
}
uint32_t key_des_set_key(int32_t index, const char* key) {
  return Record("key_des_set_key", {Int(index), Text(key)});
}
uint32_t key_des_encrypt(int32_t index, int32_t length, const char* text,
                         uint8_t* out, uint16_t* out_length) {
  return Record("key_des_encrypt", {Int(index), Int(length), Text(text)},
                {{out, kKeyCipherAreaSize}, {out_length, 2}});
}
uint32_t key_des_decrypt(int32_t index, int32_t length, const uint8_t* in,
                         uint8_t* out, uint16_t* out_length) {
  return Record("key_des_decrypt", {Int(index), Int(length), Area(in, length)},
                {{out, kKeyCipherAreaSize}, {out_length, 2}});
}
uint32_t key_sm4_set_key(int32_t index, const char* key) {
  return Record("key_sm4_set_key", {Int(index), Text(key)});
}
uint32_t key_sm4_encrypt(int32_t index, int32_t length, const char* text,
                         uint8_t* out, uint16_t* out_length) {
  return Record("key_sm4_encrypt", {Int(index), Int(length), Text(text)},
                {{out, kKeyCipherAreaSize}, {out_length, 2}});
}
uint32_t key_sm4_decrypt(int32_t index, int32_t length, const uint8_t* in,
                         uint8_t* out, uint16_t* out_length) {
  return Record("key_sm4_decrypt", {Int(index), Int(length), Area(in, length)},
                {{out, kKeyCipherAreaSize}, {out_length, 2}});
}

uint32_t key_sm3(int32_t index, int32_t length, const char* text,
                 uint8_t* out) {
  return Record("key_sm3", {Int(index), Int(length), Text(text)},
                {{out, kKeyDigestAreaSize}});
}
uint32_t key_sm2_create_key(int32_t index, uint8_t* private_key,
                            uint8_t* public_key) {
  return Record("key_sm2_create_key", {Int(index)},
                {{private_key, kKeySm2PrivateKeySize},
                 {public_key, kKeySm2PublicKeySize}});
}
uint32_t key_sm2_calc_public_key(int32_t index, const uint8_t* private_key,
                                 uint8_t* public_key) {
  return Record("key_sm2_calc_public_key",
                {Int(index), Area(private_key, kKeySm2PrivateKeySize)},
                {{public_key, kKeySm2PublicKeySize}});
}
uint32_t key_sm2_set_private_key(int32_t index, const uint8_t* private_key) {
  return Record("key_sm2_set_private_key",
                {Int(index), Area(private_key, kKeySm2PrivateKeySize)});
}
uint32_t key_sm2_set_public_key(int32_t index, const uint8_t* public_key) {
  return Record("key_sm2_set_public_key",
                {Int(index), Area(public_key, kKeySm2PublicKeySize)});
}
uint32_t key_sm2_sign(int32_t index, const char* user_id,
                      uint32_t user_id_length, const char* data,
                      uint32_t data_length, uint8_t* r, uint8_t* s) {
  return Record("key_sm2_sign",
                {Int(index), Text(user_id), Int(user_id_length), Text(data),
                 Int(data_length)},
                {{r, kKeySm2SignaturePartSize}, {s, kKeySm2SignaturePartSize}});
}
uint32_t key_sm2_verify(int32_t index, const char* user_id,
                        uint32_t user_id_length, const char* data,
                        uint32_t data_length, const uint8_t* r,
                        const uint8_t* s) {
  return Record("key_sm2_verify",
                {Int(index), Text(user_id), Int(user_id_length), Text(data),
                 Int(data_length), Area(r, kKeySm2SignaturePartSize),
                 Area(s, kKeySm2SignaturePartSize)});
}
uint32_t key_sm2_encrypt(int32_t index, const char* data, uint32_t length,
                         uint8_t* out, uint16_t* out_count) {
  return Record("key_sm2_encrypt", {Int(index), Text(data), Int(length)},
                {{out, kKeyCipherAreaSize}, {out_count, 2}});
}
uint32_t key_sm2_decrypt(int32_t index, const char* data, uint32_t length,
                         uint8_t* out, uint16_t* out_count) {
  return Record("key_sm2_decrypt", {Int(index), Text(data), Int(length)},
                {{out, kKeyCipherAreaSize}, {out_count, 2}});
}

}  // extern "C"
