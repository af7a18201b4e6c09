// "ErrorCode" values that the commands give of their own. Library results
// are reported with bit 31 cleared (0 to 2147483647), so the negative codes
// can never be confused with one.
#pragma once

#include <cstdint>

namespace protocol {

// Refused before the key is called: the request would make the command
// read or write past one of its buffers.
constexpr int32_t kErrorRequestOverrunsBuffer = -1;
// The key reported more output than the command's buffer holds; the reply
// carries no result member.
constexpr int32_t kErrorOutputOverrunsBuffer = -2;
// "DorelSetPtroductName" with a name longer than 16 bytes; the key is not
// called.
constexpr int32_t kErrorProductNameTooLong = 8;

}  // namespace protocol
