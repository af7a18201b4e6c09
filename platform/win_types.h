// The few Windows type names that the service's code is written with.
#pragma once

#include <cstdint>

namespace platform {

using DWORD = uint32_t;
using UINT = uint32_t;
using BOOL = int;
using WCHAR = char16_t;
using LPCWSTR = const char16_t*;
using LPWSTR = char16_t*;
using LPCSTR = const char*;
using LPSTR = char*;

constexpr UINT CP_ACP = 0;
constexpr UINT CP_UTF8 = 65001;

}  // namespace platform
