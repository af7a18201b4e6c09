// Digest and HMAC commands: the key hashes the text, the reply carries the
// first 16 (MD5) or 20 (SHA-1) bytes of the output area as upper-case hex.
#include "protocol/commands.h"
#include "protocol/commands_steps.h"
#include "protocol/key_library.h"

namespace protocol::commands {
namespace {

constexpr int kMd5Size = 16;
constexpr int kSha1Size = 20;

using DigestOp = uint32_t (*)(int32_t index, int32_t length, const char* text,
                              uint8_t* out);

enum class ResultMember { kOnSuccess, kAlways };

// "Length" goes unchanged: it concerns only what the key reads of "Text".
bool Digest(Members& in, Reply& out, DigestOp op, int size, ResultMember when) {
  const int32_t index = in.Int("Index");
  const int32_t length = in.Int("Length");
  const std::string_view text = in.Text("Text");
  if (!in.ok()) return false;
  std::array<uint8_t, kKeyDigestAreaSize> digest{};
  const bool ok = out.SetResult(op(index, length, text.data(), digest.data()));
  if (ok || when == ResultMember::kAlways) {
    out.Set("Result", UpperHex(digest.data(), size));
  }
  return true;
}

}  // namespace

bool Md5(Members& in, Reply& out) {
  return Digest(in, out, key_md5, kMd5Size, ResultMember::kOnSuccess);
}

bool SetMd5Key(Members& in, Reply& out) {
  return Relay(in, out, "Key", key_set_md5_key);
}

bool HmacMd5(Members& in, Reply& out) {
  return Digest(in, out, key_hmac_md5, kMd5Size, ResultMember::kAlways);
}

bool Sha1(Members& in, Reply& out) {
  return Digest(in, out, key_sha1, kSha1Size, ResultMember::kOnSuccess);
}

bool SetSha1Key(Members& in, Reply& out) {
  return Relay(in, out, "Key", key_set_sha1_key);
}

bool HmacSha1(Members& in, Reply& out) {
  return Digest(in, out, key_hmac_sha1, kSha1Size, ResultMember::kOnSuccess);
}

}  // namespace protocol::commands
