// SM2 keys: range and curve checks, derivation, and EVP_PKEYs built from
// raw bytes.
#include "softkey/crypto/sm2_key.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>

#include "softkey/crypto/library.h"

namespace softkey::crypto {
namespace detail {

// Every private key given as raw bytes passes through here, so the length and range rules are kept
// in one place. A key must be exactly 32 bytes, leading zeros included.
SecretBignumPtr Sm2PrivateScalar(ByteView private_key) {
  const BIGNUM* limit = Library::Get().sm2_order_minus_one();
  if (limit == nullptr || private_key.data == nullptr ||
      private_key.size != kSm2PrivateKeySize) {
    return nullptr;
  }
  // The secure heap is used if the process has set one up, ordinary memory otherwise; the handle's
  // BN_clear_free wipes the number in both cases.
  SecretBignumPtr scalar(BN_secure_new());
  if (!scalar) return nullptr;
  // Asks OpenSSL's big number code for its constant-time paths where it has them.
  BN_set_flags(scalar.get(), BN_FLG_CONSTTIME);
  // limit is n-1 and itself refused: n-2 compares below it and passes, n-1 compares equal and
  // fails. Signing inverts 1 + d modulo n, which has no inverse for d = n-1.
  if (BN_bin2bn(private_key.data, static_cast<int>(private_key.size),
                scalar.get()) == nullptr ||
      BN_is_zero(scalar.get()) || BN_cmp(scalar.get(), limit) >= 0) {
    return nullptr;
  }
  return scalar;
}

bool Sm2PointOf(const BIGNUM* scalar, Sm2Point& point) {
  const EC_GROUP* group = Library::Get().sm2_group();
  if (group == nullptr || scalar == nullptr) return false;
  EcPointPtr product(EC_POINT_new(group));
  // The scalar goes in the generator's place, and the null arguments leave out a second point. The
  // encoding must fill all 65 bytes; the point at infinity would encode as a single byte and fail
  // the comparison.
  return product &&
         EC_POINT_mul(group, product.get(), scalar, nullptr, nullptr,
                      nullptr) == 1 &&
         EC_POINT_point2oct(group, product.get(), POINT_CONVERSION_UNCOMPRESSED,
                            point.data(), point.size(),
                            nullptr) == point.size();
}

bool Sm2PointFromPublicKey(ByteView public_key, Sm2Point& point) {
  const EC_GROUP* group = Library::Get().sm2_group();
  if (group == nullptr || public_key.data == nullptr ||
      public_key.size != kSm2PublicKeySize) {
    return false;
  }
  // The prefix byte makes the 64 raw bytes the 65-byte form the decoder reads. point is written
  // before the curve check, so after a false return it may hold refused bytes and must not be
  // used.
  point[0] = POINT_CONVERSION_UNCOMPRESSED;
  std::copy(public_key.data, public_key.data + public_key.size,
            point.begin() + 1);
  // Decoding refuses coordinates outside the field and points off the
  // curve; the check after it says so in as many words.
  EcPointPtr decoded(EC_POINT_new(group));
  return decoded &&
         EC_POINT_oct2point(group, decoded.get(), point.data(), point.size(),
                            nullptr) == 1 &&
         EC_POINT_is_on_curve(group, decoded.get(), nullptr) == 1;
}

// Range and curve checks are the callers' work, and so is passing a point that belongs to the
// scalar: the two are not compared here. The builder refers to the scalar until the array is made,
// so the scalar must stay alive through this call.
PkeyPtr Sm2Pkey(const BIGNUM* scalar, const Sm2Point* point) {
  ParamBldPtr builder(OSSL_PARAM_BLD_new());
  if (!builder ||
      OSSL_PARAM_BLD_push_utf8_string(builder.get(), OSSL_PKEY_PARAM_GROUP_NAME,
                                      "SM2", 0) != 1 ||
      (scalar != nullptr &&
       OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_PRIV_KEY,
                              scalar) != 1) ||
      (point != nullptr &&
       OSSL_PARAM_BLD_push_octet_string(builder.get(), OSSL_PKEY_PARAM_PUB_KEY,
                                        point->data(), point->size()) != 1)) {
    return nullptr;
  }
  // A secure scalar lands in the secure part of the array, which
  // OSSL_PARAM_free wipes.
  ParamsPtr params(OSSL_PARAM_BLD_to_param(builder.get()));
  PkeyCtxPtr ctx(
      EVP_PKEY_CTX_new_from_name(Library::Get().ctx(), "SM2", nullptr));
  if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1) {
    return nullptr;
  }
  EVP_PKEY* key = nullptr;
  // A scalar without a point also takes the key pair selection, since the public-key selection
  // would leave the scalar out.
  const int selection =
      scalar != nullptr ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY;
  if (EVP_PKEY_fromdata(ctx.get(), &key, selection, params.get()) != 1) {
    return nullptr;
  }
  return PkeyPtr(key);
}

PkeyPtr Sm2PublicPkey(ByteView public_key) {
  Sm2Point point;
  if (!Sm2PointFromPublicKey(public_key, point)) return nullptr;
  return Sm2Pkey(nullptr, &point);
}

PkeyPtr Sm2KeyPair(ByteView private_key) {
  SecretBignumPtr scalar = Sm2PrivateScalar(private_key);
  Sm2Point point;
  if (!scalar || !Sm2PointOf(scalar.get(), point)) return nullptr;
  return Sm2Pkey(scalar.get(), &point);
}

PkeyPtr Sm2PrivatePkey(ByteView private_key) {
  // Skips the point multiplication that Sm2KeyPair pays for. Signing cannot use this key, because
  // Z_A hashes the public point.
  SecretBignumPtr scalar = Sm2PrivateScalar(private_key);
  if (!scalar) return nullptr;
  return Sm2Pkey(scalar.get(), nullptr);
}

}  // namespace detail

bool Sm2CreateKey(std::array<uint8_t, kSm2PrivateKeySize>& private_key,
                  std::array<uint8_t, kSm2PublicKeySize>& public_key) {
  // Uniform over [1, n-2] by rejection; n is so close to 2^256 that a
  // second draw is almost never needed, and a hundred failing ones mean a
  // broken generator.
  OSSL_LIB_CTX* ctx = detail::Library::Get().ctx();
  for (int attempt = 0; attempt < 100; ++attempt) {
    // Draws straight into the caller's array, from the generator OpenSSL keeps apart for private
    // values.
    if (RAND_priv_bytes_ex(ctx, private_key.data(), private_key.size(), 0) !=
        1) {
      break;
    }
    detail::SecretBignumPtr scalar = detail::Sm2PrivateScalar(
        ByteView(private_key.data(), private_key.size()));
    // Zero and values from n-1 up come back null and are drawn again. Reducing them modulo n
    // instead would make some keys likelier than others.
    if (!scalar) continue;
    detail::Sm2Point point;
    // Unlike a rejected draw, a failed multiplication is a library failure, so it ends the loop,
    // as a failing generator does.
    if (!detail::Sm2PointOf(scalar.get(), point)) break;
    // Drops the prefix byte: 65 bytes of point become the 64 of X || Y.
    std::copy(point.begin() + 1, point.end(), public_key.begin());
    return true;
  }
  // Reached by either break or after a hundred rejected draws. The array may hold a drawn scalar,
  // so it is wiped; public_key has not been written.
  OPENSSL_cleanse(private_key.data(), private_key.size());
  return false;
}

bool Sm2PublicFromPrivate(ByteView private_key,
                          std::array<uint8_t, kSm2PublicKeySize>& public_key) {
  detail::SecretBignumPtr scalar = detail::Sm2PrivateScalar(private_key);
  detail::Sm2Point point;
  if (!scalar || !detail::Sm2PointOf(scalar.get(), point)) return false;
  std::copy(point.begin() + 1, point.end(), public_key.begin());
  return true;
}

bool Sm2ValidPublicKey(ByteView public_key) {
  detail::Sm2Point point;
  return detail::Sm2PointFromPublicKey(public_key, point);
}

}  // namespace softkey::crypto
