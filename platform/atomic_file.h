// Whole-file writes that a crash cannot tear: the bytes go to a hidden
// file beside the target (its name begins with a dot, so that watchers and
// listings of the directory pass over it), are synced, and are then moved
// into place in one step, after which the directory is synced too. A crash
// at any moment leaves the old content or the new, never a mixture.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace platform {

enum class FileWrite { kOk, kExists, kFailed };

// Replaces the file at path, or creates it: kOk or kFailed. The hidden
// file is ".<name>.tmp"; replacements of one file must not overlap.
FileWrite ReplaceFile(const std::string& path, const void* data, size_t size,
                      mode_t mode = 0600);

// Creates the file at path and never replaces one: kExists when a file of
// that name is there already, and the new file never appears half-written.
FileWrite CreateFileExclusively(const std::string& path, const void* data,
                                size_t size, mode_t mode = 0600);

}  // namespace platform
