// The software key's cryptography, on OpenSSL 3 EVP. Pure functions: no
// key state lives here, apart from the SM2 keys a caller prepares and
// holds (Sm2Key). Every function returns false on any failure of the
// library or of its arguments and then leaves its outputs unspecified.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace softkey::crypto {

using Bytes = std::vector<uint8_t>;
struct ByteView {
  const uint8_t* data = nullptr;
  size_t size = 0;
  ByteView() = default;
  ByteView(const uint8_t* d, size_t n) : data(d), size(n) {}
  ByteView(const Bytes& b) : data(b.data()), size(b.size()) {}
  ByteView(std::string_view s)
      : data(reinterpret_cast<const uint8_t*>(s.data())), size(s.size()) {}
  ByteView(const std::string& s) : ByteView(std::string_view(s)) {}
};

// Digests.
bool Md5(ByteView data, std::array<uint8_t, 16>& out);
bool Sha1(ByteView data, std::array<uint8_t, 20>& out);
bool Sm3(ByteView data, std::array<uint8_t, 32>& out);
bool HmacMd5(ByteView key, ByteView data, std::array<uint8_t, 16>& out);
bool HmacSha1(ByteView key, ByteView data, std::array<uint8_t, 20>& out);

// Block ciphers in ECB mode without padding: the input length must be a
// multiple of the block size (8 for DES and 3DES, 16 for SM4) and the
// output has the input's length. Keys: DES 8 bytes, 3DES 16 (two-key) or
// 24 (three-key) bytes, SM4 16 bytes. out may be in.data (in place), but
// must not overlap it otherwise. An empty input is valid and writes nothing.
enum class Cipher { kDes, kTripleDes, kSm4 };
size_t BlockSize(Cipher cipher);
bool ValidKeySize(Cipher cipher, size_t key_size);
bool BlockEncrypt(Cipher cipher, ByteView key, ByteView in, uint8_t* out);
bool BlockDecrypt(Cipher cipher, ByteView key, ByteView in, uint8_t* out);

// SM2 (GB/T 32918) on the curve SM2 with SM3.
constexpr size_t kSm2PrivateKeySize = 32;
constexpr size_t kSm2PublicKeySize = 64;  // X || Y, no prefix byte
// The user ID that an empty ID stands for.
constexpr std::string_view kSm2DefaultUserId = "1234567812345678";
// Z_A carries the ID's length in bits in 16 bits; OpenSSL takes up to this.
constexpr size_t kSm2MaxUserIdSize = 8190;

bool Sm2CreateKey(std::array<uint8_t, kSm2PrivateKeySize>& private_key,
                  std::array<uint8_t, kSm2PublicKeySize>& public_key);
// False for a private key outside [1, n-2].
bool Sm2PublicFromPrivate(ByteView private_key,
                          std::array<uint8_t, kSm2PublicKeySize>& public_key);
// False for bytes that are no point on the curve.
bool Sm2ValidPublicKey(ByteView public_key);
// Signature of SM3(Z_A || data); an empty user ID means kSm2DefaultUserId,
// and one longer than kSm2MaxUserIdSize fails.
bool Sm2Sign(ByteView private_key, std::string_view user_id, ByteView data,
             std::array<uint8_t, 32>& r, std::array<uint8_t, 32>& s);
// The same for a caller that holds the pair: Z_A hashes the public key,
// and taking it saves deriving it, which costs as much as the signing.
// public_key must be the private key's own: with any other point on the
// curve the signature verifies under neither.
bool Sm2SignWithPublicKey(ByteView private_key, ByteView public_key,
                          std::string_view user_id, ByteView data,
                          std::array<uint8_t, 32>& r,
                          std::array<uint8_t, 32>& s);
// True only for a valid signature.
bool Sm2Verify(ByteView public_key, std::string_view user_id, ByteView data,
               ByteView r, ByteView s);
// Ciphertext in the DER form of GM/T 0009 (SEQUENCE of C1.x, C1.y, C3, C2),
// the form OpenSSL reads and writes. The plaintext must not be empty.
// Decryption refuses bytes after the DER structure.
//
// The most a ciphertext exceeds a plaintext of under 64 KiB: the two
// coordinates as INTEGERs of up to 35 bytes each, C3 in 34 bytes, and the
// headers of C2 and of the SEQUENCE in up to 4 bytes each.
constexpr size_t kSm2CiphertextOverhead = 112;
bool Sm2Encrypt(ByteView public_key, ByteView plaintext, Bytes& ciphertext);
bool Sm2Decrypt(ByteView private_key, ByteView ciphertext, Bytes& plaintext);

namespace detail {
struct Sm2KeyData;
}

// An SM2 key imported into OpenSSL once, for a caller that uses it again
// and again: the import costs a tenth of a signature, and a private key's
// public point as much as the signature. Move-only; an empty key (default,
// moved from, or a failed import) makes every function below fail.
// Freeing it wipes the private scalar and the bytes it was made from.
class Sm2Key {
 public:
  Sm2Key() noexcept;
  ~Sm2Key();
  Sm2Key(Sm2Key&& other) noexcept;
  Sm2Key& operator=(Sm2Key&& other) noexcept;

  // The pair of a private key, its public point derived; empty for a key
  // outside [1, n-2]. Signs and decrypts, and verifies and encrypts with
  // its own public point.
  static Sm2Key FromPrivate(ByteView private_key);
  // A public key alone (X || Y); empty for bytes that are no curve point.
  static Sm2Key FromPublic(ByteView public_key);

  bool empty() const { return data_ == nullptr; }
  bool has_private() const;
  // True when the key was made from exactly these bytes (private or
  // public, as it was made); compared in constant time.
  bool MadeFrom(ByteView key_bytes) const;

  const detail::Sm2KeyData* data() const { return data_.get(); }

 private:
  std::unique_ptr<detail::Sm2KeyData> data_;
};

// The functions above with a prepared key; signing and decryption need
// one made from a private key.
bool Sm2Sign(const Sm2Key& key, std::string_view user_id, ByteView data,
             std::array<uint8_t, 32>& r, std::array<uint8_t, 32>& s);
bool Sm2Verify(const Sm2Key& key, std::string_view user_id, ByteView data,
               ByteView r, ByteView s);
bool Sm2Encrypt(const Sm2Key& key, ByteView plaintext, Bytes& ciphertext);
bool Sm2Decrypt(const Sm2Key& key, ByteView ciphertext, Bytes& plaintext);

// Overwrites memory that held a secret before it is freed or reused, in a
// way the compiler does not leave out.
void Wipe(void* data, size_t size);
inline void Wipe(Bytes& bytes) { Wipe(bytes.data(), bytes.size()); }

// Random bytes from OpenSSL's generator.
bool RandomBytes(uint8_t* out, size_t size);

// Password hashing: PBKDF2-HMAC-SHA256 with a random 16-byte salt.
struct PasswordHash {
  std::array<uint8_t, 16> salt{};
  std::array<uint8_t, 32> hash{};
  uint32_t iterations = 0;
};
bool HashPassword(std::string_view password, uint32_t iterations,
                  PasswordHash& out);
// Constant-time comparison of the derived hash.
bool CheckPassword(std::string_view password, const PasswordHash& stored);

}  // namespace softkey::crypto
