#include "softkey/op_support.h"

#include <cstring>

namespace softkey {

uint32_t TextBytes(const char* text, size_t length,
                   std::vector<uint8_t>& bytes) {
  const size_t present = strnlen(text, length);
  if (present < length && length - present > 1) return kErrLengthBeyondText;
  bytes.assign(text, text + present);
  bytes.resize(length, 0);  // at most the terminator
  return kOk;
}

uint32_t TextView(const char* text, size_t length, crypto::ByteView& view) {
  const size_t present = strnlen(text, length);
  if (present < length && length - present > 1) return kErrLengthBeyondText;
  view = crypto::ByteView(reinterpret_cast<const uint8_t*>(text), length);
  return kOk;
}

std::optional<size_t> BoundedLength(const char* text, size_t limit) {
  const size_t length = strnlen(text, limit + 1);
  if (length > limit) return std::nullopt;
  return length;
}

}  // namespace softkey
