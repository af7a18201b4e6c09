// The registry's HKEY_LOCAL_MACHINE, kept as a hive on disk under the
// machine root: a key is a directory, a value a file that is replaced in
// one step. Key and value names compare without regard to case and keep
// the case they were created with. The functions return their error code
// (ERROR_SUCCESS on success) and leave the last error alone.
//
// Only root may change the hive: a create or a write, or an open that asks
// for write access, fails with ERROR_ACCESS_DENIED for any other user.
#pragma once

#include <cstddef>

#include "platform/last_error.h"
#include "platform/win_types.h"

namespace platform {

// The one predefined key; closing it does nothing.
extern const HKEY HKEY_LOCAL_MACHINE;

// Value types. The hive stores the type with the bytes and never looks
// at it.
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;

// Access rights of a key handle.
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_CREATE_LINK = 0x0020;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
// What RegCreateKeyExW found.
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Opens key\sub_key ("A\B\C"; null or empty opens key itself again).
// ERROR_FILE_NOT_FOUND when it does not exist.
LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR sub_key, DWORD options, REGSAM access,
                      PHKEY result);

// Reads the value of that name (null or empty: the key's default value).
// Without a data buffer only *type and *data_size are filled in; with a
// buffer smaller than the value, ERROR_MORE_DATA and *data_size holds the
// size needed. ERROR_REGISTRY_CORRUPT when the value's file is damaged.
LSTATUS RegQueryValueExW(HKEY key, LPCWSTR value_name, LPDWORD reserved,
                         LPDWORD type, LPBYTE data, LPDWORD data_size);

// Opens key\sub_key, creating it and every missing key above it.
// *disposition, when given, says whether the last key was created.
LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR sub_key, DWORD reserved,
                        LPWSTR key_class, DWORD options, REGSAM access,
                        const SECURITY_ATTRIBUTES* security, PHKEY result,
                        LPDWORD disposition);

// Creates or replaces the value, atomically: a reader sees the old value
// or the new one.
LSTATUS RegSetValueExW(HKEY key, LPCWSTR value_name, DWORD reserved, DWORD type,
                       const BYTE* data, DWORD data_size);

// Removes key\sub_key with every key and value below it.
LSTATUS RegDeleteTreeW(HKEY key, LPCWSTR sub_key);

LSTATUS RegCloseKey(HKEY key);

// How many keys this process has opened and not closed: for tests that
// prove a path leaves none open.
size_t OpenRegistryKeyCount();

}  // namespace platform
