// MD5, SHA-1, SM3 and the two HMACs.
#include <openssl/core_names.h>
#include <openssl/evp.h>

#include "softkey/crypto/crypto.h"
#include "softkey/crypto/library.h"

namespace softkey::crypto {
namespace {

using detail::Library;

// The digest's own size must equal N before anything is computed, because EVP_Digest takes no
// buffer length and would write past a shorter array. A null md, left by a failed fetch, ends here
// too, so the callers below need no test of their own.
template <size_t N>
bool Digest(const EVP_MD* md, ByteView data, std::array<uint8_t, N>& out) {
  if (md == nullptr || !detail::Readable(data) ||
      static_cast<size_t>(EVP_MD_get_size(md)) != N) {
    return false;
  }
  unsigned int written = 0;
  return EVP_Digest(data.data, data.size, out.data(), &written, md, nullptr) ==
             1 &&
         written == N;
}

template <size_t N>
bool Hmac(const char* digest_name, ByteView key, ByteView data,
          std::array<uint8_t, N>& out) {
  EVP_MAC* hmac = Library::Get().hmac();
  if (hmac == nullptr || !detail::Readable(key) || !detail::Readable(data)) {
    return false;
  }
  // Each call makes its own context, so threads share only the fetched HMAC algorithm.
  detail::MacCtxPtr ctx(EVP_MAC_CTX_new(hmac));
  if (!ctx) return false;
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST,
                                       const_cast<char*>(digest_name), 0),
      OSSL_PARAM_construct_end()};
  // A null key means "keep the previous key" to EVP_MAC_init; an empty key
  // must still be set.
  static const uint8_t kNoKey = 0;
  // An empty view may carry a null pointer, so a key of size 0 is passed as the address of kNoKey
  // with length 0, and no byte of it is read.
  const uint8_t* key_bytes = key.size == 0 ? &kNoKey : key.data;
  size_t written = 0;
  // out.size() caps what EVP_MAC_final may write, and the last test refuses a shorter result:
  // "SHA1" with N = 20 must report exactly 20 bytes.
  return EVP_MAC_init(ctx.get(), key_bytes, key.size, params) == 1 &&
         EVP_MAC_update(ctx.get(), data.data, data.size) == 1 &&
         EVP_MAC_final(ctx.get(), out.data(), &written, out.size()) == 1 &&
         written == N;
}

}  // namespace

bool Md5(ByteView data, std::array<uint8_t, 16>& out) {
  return Digest(Library::Get().md5(), data, out);
}

bool Sha1(ByteView data, std::array<uint8_t, 20>& out) {
  return Digest(Library::Get().sha1(), data, out);
}

bool Sm3(ByteView data, std::array<uint8_t, 32>& out) {
  return Digest(Library::Get().sm3(), data, out);
}

bool HmacMd5(ByteView key, ByteView data, std::array<uint8_t, 16>& out) {
  return Hmac("MD5", key, data, out);
}

bool HmacSha1(ByteView key, ByteView data, std::array<uint8_t, 20>& out) {
  return Hmac("SHA1", key, data, out);
}

}  // namespace softkey::crypto
