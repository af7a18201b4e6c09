// DES, 3DES and SM4 in ECB mode without padding.
#include <openssl/evp.h>

#include <algorithm>

#include "softkey/crypto/crypto.h"
#include "softkey/crypto/library.h"

namespace softkey::crypto {
namespace {

using detail::Library;

const EVP_CIPHER* CipherFor(Cipher cipher, size_t key_size) {
  if (!ValidKeySize(cipher, key_size)) return nullptr;
  const Library& library = Library::Get();
  switch (cipher) {
    case Cipher::kDes:
      return library.des();
    case Cipher::kTripleDes:
      return key_size == 16 ? library.two_key_des() : library.three_key_des();
    case Cipher::kSm4:
      return library.sm4();
  }
  return nullptr;
}

bool Run(Cipher cipher, ByteView key, ByteView in, uint8_t* out, bool encrypt) {
  const size_t block = BlockSize(cipher);
  if (block == 0 || !detail::Readable(key) || !detail::Readable(in) ||
      in.size % block != 0 || (out == nullptr && in.size != 0)) {
    return false;
  }
  const EVP_CIPHER* algorithm = CipherFor(cipher, key.size);
  if (algorithm == nullptr) return false;
  if (in.size == 0) return true;

  detail::CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
  if (!ctx ||
      EVP_CipherInit_ex2(ctx.get(), algorithm, key.data, nullptr,
                         encrypt ? 1 : 0, nullptr) != 1 ||
      EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1) {
    return false;
  }
  // EVP counts in int; longer inputs go in whole-block pieces. ECB
  // without padding turns each piece into exactly its own length.
  constexpr size_t kMaxPiece = size_t{1} << 30;
  size_t done = 0;
  while (done < in.size) {
    const size_t piece = std::min(in.size - done, kMaxPiece);
    int written = 0;
    if (EVP_CipherUpdate(ctx.get(), out + done, &written, in.data + done,
                         static_cast<int>(piece)) != 1 ||
        static_cast<size_t>(written) != piece) {
      return false;
    }
    done += piece;
  }
  int tail = 0;
  return EVP_CipherFinal_ex(ctx.get(), out + done, &tail) == 1 && tail == 0;
}

}  // namespace

size_t BlockSize(Cipher cipher) {
  switch (cipher) {
    case Cipher::kDes:
    case Cipher::kTripleDes:
      return 8;
    case Cipher::kSm4:
      return 16;
  }
  return 0;
}

bool ValidKeySize(Cipher cipher, size_t key_size) {
  switch (cipher) {
    case Cipher::kDes:
      return key_size == 8;
    case Cipher::kTripleDes:
      return key_size == 16 || key_size == 24;
    case Cipher::kSm4:
      return key_size == 16;
  }
  return false;
}

bool BlockEncrypt(Cipher cipher, ByteView key, ByteView in, uint8_t* out) {
  return Run(cipher, key, in, out, true);
}

bool BlockDecrypt(Cipher cipher, ByteView key, ByteView in, uint8_t* out) {
  return Run(cipher, key, in, out, false);
}

}  // namespace softkey::crypto
