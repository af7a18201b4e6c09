// SM2 sign and verify, SM3 and SM4 three ways: through the key operation
// (bus lookup, image load, login check, then the cryptography), through
// the crypto library alone, and as the bare OpenSSL calls. The gaps are
// what each layer adds.
#include <benchmark/benchmark.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <stdlib.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/hid_bus.h"
#include "platform/machine_root.h"
#include "protocol/key_library.h"
#include "softkey/crypto/crypto.h"
#include "softkey/crypto/handles.h"
#include "softkey/errors.h"
#include "softkey/factory.h"
#include "softkey/key_store.h"

namespace {

namespace crypto = softkey::crypto;
namespace detail = softkey::crypto::detail;

constexpr char kSm4KeyHex[] = "0123456789abcdeffedcba9876543210";
constexpr char kUserId[] = "alice@example.com";
constexpr char kMessage[] = "a message of some thirty bytes";

// One plugged key in a machine root of its own, logged in as
// administrator, with an SM4 key and an SM2 pair set. Built once for the
// whole run and removed at exit.
class BenchKey {
 public:
  static const BenchKey& Get() {
    static const BenchKey key;
    return key;
  }
  bool ready() const { return ready_; }
  const std::array<uint8_t, 16>& sm4_key() const { return sm4_key_; }
  const std::array<uint8_t, 32>& private_key() const { return private_key_; }
  const std::array<uint8_t, 64>& public_key() const { return public_key_; }

 private:
  BenchKey() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "softkey_bench_XXXXXX")
            .string();
    if (mkdtemp(pattern.data()) == nullptr) return;
    root_ = pattern;
    setenv(platform::kMachineRootVariable, root_.c_str(), 1);

    softkey::FactorySettings settings;
    settings.key_id = "bench";
    settings.password_iterations = 1000;  // the login is not measured
    softkey::KeyState state;
    if (softkey::MakeFactoryState(settings, state) != softkey::kOk ||
        softkey::CreateKey(state) != softkey::kOk ||
        platform::hid_bus::Plug(settings.key_id) !=
            platform::hid_bus::Status::kOk ||
        key_admin_login(0, settings.admin_password.c_str()) != 0 ||
        key_sm4_set_key(0, kSm4KeyHex) != 0 ||
        key_sm2_create_key(0, private_key_.data(), public_key_.data()) != 0) {
      return;
    }
    const crypto::Bytes sm4 = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef,
                               0xfe, 0xdc, 0xba, 0x98, 0x76, 0x54, 0x32, 0x10};
    std::copy(sm4.begin(), sm4.end(), sm4_key_.begin());
    ready_ = true;
  }
  ~BenchKey() {
    if (!root_.empty()) std::filesystem::remove_all(root_);
  }

  std::string root_;
  bool ready_ = false;
  std::array<uint8_t, 16> sm4_key_{};
  std::array<uint8_t, 32> private_key_{};
  std::array<uint8_t, 64> public_key_{};
};

bool NeedKey(benchmark::State& state) {
  if (BenchKey::Get().ready()) return true;
  state.SkipWithError("the bench key could not be set up");
  return false;
}

// The bare OpenSSL side: the default library context, algorithms fetched
// once, the SM2 key imported once, as a program holding its key would.
detail::PkeyPtr DirectSm2Key(const BenchKey& key) {
  uint8_t point[65] = {0x04};
  std::memcpy(point + 1, key.public_key().data(), 64);
  detail::BignumPtr scalar(BN_bin2bn(key.private_key().data(), 32, nullptr));
  detail::ParamBldPtr builder(OSSL_PARAM_BLD_new());
  if (!scalar || !builder ||
      !OSSL_PARAM_BLD_push_utf8_string(builder.get(),
                                       OSSL_PKEY_PARAM_GROUP_NAME, "SM2", 0) ||
      !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_PRIV_KEY,
                              scalar.get()) ||
      !OSSL_PARAM_BLD_push_octet_string(builder.get(), OSSL_PKEY_PARAM_PUB_KEY,
                                        point, sizeof point)) {
    return nullptr;
  }
  detail::ParamsPtr params(OSSL_PARAM_BLD_to_param(builder.get()));
  detail::PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(nullptr, "SM2", nullptr));
  EVP_PKEY* pkey = nullptr;
  if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
      EVP_PKEY_fromdata(ctx.get(), &pkey, EVP_PKEY_KEYPAIR, params.get()) !=
          1) {
    return nullptr;
  }
  return detail::PkeyPtr(pkey);
}

detail::MdCtxPtr DirectSm2Digest(EVP_PKEY* pkey, bool sign) {
  detail::MdCtxPtr md_ctx(EVP_MD_CTX_new());
  EVP_PKEY_CTX* pkey_ctx = nullptr;
  const int started =
      sign ? EVP_DigestSignInit_ex(md_ctx.get(), &pkey_ctx, "SM3", nullptr,
                                   nullptr, pkey, nullptr)
           : EVP_DigestVerifyInit_ex(md_ctx.get(), &pkey_ctx, "SM3", nullptr,
                                     nullptr, pkey, nullptr);
  if (started != 1 ||
      EVP_PKEY_CTX_set1_id(pkey_ctx, kUserId, int(strlen(kUserId))) != 1) {
    return nullptr;
  }
  return md_ctx;
}

// ---- SM2 sign ----

void BM_Sm2Sign_KeyOp(benchmark::State& state) {
  if (!NeedKey(state)) return;
  uint8_t r[32], s[32];
  for (auto _ : state) {
    if (key_sm2_sign(0, kUserId, strlen(kUserId), kMessage, strlen(kMessage), r,
                     s) != 0) {
      state.SkipWithError("key_sm2_sign failed");
      break;
    }
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_Sm2Sign_KeyOp);

void BM_Sm2Sign_Library(benchmark::State& state) {
  if (!NeedKey(state)) return;
  const BenchKey& key = BenchKey::Get();
  std::array<uint8_t, 32> r, s;
  for (auto _ : state) {
    if (!crypto::Sm2Sign(crypto::ByteView(key.private_key().data(), 32),
                         kUserId, std::string_view(kMessage), r, s)) {
      state.SkipWithError("Sm2Sign failed");
      break;
    }
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_Sm2Sign_Library);

// With the pair held, the public key need not be derived.
void BM_Sm2Sign_LibraryWithPublicKey(benchmark::State& state) {
  if (!NeedKey(state)) return;
  const BenchKey& key = BenchKey::Get();
  std::array<uint8_t, 32> r, s;
  for (auto _ : state) {
    if (!crypto::Sm2SignWithPublicKey(
            crypto::ByteView(key.private_key().data(), 32),
            crypto::ByteView(key.public_key().data(), 64), kUserId,
            std::string_view(kMessage), r, s)) {
      state.SkipWithError("Sm2SignWithPublicKey failed");
      break;
    }
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_Sm2Sign_LibraryWithPublicKey);

void BM_Sm2Sign_Direct(benchmark::State& state) {
  if (!NeedKey(state)) return;
  detail::PkeyPtr pkey = DirectSm2Key(BenchKey::Get());
  uint8_t der[72];
  for (auto _ : state) {
    detail::MdCtxPtr md_ctx =
        pkey ? DirectSm2Digest(pkey.get(), true) : nullptr;
    size_t der_size = sizeof der;
    if (!md_ctx || EVP_DigestSign(md_ctx.get(), der, &der_size,
                                  reinterpret_cast<const uint8_t*>(kMessage),
                                  strlen(kMessage)) != 1) {
      state.SkipWithError("EVP_DigestSign failed");
      break;
    }
    benchmark::DoNotOptimize(der);
  }
}
BENCHMARK(BM_Sm2Sign_Direct);

// ---- SM2 verify ----

struct Signature {
  std::array<uint8_t, 32> r{}, s{};
  bool ok = false;
};

Signature SignOnce() {
  Signature signature;
  signature.ok = crypto::Sm2Sign(
      crypto::ByteView(BenchKey::Get().private_key().data(), 32), kUserId,
      std::string_view(kMessage), signature.r, signature.s);
  return signature;
}

void BM_Sm2Verify_KeyOp(benchmark::State& state) {
  if (!NeedKey(state)) return;
  const Signature signature = SignOnce();
  for (auto _ : state) {
    if (!signature.ok ||
        key_sm2_verify(0, kUserId, strlen(kUserId), kMessage, strlen(kMessage),
                       signature.r.data(), signature.s.data()) != 0) {
      state.SkipWithError("key_sm2_verify failed");
      break;
    }
  }
}
BENCHMARK(BM_Sm2Verify_KeyOp);

void BM_Sm2Verify_Library(benchmark::State& state) {
  if (!NeedKey(state)) return;
  const Signature signature = SignOnce();
  const BenchKey& key = BenchKey::Get();
  for (auto _ : state) {
    if (!signature.ok ||
        !crypto::Sm2Verify(crypto::ByteView(key.public_key().data(), 64),
                           kUserId, std::string_view(kMessage),
                           crypto::ByteView(signature.r.data(), 32),
                           crypto::ByteView(signature.s.data(), 32))) {
      state.SkipWithError("Sm2Verify failed");
      break;
    }
  }
}
BENCHMARK(BM_Sm2Verify_Library);

void BM_Sm2Verify_Direct(benchmark::State& state) {
  if (!NeedKey(state)) return;
  detail::PkeyPtr pkey = DirectSm2Key(BenchKey::Get());
  uint8_t der[72];
  size_t der_size = sizeof der;
  detail::MdCtxPtr signer = pkey ? DirectSm2Digest(pkey.get(), true) : nullptr;
  if (!signer || EVP_DigestSign(signer.get(), der, &der_size,
                                reinterpret_cast<const uint8_t*>(kMessage),
                                strlen(kMessage)) != 1) {
    state.SkipWithError("EVP_DigestSign failed");
    return;
  }
  for (auto _ : state) {
    detail::MdCtxPtr md_ctx = DirectSm2Digest(pkey.get(), false);
    if (!md_ctx || EVP_DigestVerify(md_ctx.get(), der, der_size,
                                    reinterpret_cast<const uint8_t*>(kMessage),
                                    strlen(kMessage)) != 1) {
      state.SkipWithError("EVP_DigestVerify failed");
      break;
    }
  }
}
BENCHMARK(BM_Sm2Verify_Direct);

// ---- SM3, throughput ----

void BM_Sm3_KeyOp(benchmark::State& state) {
  if (!NeedKey(state)) return;
  const std::string text(size_t(state.range(0)), 'a');
  uint8_t out[kKeyDigestAreaSize];
  for (auto _ : state) {
    if (key_sm3(0, int32_t(text.size()), text.c_str(), out) != 0) {
      state.SkipWithError("key_sm3 failed");
      break;
    }
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Sm3_KeyOp)->Arg(64)->Arg(4096);

void BM_Sm3_Library(benchmark::State& state) {
  const std::string text(size_t(state.range(0)), 'a');
  std::array<uint8_t, 32> out;
  for (auto _ : state) {
    if (!crypto::Sm3(text, out)) {
      state.SkipWithError("Sm3 failed");
      break;
    }
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Sm3_Library)->Arg(64)->Arg(4096);

void BM_Sm3_Direct(benchmark::State& state) {
  const std::string text(size_t(state.range(0)), 'a');
  detail::MdPtr sm3(EVP_MD_fetch(nullptr, "SM3", nullptr));
  uint8_t out[32];
  for (auto _ : state) {
    unsigned int size = 0;
    if (!sm3 || EVP_Digest(text.data(), text.size(), out, &size, sm3.get(),
                           nullptr) != 1) {
      state.SkipWithError("EVP_Digest failed");
      break;
    }
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Sm3_Direct)->Arg(64)->Arg(4096);

// ---- SM4 ECB encryption, throughput ----

void BM_Sm4_KeyOp(benchmark::State& state) {
  if (!NeedKey(state)) return;
  const std::string text(size_t(state.range(0)), 'a');
  uint8_t out[kKeyCipherAreaSize];
  for (auto _ : state) {
    uint16_t out_length = 0;
    if (key_sm4_encrypt(0, int32_t(text.size()), text.c_str(), out,
                        &out_length) != 0) {
      state.SkipWithError("key_sm4_encrypt failed");
      break;
    }
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Sm4_KeyOp)->Arg(16)->Arg(4096);

void BM_Sm4_Library(benchmark::State& state) {
  if (!NeedKey(state)) return;
  const std::string text(size_t(state.range(0)), 'a');
  const std::array<uint8_t, 16>& key = BenchKey::Get().sm4_key();
  uint8_t out[kKeyCipherAreaSize];
  for (auto _ : state) {
    if (!crypto::BlockEncrypt(crypto::Cipher::kSm4,
                              crypto::ByteView(key.data(), key.size()), text,
                              out)) {
      state.SkipWithError("BlockEncrypt failed");
      break;
    }
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Sm4_Library)->Arg(16)->Arg(4096);

void BM_Sm4_Direct(benchmark::State& state) {
  if (!NeedKey(state)) return;
  const std::string text(size_t(state.range(0)), 'a');
  const std::array<uint8_t, 16>& key = BenchKey::Get().sm4_key();
  detail::CipherPtr sm4(EVP_CIPHER_fetch(nullptr, "SM4-ECB", nullptr));
  uint8_t out[kKeyCipherAreaSize];
  for (auto _ : state) {
    detail::CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
    int written = 0, tail = 0;
    if (!sm4 || !ctx ||
        EVP_EncryptInit_ex2(ctx.get(), sm4.get(), key.data(), nullptr,
                            nullptr) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1 ||
        EVP_EncryptUpdate(ctx.get(), out, &written,
                          reinterpret_cast<const uint8_t*>(text.data()),
                          int(text.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), out + written, &tail) != 1) {
      state.SkipWithError("SM4 through EVP failed");
      break;
    }
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Sm4_Direct)->Arg(16)->Arg(4096);

}  // namespace

BENCHMARK_MAIN();
