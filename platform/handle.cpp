#include "platform/handle.h"

#include <atomic>

#include "platform/last_error.h"

namespace platform {
namespace {

std::atomic<size_t> open_handles{0};

}  // namespace

KernelObject::KernelObject() { ++open_handles; }

KernelObject::~KernelObject() { --open_handles; }

BOOL CloseHandle(HANDLE handle) {
  if (handle == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  delete handle;
  return TRUE;
}

size_t OpenHandleCount() { return open_handles.load(); }

}  // namespace platform
