/*
 * Builds one OpenSSL library context on first use and fetches the ciphers, digests, HMAC, PBKDF2
 * and the SM2 group through it. The constructor reports no failure: a handle that could not be
 * filled stays null, and the code that needs it tests for that.
 */
#include "softkey/crypto/library.h"

#include <openssl/obj_mac.h>

namespace softkey::crypto::detail {

const Library& Library::Get() {
  static const Library library;
  return library;
}

Library::Library() : ctx_(OSSL_LIB_CTX_new()) {
  if (!ctx_) return;
  // Single DES lives in the legacy provider only.
  default_provider_.reset(OSSL_PROVIDER_load(ctx_.get(), "default"));
  // Loading a provider explicitly turns off OpenSSL's automatic fallback to the default one, so
  // both are loaded by name.
  legacy_provider_.reset(OSSL_PROVIDER_load(ctx_.get(), "legacy"));

  OSSL_LIB_CTX* ctx = ctx_.get();
  des_.reset(EVP_CIPHER_fetch(ctx, "DES-ECB", nullptr));
  two_key_des_.reset(EVP_CIPHER_fetch(ctx, "DES-EDE-ECB", nullptr));
  three_key_des_.reset(EVP_CIPHER_fetch(ctx, "DES-EDE3-ECB", nullptr));
  sm4_.reset(EVP_CIPHER_fetch(ctx, "SM4-ECB", nullptr));
  md5_.reset(EVP_MD_fetch(ctx, "MD5", nullptr));
  sha1_.reset(EVP_MD_fetch(ctx, "SHA1", nullptr));
  sm3_.reset(EVP_MD_fetch(ctx, "SM3", nullptr));
  hmac_.reset(EVP_MAC_fetch(ctx, "HMAC", nullptr));
  pbkdf2_.reset(EVP_KDF_fetch(ctx, "PBKDF2", nullptr));

  sm2_group_.reset(EC_GROUP_new_by_curve_name_ex(ctx, nullptr, NID_sm2));
  if (sm2_group_) {
    BignumPtr limit(BN_dup(EC_GROUP_get0_order(sm2_group_.get())));
    if (limit && BN_sub_word(limit.get(), 1)) {
      sm2_order_minus_one_ = std::move(limit);
    }
  }
}

}  // namespace softkey::crypto::detail
