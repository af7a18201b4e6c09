// Block cipher commands: 3DES, DES and SM4. Encrypt takes plain text and
// answers upper-case hex; decrypt takes hex and answers plain text. DES
// and SM4 also report the key's out-length word; 3DES has none.
#include "protocol/commands.h"
#include "protocol/commands_steps.h"
#include "protocol/key_library.h"

namespace protocol::commands {
namespace {

using CipherArea = std::array<uint8_t, kKeyCipherAreaSize>;
constexpr int32_t kMaxEncryptLength = (kKeyCipherAreaSize - 1) / 2;

using EncryptOp = uint32_t (*)(int32_t index, int32_t length, const char* text,
                               uint8_t* out, uint16_t* out_length);
using TripleEncryptOp = uint32_t (*)(int32_t index, int32_t length,
                                     const char* text, uint8_t* out);
using DecryptOp = uint32_t (*)(int32_t index, int32_t length, const uint8_t* in,
                               uint8_t* out, uint16_t* out_length);
using TripleDecryptOp = uint32_t (*)(int32_t index, int32_t length,
                                     const uint8_t* in, uint8_t* out);

// `call(index, length, text, output, out_length)` runs the operation;
// out_length is null for 3DES, whose reply has no "wOutLength".
template <typename Call>
bool Encrypt(Members& in, Reply& out, bool has_out_length, Call call) {
  const int32_t index = in.Int("Index");
  const int32_t length = in.Int("Length");
  const std::string_view text = in.Text("Text");
  if (!in.ok()) return false;
  // "Result" is the hex of the first Length bytes of the output area, made
  // in a hex buffer of the area's size: with its terminator, the hex of
  // 2047 bytes is the most that fits.
  if (length > kMaxEncryptLength) return RefuseOverrun(out);
  CipherArea output{};
  uint16_t out_length = 0;
  if (out.SetResult(call(index, length, text.data(), output.data(),
                         has_out_length ? &out_length : nullptr))) {
    out.Set("Result", UpperHex(output.data(), length));
    if (has_out_length) out.Set("wOutLength", out_length);
  }
  return true;
}

bool Encrypt(Members& in, Reply& out, EncryptOp op) {
  return Encrypt(in, out, true, op);
}

bool Encrypt(Members& in, Reply& out, TripleEncryptOp op) {
  return Encrypt(
      in, out, false,
      [op](int32_t index, int32_t length, const char* text, uint8_t* output,
           uint16_t*) { return op(index, length, text, output); });
}

// Length counts hex characters of "Text"; the key gets Length / 2 bytes,
// truncated toward zero and passed also when negative.
template <typename Call>
bool Decrypt(Members& in, Reply& out, bool has_out_length, Call call) {
  const int32_t index = in.Int("Index");
  const int32_t length = in.Int("Length");
  const std::string_view text = in.Text("Text");
  if (!in.ok()) return false;
  CipherArea input{};
  if (!DecodeHex(text.data(), length, input)) return RefuseOverrun(out);
  CipherArea output{};
  uint16_t out_length = 0;
  if (out.SetResult(call(index, length / 2, input.data(), output.data(),
                         has_out_length ? &out_length : nullptr))) {
    out.Set("Result", TextOf(output));  // ends at the area's end at the latest
    if (has_out_length) out.Set("wOutLength", out_length);
  }
  return true;
}

bool Decrypt(Members& in, Reply& out, DecryptOp op) {
  return Decrypt(in, out, true, op);
}

bool Decrypt(Members& in, Reply& out, TripleDecryptOp op) {
  return Decrypt(
      in, out, false,
      [op](int32_t index, int32_t length, const uint8_t* input, uint8_t* output,
           uint16_t*) { return op(index, length, input, output); });
}

// The 3DES set-key operation always gets the flag 1.
uint32_t TripleDesSetKeyOp(int32_t index, const char* key) {
  return key_3des_set_key(index, key, 1);
}

}  // namespace

bool TripleDesSetKey(Members& in, Reply& out) {
  return Relay(in, out, "Key", TripleDesSetKeyOp);
}

bool TripleDesEncrypt(Members& in, Reply& out) {
  return Encrypt(in, out, key_3des_encrypt);
}

bool TripleDesDecrypt(Members& in, Reply& out) {
  return Decrypt(in, out, key_3des_decrypt);
}

bool DesSetKey(Members& in, Reply& out) {
  return Relay(in, out, "Key", key_des_set_key);
}

bool DesEncrypt(Members& in, Reply& out) {
  return Encrypt(in, out, key_des_encrypt);
}

bool DesDecrypt(Members& in, Reply& out) {
  return Decrypt(in, out, key_des_decrypt);
}

bool Sm4SetKey(Members& in, Reply& out) {
  return Relay(in, out, "Key", key_sm4_set_key);
}

bool Sm4Encrypt(Members& in, Reply& out) {
  return Encrypt(in, out, key_sm4_encrypt);
}

bool Sm4Decrypt(Members& in, Reply& out) {
  return Decrypt(in, out, key_sm4_decrypt);
}

}  // namespace protocol::commands
