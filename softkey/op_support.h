// Small pieces that the key operations share: the access of an operation,
// and safe readings of the caller's lengths and texts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <vector>

#include "softkey/access_table.h"
#include "softkey/errors.h"
#include "softkey/key_session.h"

// The access table's row of an operation, looked up while compiling, so
// that an operation missing from the table does not build.
#define SOFTKEY_ACCESS(operation)            \
  (std::integral_constant<::softkey::Access, \
                          ::softkey::AccessOf(#operation)>::value)

namespace softkey {

// kErrNegativeLength, kErrLengthTooLarge or kOk.
inline uint32_t CheckLength(int64_t length, size_t limit) {
  if (length < 0) return kErrNegativeLength;
  return static_cast<uint64_t>(length) > limit ? kErrLengthTooLarge : kOk;
}

// The first `length` bytes of a terminated text, the terminator being the
// last byte that may be read: kErrLengthBeyondText when `length` reaches
// past it, and nothing past it is read.
uint32_t TextBytes(const char* text, size_t length,
                   std::vector<uint8_t>& bytes);
// The same bytes in place, for a reader that is done with them before it
// writes anything: within the length, the only zero there can be is the
// terminator itself, so the caller's memory holds them as they are.
uint32_t TextView(const char* text, size_t length, crypto::ByteView& view);

// The length of a terminated text if it is at most `limit`; reads at most
// limit + 1 bytes of it.
std::optional<size_t> BoundedLength(const char* text, size_t limit);

template <size_t N>
crypto::ByteView View(const std::array<uint8_t, N>& bytes) {
  return crypto::ByteView(bytes.data(), N);
}

}  // namespace softkey
