// The one OpenSSL library context of the software key, with the algorithms
// fetched from it once. Built on first use (thread-safe) and shared by all
// threads: fetched algorithms and the curve group are only read after that.
#pragma once

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include "softkey/crypto/crypto.h"
#include "softkey/crypto/handles.h"

namespace softkey::crypto::detail {

class Library {
 public:
  // Never null. An algorithm that could not be fetched reads as null, so
  // only the functions that need it fail.
  static const Library& Get();

  OSSL_LIB_CTX* ctx() const { return ctx_.get(); }
  // ECB ciphers.
  const EVP_CIPHER* des() const { return des_.get(); }
  const EVP_CIPHER* two_key_des() const { return two_key_des_.get(); }
  const EVP_CIPHER* three_key_des() const { return three_key_des_.get(); }
  const EVP_CIPHER* sm4() const { return sm4_.get(); }
  const EVP_MD* md5() const { return md5_.get(); }
  const EVP_MD* sha1() const { return sha1_.get(); }
  const EVP_MD* sm3() const { return sm3_.get(); }
  EVP_MAC* hmac() const { return hmac_.get(); }
  EVP_KDF* pbkdf2() const { return pbkdf2_.get(); }
  const EC_GROUP* sm2_group() const { return sm2_group_.get(); }
  // n - 1 of the SM2 group: private keys lie below it.
  const BIGNUM* sm2_order_minus_one() const {
    return sm2_order_minus_one_.get();
  }

  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

 private:
  static void Unload(OSSL_PROVIDER* provider) {
    OSSL_PROVIDER_unload(provider);
  }
  using ProviderPtr = Handle<OSSL_PROVIDER, Unload>;

  Library();
  ~Library() = default;

  // Declared in the order of building; members go in reverse, so the
  // context outlives everything fetched from it.
  LibCtxPtr ctx_;
  ProviderPtr default_provider_;
  ProviderPtr legacy_provider_;
  CipherPtr des_;
  CipherPtr two_key_des_;
  CipherPtr three_key_des_;
  CipherPtr sm4_;
  MdPtr md5_;
  MdPtr sha1_;
  MdPtr sm3_;
  MacPtr hmac_;
  KdfPtr pbkdf2_;
  EcGroupPtr sm2_group_;
  BignumPtr sm2_order_minus_one_;
};

// True for a view that points at its bytes or is empty.
inline bool Readable(ByteView view) {
  return view.data != nullptr || view.size == 0;
}

}  // namespace softkey::crypto::detail
