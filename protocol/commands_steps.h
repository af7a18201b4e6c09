// Steps that the relayed commands share: "Index" and at most one member
// relayed to one operation, areas turned into reply texts, hex members
// decoded into areas. Every command reads "Index" first and all of its
// members before it calls the key; a failed reading returns false.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "protocol/codecs.h"
#include "protocol/members.h"
#include "protocol/reply.h"
#include "protocol/result_codes.h"

namespace protocol::commands {

using IndexOp = uint32_t (*)(int32_t index);
using TextOp = uint32_t (*)(int32_t index, const char* text);
using IntOp = uint32_t (*)(int32_t index, int32_t value);

// "Index" (and the one member) to `op`; the reply is "ErrorCode" alone.
bool Relay(Members& in, Reply& out, IndexOp op);
bool Relay(Members& in, Reply& out, const char* member, TextOp op);
bool Relay(Members& in, Reply& out, const char* member, IntOp op);

// Answers a request that would overrun a buffer of the command; the key
// is not called.
bool RefuseOverrun(Reply& out);

// The area's text up to its first zero byte, and never past the area,
// also when the key filled it without a terminator.
template <typename Byte, size_t N>
std::string TextOf(const std::array<Byte, N>& area) {
  static_assert(sizeof(Byte) == 1);
  const char* text = reinterpret_cast<const char*>(area.data());
  return std::string(text, strnlen(text, N));
}

// Upper-case hex of `count` bytes, "" for a count of 0 or less. The text
// is built in a string of its own size, so any count that the byte area
// holds fits.
std::string UpperHex(const uint8_t* bytes, int count);
template <size_t N>
std::string UpperHex(const std::array<uint8_t, N>& area) {
  return UpperHex(area.data(), static_cast<int>(N));
}

// Decodes the first `length` characters of the zero-terminated `hex` into
// the zero-filled area with HexToBytes: both letter cases; a non-hex
// character (the terminator of a shorter text too) leaves the area zero;
// an odd length drops its last digit. False, with nothing decoded, when
// the characters would spell more bytes than the area holds.
template <size_t N>
bool DecodeHex(const char* hex, int64_t length, std::array<uint8_t, N>& area) {
  if (length / 2 > static_cast<int64_t>(N)) return false;
  HexToBytes(hex, static_cast<int>(length), area.data());
  return true;
}
// The whole text of a member read with Members::Text.
template <size_t N>
bool DecodeHex(std::string_view hex, std::array<uint8_t, N>& area) {
  return DecodeHex(hex.data(), static_cast<int64_t>(hex.size()), area);
}

}  // namespace protocol::commands
