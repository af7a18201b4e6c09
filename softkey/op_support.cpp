#include "softkey/op_support.h"

#include <cstring>

namespace softkey {

std::vector<uint8_t> TextBytes(const char* text, size_t length) {
  std::vector<uint8_t> bytes(length, 0);
  const size_t present = strnlen(text, length);
  if (present > 0) std::memcpy(bytes.data(), text, present);
  return bytes;
}

std::optional<size_t> BoundedLength(const char* text, size_t limit) {
  const size_t length = strnlen(text, limit + 1);
  if (length > limit) return std::nullopt;
  return length;
}

}  // namespace softkey
