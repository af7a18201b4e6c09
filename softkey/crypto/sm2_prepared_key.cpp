// SM2 keys imported once and held by the caller.
#include <openssl/crypto.h>

#include <algorithm>

#include "softkey/crypto/crypto.h"
#include "softkey/crypto/sm2_key.h"

namespace softkey::crypto {
namespace detail {

// Wipes the whole array whatever source_size says. The pkey handle is released after this body has
// run.
Sm2KeyData::~Sm2KeyData() { OPENSSL_cleanse(source.data(), source.size()); }

}  // namespace detail

// These members are defined here because destroying the unique_ptr needs the complete Sm2KeyData,
// which crypto.h only declares.
Sm2Key::Sm2Key() noexcept = default;
Sm2Key::~Sm2Key() = default;
Sm2Key::Sm2Key(Sm2Key&& other) noexcept = default;
Sm2Key& Sm2Key::operator=(Sm2Key&& other) noexcept = default;

Sm2Key Sm2Key::FromPrivate(ByteView private_key) {
  Sm2Key key;
  // The import comes first: its success proves that the bytes are non-null and 32 long, so the
  // copy below fits the 64-byte source.
  detail::PkeyPtr pkey = detail::Sm2KeyPair(private_key);
  if (!pkey) return key;
  key.data_ = std::make_unique<detail::Sm2KeyData>();
  key.data_->pkey = std::move(pkey);
  key.data_->has_private = true;
  std::copy(private_key.data, private_key.data + private_key.size,
            key.data_->source.begin());
  key.data_->source_size = private_key.size;
  return key;
}

Sm2Key Sm2Key::FromPublic(ByteView public_key) {
  Sm2Key key;
  detail::PkeyPtr pkey = detail::Sm2PublicPkey(public_key);
  if (!pkey) return key;
  key.data_ = std::make_unique<detail::Sm2KeyData>();
  key.data_->pkey = std::move(pkey);
  std::copy(public_key.data, public_key.data + public_key.size,
            key.data_->source.begin());
  // The size is 64 here and 32 in FromPrivate, so MadeFrom never matches a private key against a
  // public one.
  key.data_->source_size = public_key.size;
  return key;
}

bool Sm2Key::has_private() const { return data_ && data_->has_private; }

bool Sm2Key::MadeFrom(ByteView key_bytes) const {
  // The size test also keeps the comparison within both buffers; only the contents, not the
  // length, are compared in constant time.
  return data_ && key_bytes.data != nullptr &&
         key_bytes.size == data_->source_size &&
         CRYPTO_memcmp(key_bytes.data, data_->source.data(), key_bytes.size) ==
             0;
}

}  // namespace softkey::crypto
