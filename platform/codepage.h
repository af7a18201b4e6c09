// Code page conversions between UTF-16 and 8-bit texts, with the calling
// conventions of the system functions of the same names. Code page 0, the
// system ANSI code page, is UTF-8 here.
#pragma once

#include "platform/win_types.h"

namespace platform {

// Counts are in bytes for 8-bit texts and in units for UTF-16 texts; a
// negative source count means up to and including the terminator. A
// destination size of 0 only measures. Returns the count written (or
// needed), 0 on failure with the last error set.
int WideCharToMultiByte(UINT code_page, DWORD flags, LPCWSTR source,
                        int source_units, LPSTR destination,
                        int destination_bytes, LPCSTR default_char,
                        BOOL* used_default_char);
int MultiByteToWideChar(UINT code_page, DWORD flags, LPCSTR source,
                        int source_bytes, LPWSTR destination,
                        int destination_units);

}  // namespace platform
