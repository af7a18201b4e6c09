#include "protocol/commands_steps.h"

namespace protocol::commands {

bool Relay(Members& in, Reply& out, IndexOp op) {
  const int32_t index = in.Int("Index");
  if (!in.ok()) return false;
  out.SetResult(op(index));
  return true;
}

bool Relay(Members& in, Reply& out, const char* member, TextOp op) {
  const int32_t index = in.Int("Index");
  const std::string_view text = in.Text(member);
  if (!in.ok()) return false;
  out.SetResult(op(index, text.data()));
  return true;
}

bool Relay(Members& in, Reply& out, const char* member, IntOp op) {
  const int32_t index = in.Int("Index");
  const int32_t value = in.Int(member);
  if (!in.ok()) return false;
  out.SetResult(op(index, value));
  return true;
}

bool RefuseOverrun(Reply& out) {
  out.Set("ErrorCode", kErrorRequestOverrunsBuffer);
  return true;
}

std::string UpperHex(const uint8_t* bytes, int count) {
  if (count <= 0) return {};
  std::string hex(2 * static_cast<size_t>(count) + 1, '\0');
  BytesToHex(bytes, count, hex.data());
  ToUpperAscii(hex.data());
  hex.pop_back();  // the terminator that BytesToHex wrote
  return hex;
}

}  // namespace protocol::commands
