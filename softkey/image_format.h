// The key image: one file per key, in a versioned binary form.
//
//   offset 0   "DORELKEY"                      8 bytes
//   offset 8   format version, 1               16-bit little-endian
//   offset 10  0                               16 bits, reserved
//   offset 12  payload length n                32-bit little-endian
//   offset 16  payload                         n bytes
//   offset 16+n  CRC-32 (IEEE) of bytes 0 to 16+n-1, little-endian
//
// The payload of version 1 is the fields of KeyState in declaration order
// (texts and byte strings with a 16-bit length in front, optional SM2 keys
// with a presence byte). A file of any other length, with a wrong checksum
// or with a field outside its limits is damaged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "softkey/key_state.h"

namespace softkey {

constexpr uint16_t kImageVersion = 1;
constexpr size_t kMaxImageSize = 64 * 1024;

std::vector<uint8_t> SerializeImage(const KeyState& state);

// True when `image` is what SerializeImage(state) gives, told without
// building it; the image's checksum is taken as right (an image that was
// parsed or serialized), not computed again.
bool IsImageOf(const KeyState& state, const std::vector<uint8_t>& image);

// The CRC-32 (IEEE 802.3) that ends an image.
uint32_t ImageChecksum(const uint8_t* bytes, size_t size);

// kOk, kErrImageDamaged or kErrImageVersion.
uint32_t ParseImage(const uint8_t* bytes, size_t size, KeyState& state);

}  // namespace softkey
