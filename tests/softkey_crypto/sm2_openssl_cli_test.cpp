// SM2 signatures and ciphertexts exchanged with the openssl command line
// tool in both directions: a faithful key must interoperate.
#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "softkey/crypto/crypto.h"

namespace softkey::crypto {
namespace {

namespace fs = std::filesystem;

template <typename T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using SigPtr = std::unique_ptr<ECDSA_SIG, Deleter<ECDSA_SIG, ECDSA_SIG_free>>;

// Test-only: the raw pair as an OpenSSL key, so that it can go out as PEM.
PkeyPtr KeyFromRaw(const std::array<uint8_t, kSm2PrivateKeySize>& private_key,
                   const std::array<uint8_t, kSm2PublicKeySize>& public_key) {
  uint8_t point[1 + kSm2PublicKeySize] = {POINT_CONVERSION_UNCOMPRESSED};
  std::copy(public_key.begin(), public_key.end(), point + 1);
  std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_clear_free>> scalar(
      BN_bin2bn(private_key.data(), int(private_key.size()), nullptr));
  std::unique_ptr<OSSL_PARAM_BLD, Deleter<OSSL_PARAM_BLD, OSSL_PARAM_BLD_free>>
      builder(OSSL_PARAM_BLD_new());
  if (!scalar || !builder ||
      !OSSL_PARAM_BLD_push_utf8_string(builder.get(),
                                       OSSL_PKEY_PARAM_GROUP_NAME, "SM2", 0) ||
      !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_PRIV_KEY,
                              scalar.get()) ||
      !OSSL_PARAM_BLD_push_octet_string(builder.get(), OSSL_PKEY_PARAM_PUB_KEY,
                                        point, sizeof point)) {
    return nullptr;
  }
  std::unique_ptr<OSSL_PARAM, Deleter<OSSL_PARAM, OSSL_PARAM_free>> params(
      OSSL_PARAM_BLD_to_param(builder.get()));
  std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX, EVP_PKEY_CTX_free>> ctx(
      EVP_PKEY_CTX_new_from_name(nullptr, "SM2", nullptr));
  EVP_PKEY* key = nullptr;
  if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
      EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_KEYPAIR, params.get()) != 1) {
    return nullptr;
  }
  return PkeyPtr(key);
}

bool WritePems(EVP_PKEY* key, const fs::path& private_pem,
               const fs::path& public_pem) {
  BioPtr private_out(BIO_new_file(private_pem.c_str(), "w"));
  BioPtr public_out(BIO_new_file(public_pem.c_str(), "w"));
  return private_out && public_out &&
         PEM_write_bio_PrivateKey(private_out.get(), key, nullptr, nullptr, 0,
                                  nullptr, nullptr) == 1 &&
         PEM_write_bio_PUBKEY(public_out.get(), key) == 1;
}

Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            std::streamsize(bytes.size()));
}

Bytes ToBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

bool OpensslAvailable() {
  return std::system("openssl version > /dev/null 2>&1") == 0;
}

class Sm2WithOpenssl : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!OpensslAvailable()) GTEST_SKIP() << "no openssl command";
    std::string pattern =
        (fs::temp_directory_path() / "softkey_crypto_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    ASSERT_TRUE(Sm2CreateKey(private_key_, public_key_));
    PkeyPtr key = KeyFromRaw(private_key_, public_key_);
    ASSERT_TRUE(key);
    ASSERT_TRUE(WritePems(key.get(), Path("key.pem"), Path("pub.pem")));
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  std::string Path(const char* name) const { return (dir_ / name).string(); }

  // Runs an openssl command in the temp folder; its output goes to a log
  // that a failing test shows.
  bool Openssl(const std::string& arguments) {
    const std::string command = "cd '" + dir_.string() + "' && openssl " +
                                arguments + " > log.txt 2>&1";
    const int status = std::system(command.c_str());
    const bool ok =
        status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    last_log_ = ReadFile(dir_ / "log.txt");
    return ok;
  }
  std::string LastLog() const {
    return std::string(last_log_.begin(), last_log_.end());
  }

  ByteView PrivateKey() const {
    return ByteView(private_key_.data(), private_key_.size());
  }
  ByteView PublicKey() const {
    return ByteView(public_key_.data(), public_key_.size());
  }

  fs::path dir_;
  Bytes last_log_;
  std::array<uint8_t, kSm2PrivateKeySize> private_key_;
  std::array<uint8_t, kSm2PublicKeySize> public_key_;
};

Bytes DerSignature(const std::array<uint8_t, 32>& r,
                   const std::array<uint8_t, 32>& s) {
  SigPtr signature(ECDSA_SIG_new());
  BIGNUM* r_number = BN_bin2bn(r.data(), int(r.size()), nullptr);
  BIGNUM* s_number = BN_bin2bn(s.data(), int(s.size()), nullptr);
  if (!signature || ECDSA_SIG_set0(signature.get(), r_number, s_number) != 1) {
    BN_free(r_number);
    BN_free(s_number);
    return {};
  }
  const int size = i2d_ECDSA_SIG(signature.get(), nullptr);
  Bytes der(size > 0 ? size_t(size) : 0);
  unsigned char* cursor = der.data();
  if (size <= 0 || i2d_ECDSA_SIG(signature.get(), &cursor) != size) return {};
  return der;
}

bool SplitDerSignature(const Bytes& der, std::array<uint8_t, 32>& r,
                       std::array<uint8_t, 32>& s) {
  const unsigned char* cursor = der.data();
  SigPtr signature(d2i_ECDSA_SIG(nullptr, &cursor, long(der.size())));
  return signature &&
         BN_bn2binpad(ECDSA_SIG_get0_r(signature.get()), r.data(), 32) == 32 &&
         BN_bn2binpad(ECDSA_SIG_get0_s(signature.get()), s.data(), 32) == 32;
}

TEST_F(Sm2WithOpenssl, OurSignaturesVerifyThere) {
  const Bytes data = ToBytes("signed by the software key");
  WriteFile(Path("data"), data);
  // The tool's own default ID is not the standard's, so the empty ID goes
  // to it spelt out.
  const struct {
    std::string ours;
    std::string theirs;
  } ids[] = {{"alice@example.com", "alice@example.com"},
             {"", std::string(kSm2DefaultUserId)}};
  for (const auto& id : ids) {
    SCOPED_TRACE("ID \"" + id.ours + "\"");
    std::array<uint8_t, 32> r, s;
    ASSERT_TRUE(Sm2Sign(PrivateKey(), id.ours, data, r, s));
    WriteFile(Path("sig.der"), DerSignature(r, s));
    EXPECT_TRUE(Openssl("dgst -sm3 -verify pub.pem -sigopt 'distid:" +
                        id.theirs + "' -signature sig.der data"))
        << LastLog();
    EXPECT_FALSE(Openssl(
        "dgst -sm3 -verify pub.pem -sigopt distid:mallory -signature sig.der "
        "data"));

    ASSERT_TRUE(
        Sm2SignWithPublicKey(PrivateKey(), PublicKey(), id.ours, data, r, s));
    WriteFile(Path("sig.der"), DerSignature(r, s));
    EXPECT_TRUE(Openssl("dgst -sm3 -verify pub.pem -sigopt 'distid:" +
                        id.theirs + "' -signature sig.der data"))
        << LastLog();
  }
}

TEST_F(Sm2WithOpenssl, TheirSignaturesVerifyHere) {
  const Bytes data = ToBytes("signed by openssl");
  WriteFile(Path("data"), data);
  ASSERT_TRUE(
      Openssl("dgst -sm3 -sign key.pem -sigopt distid:bob -out sig.der data"))
      << LastLog();
  std::array<uint8_t, 32> r, s;
  ASSERT_TRUE(SplitDerSignature(ReadFile(Path("sig.der")), r, s));
  const ByteView r_view(r.data(), r.size()), s_view(s.data(), s.size());
  EXPECT_TRUE(Sm2Verify(PublicKey(), "bob", data, r_view, s_view));
  EXPECT_FALSE(Sm2Verify(PublicKey(), "", data, r_view, s_view));
}

TEST_F(Sm2WithOpenssl, OurCiphertextsDecryptThere) {
  const Bytes plaintext = ToBytes("encrypted by the software key");
  Bytes ciphertext;
  ASSERT_TRUE(Sm2Encrypt(PublicKey(), plaintext, ciphertext));
  WriteFile(Path("cipher.der"), ciphertext);
  ASSERT_TRUE(
      Openssl("pkeyutl -decrypt -inkey key.pem -in cipher.der -out plain"))
      << LastLog();
  EXPECT_EQ(ReadFile(Path("plain")), plaintext);
}

TEST_F(Sm2WithOpenssl, TheirCiphertextsDecryptHere) {
  const Bytes plaintext = ToBytes("encrypted by openssl");
  WriteFile(Path("plain"), plaintext);
  ASSERT_TRUE(Openssl(
      "pkeyutl -encrypt -pubin -inkey pub.pem -in plain -out cipher.der"))
      << LastLog();
  Bytes decrypted;
  ASSERT_TRUE(
      Sm2Decrypt(PrivateKey(), ReadFile(Path("cipher.der")), decrypted));
  EXPECT_EQ(decrypted, plaintext);
}

}  // namespace
}  // namespace softkey::crypto
