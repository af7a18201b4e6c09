#include "softkey/op_support.h"

#include <cstring>

namespace softkey {

uint32_t TextView(const char* text, size_t length, crypto::ByteView& view) {
  const size_t present = strnlen(text, length);
  if (present < length && length - present > 1) return kErrLengthBeyondText;
  view = crypto::ByteView(reinterpret_cast<const uint8_t*>(text), length);
  return kOk;
}

uint32_t TextBytes(const char* text, size_t length,
                   std::vector<uint8_t>& bytes) {
  crypto::ByteView view;
  if (const uint32_t result = TextView(text, length, view)) return result;
  bytes.assign(view.data, view.data + view.size);
  return kOk;
}

std::optional<size_t> BoundedLength(const char* text, size_t limit) {
  const size_t length = strnlen(text, limit + 1);
  if (length > limit) return std::nullopt;
  return length;
}

}  // namespace softkey
