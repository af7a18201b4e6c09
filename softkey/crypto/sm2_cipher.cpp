// SM2 encryption; the ciphertext is OpenSSL's DER SEQUENCE of C1.x, C1.y,
// C3 and C2.
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "softkey/crypto/crypto.h"
#include "softkey/crypto/library.h"
#include "softkey/crypto/sm2_key.h"

namespace softkey::crypto {
namespace {

// True when the bytes are exactly one DER SEQUENCE: OpenSSL's reader stops
// at the structure's end and would let trailing bytes pass.
bool IsOneDerSequence(ByteView der) {
  if (der.size < 2 || der.data[0] != 0x30) return false;
  const uint8_t first = der.data[1];
  if (first < 0x80) return der.size == 2u + first;
  const size_t length_bytes = first & 0x7f;
  if (length_bytes == 0 || length_bytes > sizeof(size_t) ||
      der.size < 2 + length_bytes) {
    return false;
  }
  size_t length = 0;
  for (size_t i = 0; i < length_bytes; ++i) {
    length = length << 8 | der.data[2 + i];
  }
  return length == der.size - 2 - length_bytes;
}

bool EncryptWith(EVP_PKEY* key, ByteView plaintext, Bytes& ciphertext) {
  // An empty message has no key stream to test for all zero bits, so the
  // algorithm has nothing to give.
  if (key == nullptr || plaintext.data == nullptr || plaintext.size == 0) {
    return false;
  }
  detail::PkeyCtxPtr ctx(
      EVP_PKEY_CTX_new_from_pkey(detail::Library::Get().ctx(), key, nullptr));
  size_t size = 0;
  if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) != 1 ||
      EVP_PKEY_encrypt(ctx.get(), nullptr, &size, plaintext.data,
                       plaintext.size) != 1) {
    return false;
  }
  ciphertext.resize(size);
  if (EVP_PKEY_encrypt(ctx.get(), ciphertext.data(), &size, plaintext.data,
                       plaintext.size) != 1) {
    ciphertext.clear();
    return false;
  }
  ciphertext.resize(size);
  return true;
}

bool DecryptWith(EVP_PKEY* key, ByteView ciphertext, Bytes& plaintext) {
  if (key == nullptr || ciphertext.data == nullptr ||
      !IsOneDerSequence(ciphertext)) {
    return false;
  }
  detail::PkeyCtxPtr ctx(
      EVP_PKEY_CTX_new_from_pkey(detail::Library::Get().ctx(), key, nullptr));
  size_t size = 0;
  if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) != 1 ||
      EVP_PKEY_decrypt(ctx.get(), nullptr, &size, ciphertext.data,
                       ciphertext.size) != 1) {
    return false;
  }
  plaintext.resize(size);
  if (EVP_PKEY_decrypt(ctx.get(), plaintext.data(), &size, ciphertext.data,
                       ciphertext.size) != 1 ||
      size == 0) {
    // Whatever a failed decryption left behind is not to be read.
    OPENSSL_cleanse(plaintext.data(), plaintext.size());
    plaintext.clear();
    return false;
  }
  plaintext.resize(size);
  return true;
}

}  // namespace

bool Sm2Encrypt(ByteView public_key, ByteView plaintext, Bytes& ciphertext) {
  if (plaintext.data == nullptr || plaintext.size == 0) return false;
  detail::PkeyPtr key = detail::Sm2PublicPkey(public_key);
  return EncryptWith(key.get(), plaintext, ciphertext);
}

bool Sm2Decrypt(ByteView private_key, ByteView ciphertext, Bytes& plaintext) {
  if (ciphertext.data == nullptr || !IsOneDerSequence(ciphertext)) {
    return false;
  }
  detail::PkeyPtr key = detail::Sm2PrivatePkey(private_key);
  return DecryptWith(key.get(), ciphertext, plaintext);
}

bool Sm2Encrypt(const Sm2Key& key, ByteView plaintext, Bytes& ciphertext) {
  return EncryptWith(detail::PkeyOf(key), plaintext, ciphertext);
}

bool Sm2Decrypt(const Sm2Key& key, ByteView ciphertext, Bytes& plaintext) {
  return key.has_private() &&
         DecryptWith(detail::PkeyOf(key), ciphertext, plaintext);
}

}  // namespace softkey::crypto
