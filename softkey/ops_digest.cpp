// Digests, HMACs and SM3. Each reads `length` bytes of the caller's text,
// its terminator at the most (a length past it is refused), and writes the
// result at the start of the 4096-byte output area.
#include <array>
#include <cstring>

#include "protocol/key_library.h"
#include "softkey/op_support.h"
#include "softkey/operations.h"

using namespace softkey;

namespace {

template <size_t N>
using DigestFunction = bool (*)(crypto::ByteView, std::array<uint8_t, N>&);
template <size_t N>
using HmacFunction = bool (*)(crypto::ByteView, crypto::ByteView,
                              std::array<uint8_t, N>&);

// Checks the length; kOk leaves the message, in the caller's text, in
// `message`. The output is written only after the digest is done, so it
// may share the caller's memory.
uint32_t ReadMessage(int32_t length, const char* text,
                     crypto::ByteView& message) {
  if (const uint32_t r = CheckLength(length, kMaxInputLength)) return r;
  return TextView(text, static_cast<size_t>(length), message);
}

template <size_t N>
uint32_t Digest(int32_t index, Access access, int32_t length, const char* text,
                uint8_t* out, DigestFunction<N> digest) {
  if (text == nullptr || out == nullptr) return kErrNullArgument;
  return WithKey(index, access, [&](KeyState&, Session&) -> uint32_t {
    crypto::ByteView message;
    if (const uint32_t r = ReadMessage(length, text, message)) return r;
    std::array<uint8_t, N> result;
    if (!digest(message, result)) return kErrCryptoFailure;
    std::memcpy(out, result.data(), N);
    return kOk;
  });
}

template <size_t N>
uint32_t Hmac(int32_t index, Access access, int32_t length, const char* text,
              uint8_t* out, std::vector<uint8_t> KeyState::*key,
              HmacFunction<N> hmac) {
  if (text == nullptr || out == nullptr) return kErrNullArgument;
  return WithKey(index, access, [&](KeyState& state, Session&) -> uint32_t {
    crypto::ByteView message;
    if (const uint32_t r = ReadMessage(length, text, message)) return r;
    if ((state.*key).empty()) return kErrKeyNotSet;
    std::array<uint8_t, N> result;
    if (!hmac(state.*key, message, result)) return kErrCryptoFailure;
    std::memcpy(out, result.data(), N);
    return kOk;
  });
}

// HMAC keys are the raw bytes of the key text, 1 to 64 of them.
uint32_t SetHmacKey(int32_t index, Access access, const char* text,
                    std::vector<uint8_t> KeyState::*key) {
  if (text == nullptr) return kErrNullArgument;
  return WithKey(index, access, [&](KeyState& state, Session&) -> uint32_t {
    const std::optional<size_t> length = BoundedLength(text, kMaxHmacKeyLength);
    if (!length || *length == 0) return kErrBadKeyText;
    return TextBytes(text, *length, state.*key);
  });
}

}  // namespace

namespace softkey::ops {

uint32_t key_md5(int32_t index, int32_t length, const char* text,
                 uint8_t* out) {
  return Digest<16>(index, SOFTKEY_ACCESS(key_md5), length, text, out,
                    crypto::Md5);
}

uint32_t key_set_md5_key(int32_t index, const char* key) {
  return SetHmacKey(index, SOFTKEY_ACCESS(key_set_md5_key), key,
                    &KeyState::hmac_md5_key);
}

uint32_t key_hmac_md5(int32_t index, int32_t length, const char* text,
                      uint8_t* out) {
  return Hmac<16>(index, SOFTKEY_ACCESS(key_hmac_md5), length, text, out,
                  &KeyState::hmac_md5_key, crypto::HmacMd5);
}

uint32_t key_sha1(int32_t index, int32_t length, const char* text,
                  uint8_t* out) {
  return Digest<20>(index, SOFTKEY_ACCESS(key_sha1), length, text, out,
                    crypto::Sha1);
}

uint32_t key_set_sha1_key(int32_t index, const char* key) {
  return SetHmacKey(index, SOFTKEY_ACCESS(key_set_sha1_key), key,
                    &KeyState::hmac_sha1_key);
}

uint32_t key_hmac_sha1(int32_t index, int32_t length, const char* text,
                       uint8_t* out) {
  return Hmac<20>(index, SOFTKEY_ACCESS(key_hmac_sha1), length, text, out,
                  &KeyState::hmac_sha1_key, crypto::HmacSha1);
}

uint32_t key_sm3(int32_t index, int32_t length, const char* text,
                 uint8_t* out) {
  return Digest<32>(index, SOFTKEY_ACCESS(key_sm3), length, text, out,
                    crypto::Sm3);
}

}  // namespace softkey::ops
