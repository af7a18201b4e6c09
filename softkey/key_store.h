// Where key images live and how they are read and replaced. Each key is
// one file, <machine root>/keys/<key id>.key, readable by its owner only.
// A replacement is written aside, synced, renamed over the image and the
// directory synced, so that a crash at any moment leaves the old or the
// new image and never a mixture.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "softkey/key_state.h"

namespace softkey {

std::string KeysDirectory();
std::string ImagePath(std::string_view key_id);

// kOk, kErrBadKeyId, kErrImageMissing, kErrImageRead, kErrImageDamaged or
// kErrImageVersion. An image whose recorded id is not its file's is
// damaged.
uint32_t LoadKey(std::string_view key_id, KeyState& state);

// The bytes of a key's image as stored: kOk, kErrBadKeyId,
// kErrImageMissing, kErrImageRead or kErrImageDamaged (too large).
uint32_t ReadImage(std::string_view key_id, std::vector<uint8_t>& bytes);
// The state of image bytes read for key_id, as LoadKey gives it.
uint32_t ParseKeyImage(std::string_view key_id,
                       const std::vector<uint8_t>& bytes, KeyState& state);

// Replaces the image of state.key_id: kOk or kErrImageWrite.
uint32_t SaveKey(const KeyState& state);
// The same with the image already made by SerializeImage.
uint32_t SaveImage(std::string_view key_id, const std::vector<uint8_t>& image);

// Stores the image of a new key: kOk, kErrBadKeyId, kErrKeyExists or
// kErrImageWrite. Creates the keys directory when it is missing.
uint32_t CreateKey(const KeyState& state);

// The ids of every image in the keys directory, sorted; false when the
// directory exists but cannot be read.
bool ListKeyIds(std::vector<std::string>& ids);

}  // namespace softkey
