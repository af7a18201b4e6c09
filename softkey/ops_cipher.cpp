// DES, 3DES and SM4 in ECB mode without padding. Keys are set as hex text;
// encryption reads `length` bytes of the caller's text (its terminator at
// the most), decryption `length` bytes of the caller's input area, and
// both write `length` bytes.
#include <cstring>
#include <initializer_list>

#include "protocol/codecs.h"
#include "protocol/key_library.h"
#include "softkey/op_support.h"
#include "softkey/operations.h"

using namespace softkey;
using crypto::Cipher;

namespace {

// The one form of key text that key_3des_set_key takes: hex digits.
constexpr int32_t k3desKeyIsHex = 1;

// Hex text of one of the given digit counts, in either letter case.
uint32_t ParseHexKey(const char* text, std::initializer_list<size_t> digits,
                     std::vector<uint8_t>& key) {
  const std::optional<size_t> length = BoundedLength(text, 48);
  if (!length) return kErrBadKeyText;
  bool allowed = false;
  for (size_t count : digits) allowed = allowed || *length == count;
  if (!allowed) return kErrBadKeyText;
  std::vector<uint8_t> bytes(*length / 2);
  if (protocol::HexDecode(text, static_cast<int>(*length), bytes.data()) !=
      static_cast<int>(bytes.size())) {
    return kErrBadKeyText;
  }
  key = std::move(bytes);
  return kOk;
}

// `refusal`: the code of an argument found wrong before, or kOk.
uint32_t SetKey(int32_t index, Access access, const char* text,
                std::initializer_list<size_t> digits,
                std::vector<uint8_t> KeyState::*key, uint32_t refusal = kOk) {
  if (text == nullptr) return kErrNullArgument;
  return WithKey(index, access, [&](KeyState& state, Session&) -> uint32_t {
    if (refusal != kOk) return refusal;
    std::vector<uint8_t> bytes;
    if (const uint32_t r = ParseHexKey(text, digits, bytes)) return r;
    state.*key = std::move(bytes);
    return kOk;
  });
}

struct CipherUse {
  Cipher cipher;
  std::vector<uint8_t> KeyState::*key;
  bool encrypt;
};

// `text` for encryption, `in` for decryption; the other is null.
uint32_t Crypt(int32_t index, Access access, const CipherUse& use,
               int32_t length, const char* text, const uint8_t* in,
               uint8_t* out, uint16_t* out_length) {
  if ((text == nullptr && in == nullptr) || out == nullptr) {
    return kErrNullArgument;
  }
  return WithKey(index, access, [&](KeyState& state, Session&) -> uint32_t {
    if (const uint32_t r = CheckLength(length, kKeyCipherAreaSize)) return r;
    const size_t size = static_cast<size_t>(length);
    if (size % crypto::BlockSize(use.cipher) != 0) return kErrNotBlockMultiple;
    const std::vector<uint8_t>& key = state.*use.key;
    if (key.empty()) return kErrKeyNotSet;
    if (size > 0) {
      std::vector<uint8_t> input;
      if (text == nullptr) {
        input.assign(in, in + size);
      } else if (const uint32_t r = TextBytes(text, size, input)) {
        return r;
      }
      const bool done = use.encrypt
                            ? crypto::BlockEncrypt(use.cipher, key, input, out)
                            : crypto::BlockDecrypt(use.cipher, key, input, out);
      crypto::Wipe(input);  // the plaintext, when encrypting
      if (!done) return kErrCryptoFailure;
    }
    if (out_length != nullptr) *out_length = static_cast<uint16_t>(size);
    return kOk;
  });
}

constexpr CipherUse kDesEncrypt{Cipher::kDes, &KeyState::des_key, true};
constexpr CipherUse kDesDecrypt{Cipher::kDes, &KeyState::des_key, false};
constexpr CipherUse k3desEncrypt{Cipher::kTripleDes, &KeyState::triple_des_key,
                                 true};
constexpr CipherUse k3desDecrypt{Cipher::kTripleDes, &KeyState::triple_des_key,
                                 false};
constexpr CipherUse kSm4Encrypt{Cipher::kSm4, &KeyState::sm4_key, true};
constexpr CipherUse kSm4Decrypt{Cipher::kSm4, &KeyState::sm4_key, false};

}  // namespace

namespace softkey::ops {

uint32_t key_3des_set_key(int32_t index, const char* key, int32_t flag) {
  return SetKey(index, SOFTKEY_ACCESS(key_3des_set_key), key, {32, 48},
                &KeyState::triple_des_key,
                flag == k3desKeyIsHex ? kOk : kErrBad3desFlag);
}

uint32_t key_3des_encrypt(int32_t index, int32_t length, const char* text,
                          uint8_t* out) {
  return Crypt(index, SOFTKEY_ACCESS(key_3des_encrypt), k3desEncrypt, length,
               text, nullptr, out, nullptr);
}

uint32_t key_3des_decrypt(int32_t index, int32_t length, const uint8_t* in,
                          uint8_t* out) {
  return Crypt(index, SOFTKEY_ACCESS(key_3des_decrypt), k3desDecrypt, length,
               nullptr, in, out, nullptr);
}

uint32_t key_des_set_key(int32_t index, const char* key) {
  return SetKey(index, SOFTKEY_ACCESS(key_des_set_key), key, {16},
                &KeyState::des_key);
}

uint32_t key_des_encrypt(int32_t index, int32_t length, const char* text,
                         uint8_t* out, uint16_t* out_length) {
  if (out_length == nullptr) return kErrNullArgument;
  return Crypt(index, SOFTKEY_ACCESS(key_des_encrypt), kDesEncrypt, length,
               text, nullptr, out, out_length);
}

uint32_t key_des_decrypt(int32_t index, int32_t length, const uint8_t* in,
                         uint8_t* out, uint16_t* out_length) {
  if (out_length == nullptr) return kErrNullArgument;
  return Crypt(index, SOFTKEY_ACCESS(key_des_decrypt), kDesDecrypt, length,
               nullptr, in, out, out_length);
}

uint32_t key_sm4_set_key(int32_t index, const char* key) {
  return SetKey(index, SOFTKEY_ACCESS(key_sm4_set_key), key, {32},
                &KeyState::sm4_key);
}

uint32_t key_sm4_encrypt(int32_t index, int32_t length, const char* text,
                         uint8_t* out, uint16_t* out_length) {
  if (out_length == nullptr) return kErrNullArgument;
  return Crypt(index, SOFTKEY_ACCESS(key_sm4_encrypt), kSm4Encrypt, length,
               text, nullptr, out, out_length);
}

uint32_t key_sm4_decrypt(int32_t index, int32_t length, const uint8_t* in,
                         uint8_t* out, uint16_t* out_length) {
  if (out_length == nullptr) return kErrNullArgument;
  return Crypt(index, SOFTKEY_ACCESS(key_sm4_decrypt), kSm4Decrypt, length,
               nullptr, in, out, out_length);
}

}  // namespace softkey::ops
