#include "platform/threads.h"

#include <pthread.h>

#include <memory>

#include "platform/handle.h"
#include "platform/last_error.h"

namespace platform {
namespace {

class ThreadObject : public KernelObject {};

struct StartRecord {
  LPTHREAD_START_ROUTINE routine;
  LPVOID parameter;
};

void* RunThread(void* record_pointer) {
  const std::unique_ptr<StartRecord> record(
      static_cast<StartRecord*>(record_pointer));
  record->routine(record->parameter);
  return nullptr;
}

}  // namespace

HANDLE CreateThread(SECURITY_ATTRIBUTES*, SIZE_T,
                    LPTHREAD_START_ROUTINE routine, LPVOID parameter, DWORD,
                    LPDWORD thread_id) {
  if (routine == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Made before the thread starts, so that the caller holds the handle
  // whatever the thread does first.
  auto thread = std::make_unique<ThreadObject>();
  auto record = std::make_unique<StartRecord>(StartRecord{routine, parameter});
  pthread_t id;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  const int started = pthread_create(&id, &attr, RunThread, record.get());
  pthread_attr_destroy(&attr);
  if (started != 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  record.release();  // the thread owns it now
  if (thread_id != nullptr) *thread_id = static_cast<DWORD>(id);
  return thread.release();
}

}  // namespace platform
