// Several threads use the library at once, from its very first call on
// (each test runs in a process of its own): the shared context and the
// fetched algorithms must be built once and then only read.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "softkey/crypto/crypto.h"
#include "tests/softkey_crypto/hex.h"

namespace softkey::crypto {
namespace {

using namespace std::string_view_literals;

using test_support::FromHex;
using test_support::ToHex;

TEST(Concurrency, ThreadsGetTheSameAnswersAsAlone) {
  const Bytes sm4_key = FromHex("0123456789abcdeffedcba9876543210");
  const Bytes des_key = FromHex("0123456789abcdef");
  constexpr int kThreads = 4;
  constexpr int kRounds = 20;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        Bytes block(16);
        std::array<uint8_t, 32> sm3;
        std::array<uint8_t, 20> hmac;
        if (!BlockEncrypt(Cipher::kSm4, sm4_key, sm4_key, block.data()) ||
            ToHex(block) != "681edf34d206965e86b3e94f536e4246" ||
            !BlockEncrypt(Cipher::kDes, des_key, FromHex("4e6f772069732074"),
                          block.data()) ||
            ToHex(Bytes(block.begin(), block.begin() + 8)) !=
                "3fa40e8a984d4815" ||
            !Sm3("abc"sv, sm3) ||
            ToHex(sm3) !=
                "66c7f0f462eeedd9d1f2d46bdc10e4e2"
                "4167c4875cf2f7a2297da02b8f4ba8e0" ||
            !HmacSha1("Jefe"sv, "what do ya want for nothing?"sv, hmac) ||
            ToHex(hmac) != "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79") {
          ++failures;
        }
        if (round % 5 != 0) continue;
        std::array<uint8_t, kSm2PrivateKeySize> private_key;
        std::array<uint8_t, kSm2PublicKeySize> public_key;
        std::array<uint8_t, 32> r, s;
        const std::string id = "thread " + std::to_string(t);
        Bytes ciphertext, plaintext;
        if (!Sm2CreateKey(private_key, public_key) ||
            !Sm2Sign(ByteView(private_key.data(), 32), id, "data"sv, r, s) ||
            !Sm2Verify(ByteView(public_key.data(), 64), id, "data"sv,
                       ByteView(r.data(), 32), ByteView(s.data(), 32)) ||
            !Sm2Encrypt(ByteView(public_key.data(), 64), id, ciphertext) ||
            !Sm2Decrypt(ByteView(private_key.data(), 32), ciphertext,
                        plaintext) ||
            std::string(plaintext.begin(), plaintext.end()) != id) {
          ++failures;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace softkey::crypto
