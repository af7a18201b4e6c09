// Console sessions and process creation as the console user: the user of
// the active session of seat0 (logind), or the user that one environment
// variable of ours names on a machine without logind.
#pragma once

#include <cstddef>

#include "platform/win_types.h"

namespace platform {

constexpr DWORD MAXIMUM_ALLOWED = 0x02000000;
constexpr DWORD CREATE_NEW_CONSOLE = 0x00000010;
constexpr DWORD NORMAL_PRIORITY_CLASS = 0x00000020;
constexpr DWORD CREATE_UNICODE_ENVIRONMENT = 0x00000400;
constexpr DWORD CREATE_NO_WINDOW = 0x08000000;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x00000010;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080;
constexpr DWORD kNoConsoleSession = 0xFFFFFFFF;

// Names the console user (a user name) where no logind tells who sits at
// seat0; when set, it is used instead of logind.
constexpr const char* kConsoleUserVariable = "DOREL_CONSOLE_USER";
// The session number that stands for the user that variable names.
constexpr DWORD kNamedConsoleUserSession = 1;

// The session at the console, kNoConsoleSession when there is none.
DWORD WTSGetActiveConsoleSessionId();
// The token of the session's user: FALSE when nobody is logged on there.
BOOL WTSQueryUserToken(DWORD session_id, HANDLE* token);
BOOL DuplicateTokenEx(HANDLE existing_token, DWORD desired_access,
                      SECURITY_ATTRIBUTES* attributes,
                      SECURITY_IMPERSONATION_LEVEL level, TOKEN_TYPE type,
                      HANDLE* new_token);

// The token user's own environment, not the caller's.
BOOL CreateEnvironmentBlock(LPVOID* environment, HANDLE token, BOOL inherit);
BOOL DestroyEnvironmentBlock(LPVOID environment);
// How many environment blocks are not destroyed yet: for tests that prove
// a path leaves none behind.
size_t OpenEnvironmentBlockCount();

// Starts application (taken relative to the current directory, never
// searched on PATH) as the token's user, with command_line split into
// arguments by the Windows rules and no shell anywhere. The new process
// is never waited for and leaves no zombie.
BOOL CreateProcessAsUserA(HANDLE token, LPCSTR application, LPSTR command_line,
                          SECURITY_ATTRIBUTES* process_attributes,
                          SECURITY_ATTRIBUTES* thread_attributes,
                          BOOL inherit_handles, DWORD creation_flags,
                          LPVOID environment, LPCSTR current_directory,
                          STARTUPINFOA* startup_info,
                          PROCESS_INFORMATION* process_information);

DWORD GetFileAttributesW(LPCWSTR path);

}  // namespace platform
