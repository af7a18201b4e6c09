// The running executable's path, as the module functions give it.
#pragma once

#include "platform/last_error.h"
#include "platform/win_types.h"

namespace platform {

// Writes the executable's full path (from /proc/self/exe) into buffer, NUL
// terminated, and returns its length without the NUL. When it does not fit
// in size units, writes the first size - 1 units and a NUL, returns size
// and sets ERROR_INSUFFICIENT_BUFFER. 0 with the last error on failure;
// module must be null (the executable itself).
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size);

}  // namespace platform
