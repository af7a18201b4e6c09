// SM2 keys between raw bytes and OpenSSL objects, shared by the signature
// and cipher code.
#pragma once

#include <array>
#include <cstdint>

#include "softkey/crypto/crypto.h"
#include "softkey/crypto/handles.h"

namespace softkey::crypto::detail {

// The uncompressed point: 04 || X || Y.
constexpr size_t kSm2PointSize = 1 + kSm2PublicKeySize;
using Sm2Point = std::array<uint8_t, kSm2PointSize>;

// The private scalar of 32 big-endian bytes; null unless it lies in
// [1, n-2]. Kept in memory that is wiped on release.
SecretBignumPtr Sm2PrivateScalar(ByteView private_key);
// d·G, uncompressed.
bool Sm2PointOf(const BIGNUM* scalar, Sm2Point& point);
// X || Y as an uncompressed point, if it lies on the curve.
bool Sm2PointFromPublicKey(ByteView public_key, Sm2Point& point);

// An SM2 EVP_PKEY of the parts given, either of which may be null.
PkeyPtr Sm2Pkey(const BIGNUM* scalar, const Sm2Point* point);
// Public key from X || Y; null for bytes off the curve.
PkeyPtr Sm2PublicPkey(ByteView public_key);
// Key pair from the private key, its public point derived.
PkeyPtr Sm2KeyPair(ByteView private_key);
// The private key alone, for decryption, which needs no public point.
PkeyPtr Sm2PrivatePkey(ByteView private_key);

// What an Sm2Key holds: the imported key and the bytes it was made from
// (kept to tell whether a stored key is still the same; wiped on release).
struct Sm2KeyData {
  PkeyPtr pkey;
  bool has_private = false;
  std::array<uint8_t, kSm2PublicKeySize> source{};
  size_t source_size = 0;
  ~Sm2KeyData();
};

// The imported key of a prepared key; null for an empty one.
inline EVP_PKEY* PkeyOf(const Sm2Key& key) {
  return key.empty() ? nullptr : key.data()->pkey.get();
}

}  // namespace softkey::crypto::detail
