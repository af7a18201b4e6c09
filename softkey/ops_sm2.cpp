// SM2 on the key's stored pair. Signing and decryption use the stored
// private key, verification and encryption the stored public key.
// Ciphertexts are the DER form that crypto::Sm2Encrypt writes; decryption
// takes them as hex text, as a page sends back what encryption gave it.
#include <cstring>
#include <string>

#include "protocol/codecs.h"
#include "protocol/key_library.h"
#include "softkey/op_support.h"
#include "softkey/operations.h"

using namespace softkey;

namespace {

using PrivateKey = std::array<uint8_t, crypto::kSm2PrivateKeySize>;
using PublicKey = std::array<uint8_t, crypto::kSm2PublicKeySize>;

// The user ID and the data of a signature, bounded.
uint32_t ReadSigned(const char* user_id, uint32_t user_id_length,
                    const char* data, uint32_t data_length,
                    std::string& id_text, std::vector<uint8_t>& message) {
  if (user_id_length > kMaxInputLength || data_length > kMaxInputLength) {
    return kErrLengthTooLarge;
  }
  std::vector<uint8_t> id;
  if (const uint32_t r = TextBytes(user_id, user_id_length, id)) return r;
  id_text.assign(id.begin(), id.end());
  return TextBytes(data, data_length, message);
}

// The ciphertext from its hex text of exactly `length` characters.
uint32_t ReadCiphertextHex(const char* data, uint32_t length,
                           std::vector<uint8_t>& ciphertext) {
  if (length > 2 * kMaxSm2CiphertextLength) return kErrLengthTooLarge;
  if (length == 0 || length % 2 != 0 || strnlen(data, length) < length) {
    return kErrBadCiphertextText;
  }
  ciphertext.resize(length / 2);
  if (protocol::HexDecode(data, static_cast<int>(length), ciphertext.data()) !=
      static_cast<int>(ciphertext.size())) {
    return kErrBadCiphertextText;
  }
  return kOk;
}

}  // namespace

namespace softkey::ops {

uint32_t key_sm2_create_key(int32_t index, uint8_t* private_key,
                            uint8_t* public_key) {
  if (private_key == nullptr || public_key == nullptr) return kErrNullArgument;
  return WithKey(index, SOFTKEY_ACCESS(key_sm2_create_key),
                 [&](KeyState& state, Session&) -> uint32_t {
                   PrivateKey d;
                   PublicKey q;
                   if (!crypto::Sm2CreateKey(d, q)) return kErrCryptoFailure;
                   state.sm2_private = d;
                   state.sm2_public = q;
                   std::memcpy(private_key, d.data(), d.size());
                   std::memcpy(public_key, q.data(), q.size());
                   crypto::Wipe(d.data(), d.size());
                   return kOk;
                 });
}

uint32_t key_sm2_calc_public_key(int32_t index, const uint8_t* private_key,
                                 uint8_t* public_key) {
  if (private_key == nullptr || public_key == nullptr) return kErrNullArgument;
  return WithKey(
      index, SOFTKEY_ACCESS(key_sm2_calc_public_key),
      [&](KeyState&, Session&) -> uint32_t {
        PublicKey q;
        if (!crypto::Sm2PublicFromPrivate(
                crypto::ByteView(private_key, crypto::kSm2PrivateKeySize), q)) {
          return kErrBadSm2PrivateKey;
        }
        std::memcpy(public_key, q.data(), q.size());
        return kOk;
      });
}

uint32_t key_sm2_set_private_key(int32_t index, const uint8_t* private_key) {
  if (private_key == nullptr) return kErrNullArgument;
  return WithKey(index, SOFTKEY_ACCESS(key_sm2_set_private_key),
                 [&](KeyState& state, Session&) -> uint32_t {
                   PrivateKey d;
                   std::memcpy(d.data(), private_key, d.size());
                   PublicKey q;
                   const bool valid = crypto::Sm2PublicFromPrivate(View(d), q);
                   // The pair stays a pair.
                   if (valid) {
                     state.sm2_private = d;
                     state.sm2_public = q;
                   }
                   crypto::Wipe(d.data(), d.size());
                   return valid ? kOk : kErrBadSm2PrivateKey;
                 });
}

uint32_t key_sm2_set_public_key(int32_t index, const uint8_t* public_key) {
  if (public_key == nullptr) return kErrNullArgument;
  return WithKey(index, SOFTKEY_ACCESS(key_sm2_set_public_key),
                 [&](KeyState& state, Session&) -> uint32_t {
                   PublicKey q;
                   std::memcpy(q.data(), public_key, q.size());
                   if (!crypto::Sm2ValidPublicKey(View(q))) {
                     return kErrBadSm2PublicKey;
                   }
                   state.sm2_public = q;
                   return kOk;
                 });
}

uint32_t key_sm2_sign(int32_t index, const char* user_id,
                      uint32_t user_id_length, const char* data,
                      uint32_t data_length, uint8_t* r, uint8_t* s) {
  if (!user_id || !data || !r || !s) return kErrNullArgument;
  return WithSm2Key(
      index, SOFTKEY_ACCESS(key_sm2_sign),
      [&](KeyState& state, Session&, Sm2KeyCache& keys) -> uint32_t {
        std::string id;
        std::vector<uint8_t> message;
        if (const uint32_t result = ReadSigned(user_id, user_id_length, data,
                                               data_length, id, message)) {
          return result;
        }
        if (!state.sm2_private) return kErrKeyNotSet;
        // The pair of the private key, with the public point derived from
        // it: the stored public key may belong to another pair.
        const crypto::Sm2Key* key = keys.Private(state);
        std::array<uint8_t, 32> sig_r;
        std::array<uint8_t, 32> sig_s;
        if (key == nullptr ||
            !crypto::Sm2Sign(*key, id, message, sig_r, sig_s)) {
          return kErrCryptoFailure;
        }
        std::memcpy(r, sig_r.data(), sig_r.size());
        std::memcpy(s, sig_s.data(), sig_s.size());
        return kOk;
      });
}

uint32_t key_sm2_verify(int32_t index, const char* user_id,
                        uint32_t user_id_length, const char* data,
                        uint32_t data_length, const uint8_t* r,
                        const uint8_t* s) {
  if (!user_id || !data || !r || !s) return kErrNullArgument;
  return WithSm2Key(
      index, SOFTKEY_ACCESS(key_sm2_verify),
      [&](KeyState& state, Session&, Sm2KeyCache& keys) -> uint32_t {
        std::string id;
        std::vector<uint8_t> message;
        if (const uint32_t result = ReadSigned(user_id, user_id_length, data,
                                               data_length, id, message)) {
          return result;
        }
        if (!state.sm2_public) return kErrKeyNotSet;
        // A stored point off the curve verifies nothing.
        const crypto::Sm2Key* key = keys.Public(state);
        return key != nullptr &&
                       crypto::Sm2Verify(
                           *key, id, message,
                           crypto::ByteView(r, kKeySm2SignaturePartSize),
                           crypto::ByteView(s, kKeySm2SignaturePartSize))
                   ? kOk
                   : kErrSignatureInvalid;
      });
}

uint32_t key_sm2_encrypt(int32_t index, const char* data, uint32_t length,
                         uint8_t* out, uint16_t* out_count) {
  if (!data || !out || !out_count) return kErrNullArgument;
  return WithSm2Key(
      index, SOFTKEY_ACCESS(key_sm2_encrypt),
      [&](KeyState& state, Session&, Sm2KeyCache& keys) -> uint32_t {
        if (length > kMaxInputLength) return kErrLengthTooLarge;
        // Refused by its length alone, so that the answer does not
        // depend on the random point.
        if (length > kMaxSm2PlaintextLength) return kErrOutputTooLarge;
        if (length == 0) return kErrEmptyInput;
        if (!state.sm2_public) return kErrKeyNotSet;
        std::vector<uint8_t> plaintext;
        if (const uint32_t r = TextBytes(data, length, plaintext)) return r;
        const crypto::Sm2Key* key = keys.Public(state);
        crypto::Bytes ciphertext;
        if (key == nullptr ||
            !crypto::Sm2Encrypt(*key, plaintext, ciphertext)) {
          return kErrCryptoFailure;
        }
        if (ciphertext.size() > kMaxSm2CiphertextLength) {
          return kErrOutputTooLarge;
        }
        std::memcpy(out, ciphertext.data(), ciphertext.size());
        *out_count = static_cast<uint16_t>(ciphertext.size());
        return kOk;
      });
}

uint32_t key_sm2_decrypt(int32_t index, const char* data, uint32_t length,
                         uint8_t* out, uint16_t* out_count) {
  if (!data || !out || !out_count) return kErrNullArgument;
  return WithSm2Key(
      index, SOFTKEY_ACCESS(key_sm2_decrypt),
      [&](KeyState& state, Session&, Sm2KeyCache& keys) -> uint32_t {
        std::vector<uint8_t> ciphertext;
        if (const uint32_t r = ReadCiphertextHex(data, length, ciphertext)) {
          return r;
        }
        if (!state.sm2_private) return kErrKeyNotSet;
        const crypto::Sm2Key* key = keys.Private(state);
        crypto::Bytes plaintext;
        if (key == nullptr ||
            !crypto::Sm2Decrypt(*key, ciphertext, plaintext)) {
          return kErrDecryptFailed;
        }
        // Shorter than its ciphertext, so it fits the area.
        const bool fits = plaintext.size() <= kMaxSm2CiphertextLength;
        if (fits) {
          if (!plaintext.empty()) {
            std::memcpy(out, plaintext.data(), plaintext.size());
          }
          *out_count = static_cast<uint16_t>(plaintext.size());
        }
        crypto::Wipe(plaintext);
        return fits ? kOk : kErrOutputTooLarge;
      });
}

}  // namespace softkey::ops
