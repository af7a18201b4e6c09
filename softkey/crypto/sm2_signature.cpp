// SM2 signatures over SM3(Z_A || data), R and S as 32-byte big-endian
// numbers outside, DER ECDSA-Sig-Value towards OpenSSL.
#include <openssl/ec.h>
#include <openssl/evp.h>

#include "softkey/crypto/crypto.h"
#include "softkey/crypto/library.h"
#include "softkey/crypto/sm2_key.h"

namespace softkey::crypto {
namespace {

using detail::Library;

// SEQUENCE of two INTEGERs below n: 2 + 2 * (2 + 33) bytes at most, which
// is also what OpenSSL asks of the buffer for a 256-bit group.
constexpr size_t kMaxDerSignatureSize = 72;
// The exact length of R and of S on the outside; a smaller number is padded with leading zeros.
constexpr size_t kSignaturePartSize = 32;

// The limit counts bytes: 8190 of them are 65520 bits, which fits the 16-bit length field. It also
// keeps the later cast to int in range. A null pointer is accepted only with size 0.
bool ValidUserId(std::string_view user_id) {
  return (user_id.data() != nullptr || user_id.empty()) &&
         user_id.size() <= kSm2MaxUserIdSize;
}

// A signing or verifying digest context on SM3 with the user ID set.
detail::MdCtxPtr StartDigest(EVP_PKEY* key, std::string_view user_id,
                             bool sign) {
  // Signing and verifying both substitute here, so a signature made with an empty ID verifies with
  // the default ID spelled out, and the other way round.
  if (user_id.empty()) user_id = kSm2DefaultUserId;
  detail::MdCtxPtr md_ctx(EVP_MD_CTX_new());
  if (!md_ctx) return nullptr;
  EVP_PKEY_CTX* key_ctx = nullptr;  // owned by md_ctx
  OSSL_LIB_CTX* ctx = Library::Get().ctx();
  const int started =
      sign ? EVP_DigestSignInit_ex(md_ctx.get(), &key_ctx, "SM3", ctx, nullptr,
                                   key, nullptr)
           : EVP_DigestVerifyInit_ex(md_ctx.get(), &key_ctx, "SM3", ctx,
                                     nullptr, key, nullptr);
  // Z_A is computed from the ID at the first update, so setting it here,
  // after the init, still counts.
  if (started != 1 ||
      EVP_PKEY_CTX_set1_id(key_ctx, user_id.data(),
                           static_cast<int>(user_id.size())) != 1) {
    return nullptr;
  }
  return md_ctx;
}

// Expects user_id and data already checked by the caller, and a key that holds its public point,
// since Z_A hashes it.
bool SignWith(EVP_PKEY* key, std::string_view user_id, ByteView data,
              std::array<uint8_t, 32>& r, std::array<uint8_t, 32>& s) {
  detail::MdCtxPtr md_ctx = StartDigest(key, user_id, true);
  std::array<uint8_t, kMaxDerSignatureSize> der;
  // Goes in as the buffer's capacity and comes back as the length written, which varies with the
  // size of the two INTEGERs.
  size_t der_size = der.size();
  if (!md_ctx || EVP_DigestSign(md_ctx.get(), der.data(), &der_size, data.data,
                                data.size) != 1) {
    return false;
  }
  const unsigned char* cursor = der.data();
  detail::EcdsaSigPtr signature(
      d2i_ECDSA_SIG(nullptr, &cursor, static_cast<long>(der_size)));
  // DER drops leading zeros, and BN_bn2binpad puts them back: an R of 31 significant bytes becomes
  // 00 followed by those 31. It returns -1 for a number too long for the array, which fails the
  // comparison.
  return signature &&
         BN_bn2binpad(ECDSA_SIG_get0_r(signature.get()), r.data(), r.size()) ==
             static_cast<int>(r.size()) &&
         BN_bn2binpad(ECDSA_SIG_get0_s(signature.get()), s.data(), s.size()) ==
             static_cast<int>(s.size());
}

// Checks all of its arguments except the key, so both Sm2Verify overloads can pass theirs on as
// they came. Only the lengths of R and S are tested here; their numeric range is left to OpenSSL's
// verification.
bool VerifyWith(EVP_PKEY* key, std::string_view user_id, ByteView data,
                ByteView r, ByteView s) {
  if (!ValidUserId(user_id) || !detail::Readable(data) || r.data == nullptr ||
      r.size != kSignaturePartSize || s.data == nullptr ||
      s.size != kSignaturePartSize) {
    return false;
  }
  detail::EcdsaSigPtr signature(ECDSA_SIG_new());
  detail::BignumPtr r_number(
      BN_bin2bn(r.data, static_cast<int>(r.size), nullptr));
  detail::BignumPtr s_number(
      BN_bin2bn(s.data, static_cast<int>(s.size), nullptr));
  // ECDSA_SIG_set0 takes ownership only when it succeeds. On failure the two handles still own
  // their numbers and free them; releasing them earlier would leak, and not releasing them
  // afterwards would free them twice.
  if (!signature || !r_number || !s_number ||
      ECDSA_SIG_set0(signature.get(), r_number.get(), s_number.get()) != 1) {
    return false;
  }
  r_number.release();  // owned by the signature now
  s_number.release();
  std::array<uint8_t, kMaxDerSignatureSize> der;
  // The encoder is not told the buffer's capacity, so the length is asked for first with a null
  // output. Two values with the top bit set take 33 content bytes each, giving 2 + 2 * 35 = 72,
  // which just fits.
  if (i2d_ECDSA_SIG(signature.get(), nullptr) > static_cast<int>(der.size())) {
    return false;
  }
  // i2d_ECDSA_SIG moves the pointer past what it wrote, so a separate cursor is passed and
  // der.data() remains the start.
  unsigned char* cursor = der.data();
  const int der_size = i2d_ECDSA_SIG(signature.get(), &cursor);
  if (der_size <= 0) return false;

  detail::MdCtxPtr md_ctx = StartDigest(key, user_id, false);
  // EVP_DigestVerify returns 1 for a valid signature and 0 or a negative number otherwise, so the
  // comparison with 1 turns errors into a refusal as well.
  return md_ctx && EVP_DigestVerify(md_ctx.get(), der.data(),
                                    static_cast<size_t>(der_size), data.data,
                                    data.size) == 1;
}

}  // namespace

bool Sm2Sign(ByteView private_key, std::string_view user_id, ByteView data,
             std::array<uint8_t, 32>& r, std::array<uint8_t, 32>& s) {
  // Bad arguments are refused before the key pair is built, which costs a point multiplication.
  if (!ValidUserId(user_id) || !detail::Readable(data)) return false;
  detail::PkeyPtr key = detail::Sm2KeyPair(private_key);
  return key && SignWith(key.get(), user_id, data, r, s);
}

bool Sm2SignWithPublicKey(ByteView private_key, ByteView public_key,
                          std::string_view user_id, ByteView data,
                          std::array<uint8_t, 32>& r,
                          std::array<uint8_t, 32>& s) {
  if (!ValidUserId(user_id) || !detail::Readable(data)) return false;
  detail::SecretBignumPtr scalar = detail::Sm2PrivateScalar(private_key);
  detail::Sm2Point point;
  // Each half is checked by itself, and the given point takes the place of the multiplication in
  // Sm2KeyPair.
  if (!scalar || !detail::Sm2PointFromPublicKey(public_key, point)) {
    return false;
  }
  detail::PkeyPtr key = detail::Sm2Pkey(scalar.get(), &point);
  return key && SignWith(key.get(), user_id, data, r, s);
}

bool Sm2Verify(ByteView public_key, std::string_view user_id, ByteView data,
               ByteView r, ByteView s) {
  detail::PkeyPtr key = detail::Sm2PublicPkey(public_key);
  return key && VerifyWith(key.get(), user_id, data, r, s);
}

bool Sm2Sign(const Sm2Key& key, std::string_view user_id, ByteView data,
             std::array<uint8_t, 32>& r, std::array<uint8_t, 32>& s) {
  // has_private() is false for an empty key as well, so PkeyOf below does not return null for want
  // of key data.
  if (!key.has_private() || !ValidUserId(user_id) || !detail::Readable(data)) {
    return false;
  }
  return SignWith(detail::PkeyOf(key), user_id, data, r, s);
}

bool Sm2Verify(const Sm2Key& key, std::string_view user_id, ByteView data,
               ByteView r, ByteView s) {
  EVP_PKEY* pkey = detail::PkeyOf(key);
  // A key made from a private key passes too and verifies with its derived point.
  return pkey != nullptr && VerifyWith(pkey, user_id, data, r, s);
}

}  // namespace softkey::crypto
