// Kernel objects and their handles. Every object that a function of ours
// hands out as a HANDLE derives from KernelObject, and CloseHandle is the
// one way to release it.
#pragma once

#include <cstddef>

#include "platform/win_types.h"

namespace platform {

class KernelObject {
 public:
  KernelObject();
  virtual ~KernelObject();
  KernelObject(const KernelObject&) = delete;
  KernelObject& operator=(const KernelObject&) = delete;
};

// Releases the object; FALSE with ERROR_INVALID_HANDLE for null.
BOOL CloseHandle(HANDLE handle);

// How many kernel objects of this process are not closed yet: for tests
// that prove a path leaves none behind.
size_t OpenHandleCount();

}  // namespace platform
