// SM3 and SM2 commands. Keys and signature parts travel as hex text, in
// either case on the way in and upper case on the way out.
#include "protocol/commands.h"
#include "protocol/commands_steps.h"
#include "protocol/key_library.h"

namespace protocol::commands {
namespace {

constexpr int kSm3DigestSize = 32;
// Large enough for the hex of any request text; the operation takes its
// key from the start.
using HexMemberArea = std::array<uint8_t, kKeyCipherAreaSize>;
// "SignR" of "DorelSM2Verify".
using SignRArea = std::array<uint8_t, 65>;

using KeyBytesOp = uint32_t (*)(int32_t index, const uint8_t* key);
using Sm2CipherOp = uint32_t (*)(int32_t index, const char* data,
                                 uint32_t length, uint8_t* out,
                                 uint16_t* out_count);

uint32_t ByteCount(std::string_view text) {
  return static_cast<uint32_t>(text.size());
}

bool SetKeyBytes(Members& in, Reply& out, const char* member, KeyBytesOp op) {
  const int32_t index = in.Int("Index");
  const std::string_view hex = in.Text(member);
  if (!in.ok()) return false;
  HexMemberArea key{};
  if (!DecodeHex(hex, key)) return RefuseOverrun(out);
  out.SetResult(op(index, key.data()));
  return true;
}

// "Data" with its byte count; "Result" is the hex of the count of bytes
// that the key reports.
bool Sm2Cipher(Members& in, Reply& out, Sm2CipherOp op) {
  const int32_t index = in.Int("Index");
  const std::string_view data = in.Text("Data");
  if (!in.ok()) return false;
  std::array<uint8_t, kKeyCipherAreaSize> output{};
  uint16_t count = 0;
  if (!out.SetResult(
          op(index, data.data(), ByteCount(data), output.data(), &count))) {
    return true;
  }
  if (count > output.size()) {
    out.Set("ErrorCode", kErrorOutputOverrunsBuffer);
    return true;
  }
  out.Set("Result", UpperHex(output.data(), count));
  return true;
}

}  // namespace

// "Length" goes unchanged: it concerns only what the key reads of "Text".
bool Sm3(Members& in, Reply& out) {
  const int32_t index = in.Int("Index");
  const int32_t length = in.Int("Length");
  const std::string_view text = in.Text("Text");
  if (!in.ok()) return false;
  std::array<uint8_t, kKeyDigestAreaSize> digest{};
  if (out.SetResult(key_sm3(index, length, text.data(), digest.data()))) {
    out.Set("Result", UpperHex(digest.data(), kSm3DigestSize));
  }
  return true;
}

bool Sm2CreateKey(Members& in, Reply& out) {
  const int32_t index = in.Int("Index");
  if (!in.ok()) return false;
  std::array<uint8_t, kKeySm2PrivateKeySize> private_key{};
  std::array<uint8_t, kKeySm2PublicKeySize> public_key{};
  if (out.SetResult(
          key_sm2_create_key(index, private_key.data(), public_key.data()))) {
    out.Set("PrivateKey", UpperHex(private_key));
    out.Set("PublicKey", UpperHex(public_key));
  }
  return true;
}

bool Sm2CalcPubKey(Members& in, Reply& out) {
  const int32_t index = in.Int("Index");
  const std::string_view hex = in.Text("PrivateKey");
  if (!in.ok()) return false;
  HexMemberArea private_key{};
  if (!DecodeHex(hex, private_key)) return RefuseOverrun(out);
  std::array<uint8_t, kKeySm2PublicKeySize> public_key{};
  if (out.SetResult(key_sm2_calc_public_key(index, private_key.data(),
                                            public_key.data()))) {
    out.Set("PublicKey", UpperHex(public_key));
  }
  return true;
}

bool SetSm2PrivateKey(Members& in, Reply& out) {
  return SetKeyBytes(in, out, "PrivateKey", key_sm2_set_private_key);
}

bool SetSm2PublicKey(Members& in, Reply& out) {
  return SetKeyBytes(in, out, "PublicKey", key_sm2_set_public_key);
}

bool Sm2Sign(Members& in, Reply& out) {
  const int32_t index = in.Int("Index");
  const std::string_view user_id = in.Text("UserID");
  const std::string_view data = in.Text("Data");
  if (!in.ok()) return false;
  std::array<uint8_t, kKeySm2SignaturePartSize> r{};
  std::array<uint8_t, kKeySm2SignaturePartSize> s{};
  if (out.SetResult(key_sm2_sign(index, user_id.data(), ByteCount(user_id),
                                 data.data(), ByteCount(data), r.data(),
                                 s.data()))) {
    out.Set("SignR", UpperHex(r));
    out.Set("SignS", UpperHex(s));
  }
  return true;
}

// The outcome is "ErrorCode" alone.
bool Sm2Verify(Members& in, Reply& out) {
  const int32_t index = in.Int("Index");
  const std::string_view user_id = in.Text("UserID");
  const std::string_view data = in.Text("Data");
  const std::string_view r_hex = in.Text("SignR");
  const std::string_view s_hex = in.Text("SignS");
  if (!in.ok()) return false;
  SignRArea r{};
  HexMemberArea s{};
  if (!DecodeHex(r_hex, r) || !DecodeHex(s_hex, s)) return RefuseOverrun(out);
  out.SetResult(key_sm2_verify(index, user_id.data(), ByteCount(user_id),
                               data.data(), ByteCount(data), r.data(),
                               s.data()));
  return true;
}

bool Sm2Encrypt(Members& in, Reply& out) {
  return Sm2Cipher(in, out, key_sm2_encrypt);
}

// "Data" goes as its characters, not hex-decoded.
bool Sm2Decrypt(Members& in, Reply& out) {
  return Sm2Cipher(in, out, key_sm2_decrypt);
}

}  // namespace protocol::commands
