// Threads, as the service starts them: the handle names the thread and
// closing it leaves the thread running.
#pragma once

#include "platform/win_types.h"

namespace platform {

// Starts routine(parameter) on a new thread; null with the last error set
// when no thread can be made. Security, stack size and flags are taken as
// the defaults that every caller passes (null, 0, 0).
HANDLE CreateThread(SECURITY_ATTRIBUTES* attributes, SIZE_T stack_size,
                    LPTHREAD_START_ROUTINE routine, LPVOID parameter,
                    DWORD creation_flags, LPDWORD thread_id);

}  // namespace platform
