// Password hashing with PBKDF2-HMAC-SHA256.
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/kdf.h>

#include "softkey/crypto/crypto.h"
#include "softkey/crypto/library.h"

namespace softkey::crypto {
namespace {

using Hash = std::array<uint8_t, 32>;

// Hashing and checking both derive through here, so equal password, salt and iterations give equal
// bytes. Zero iterations are refused.
bool Derive(std::string_view password, const std::array<uint8_t, 16>& salt,
            uint32_t iterations, Hash& out) {
  EVP_KDF* pbkdf2 = detail::Library::Get().pbkdf2();
  if (pbkdf2 == nullptr || iterations == 0 ||
      (password.data() == nullptr && !password.empty())) {
    return false;
  }
  detail::KdfCtxPtr ctx(EVP_KDF_CTX_new(pbkdf2));
  if (!ctx) return false;
  // The KDF copies the octet strings; the const casts only fit the C API.
  static const char kEmpty[] = "";
  // An empty view may hold a null pointer; the parameter then points at kEmpty with length 0.
  char* password_bytes =
      const_cast<char*>(password.empty() ? kEmpty : password.data());
  // The parameter array keeps the address of this 64-bit copy, so it must live until
  // EVP_KDF_derive returns.
  uint64_t rounds = iterations;
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST,
                                       const_cast<char*>("SHA256"), 0),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_PASSWORD, password_bytes,
                                        password.size()),
      OSSL_PARAM_construct_octet_string(
          OSSL_KDF_PARAM_SALT, const_cast<uint8_t*>(salt.data()), salt.size()),
      OSSL_PARAM_construct_uint64(OSSL_KDF_PARAM_ITER, &rounds),
      OSSL_PARAM_construct_end()};
  return EVP_KDF_derive(ctx.get(), out.data(), out.size(), params) == 1;
}

}  // namespace

bool HashPassword(std::string_view password, uint32_t iterations,
                  PasswordHash& out) {
  if (iterations == 0 || !RandomBytes(out.salt.data(), out.salt.size())) {
    return false;
  }
  // The count is stored beside the salt because CheckPassword must repeat the derivation with
  // both.
  out.iterations = iterations;
  return Derive(password, out.salt, iterations, out.hash);
}

bool CheckPassword(std::string_view password, const PasswordHash& stored) {
  Hash derived;
  // The order matters: when Derive fails, derived is not filled, and the short circuit keeps it
  // from being compared. A default PasswordHash has 0 iterations and so matches no password.
  const bool ok =
      Derive(password, stored.salt, stored.iterations, derived) &&
      CRYPTO_memcmp(derived.data(), stored.hash.data(), derived.size()) == 0;
  // The result is held in ok so that a match and a mismatch both pass this wipe before returning.
  OPENSSL_cleanse(derived.data(), derived.size());
  return ok;
}

}  // namespace softkey::crypto
