// The auto-run text, the client count and the clock.
#include <time.h>

#include <cstring>

#include "protocol/key_library.h"
#include "softkey/op_support.h"
#include "softkey/operations.h"

using namespace softkey;

namespace {

// The machine's local time as a clock record.
bool Now(ClockRecord& clock) {
  const time_t now = time(nullptr);
  struct tm local;
  if (localtime_r(&now, &local) == nullptr) return false;
  const int year = local.tm_year + 1900 - 2000;
  if (year < 0 || year > 255) return false;
  clock = {static_cast<uint8_t>(year), static_cast<uint8_t>(local.tm_mon + 1),
           static_cast<uint8_t>(local.tm_mday),
           static_cast<uint8_t>(local.tm_hour),
           static_cast<uint8_t>(local.tm_min),
           // A leap second reads as the last second of its minute.
           static_cast<uint8_t>(local.tm_sec > 59 ? 59 : local.tm_sec)};
  return true;
}

// The stored text and its terminator; the key's limit makes it fit.
void CopyAutorun(const KeyState& state, char* area) {
  std::memcpy(area, state.autorun.data(), state.autorun.size());
  area[state.autorun.size()] = '\0';
}

static_assert(kMaxAutorunLength < kKeyAutorunUrlSize &&
              kKeyAutorunUrlSize <= kKeyAutorunTextSize);

}  // namespace

namespace softkey::ops {

uint32_t key_read_autorun(int32_t index, int32_t* launch_mode, char* text) {
  if (launch_mode == nullptr || text == nullptr) return kErrNullArgument;
  return WithKey(index, SOFTKEY_ACCESS(key_read_autorun),
                 [&](KeyState& state, Session&) -> uint32_t {
                   CopyAutorun(state, text);
                   *launch_mode = state.launch_mode;
                   return kOk;
                 });
}

uint32_t key_set_autorun_url(int32_t index, const char* url) {
  if (url == nullptr) return kErrNullArgument;
  return WithKey(index, SOFTKEY_ACCESS(key_set_autorun_url),
                 [&](KeyState& state, Session&) -> uint32_t {
                   const std::optional<size_t> length =
                       BoundedLength(url, kMaxAutorunLength);
                   if (!length) return kErrTextTooLong;
                   state.autorun.assign(url, *length);
                   state.launch_mode = kLaunchAddress;
                   return kOk;
                 });
}

uint32_t key_get_autorun_url(int32_t index, char* url) {
  if (url == nullptr) return kErrNullArgument;
  return WithKey(index, SOFTKEY_ACCESS(key_get_autorun_url),
                 [&](KeyState& state, Session&) -> uint32_t {
                   CopyAutorun(state, url);
                   return kOk;
                 });
}

uint32_t key_set_max_clients(int32_t index, int32_t count) {
  return WithKey(index, SOFTKEY_ACCESS(key_set_max_clients),
                 [&](KeyState& state, Session&) -> uint32_t {
                   if (count < 0 || count > 0xFFFF) return kErrBadClientCount;
                   state.max_clients = static_cast<uint32_t>(count);
                   return kOk;
                 });
}

uint32_t key_get_max_clients(int32_t index, uint32_t* count) {
  if (count == nullptr) return kErrNullArgument;
  return WithKey(index, SOFTKEY_ACCESS(key_get_max_clients),
                 [&](KeyState& state, Session&) -> uint32_t {
                   *count = state.max_clients;
                   return kOk;
                 });
}

uint32_t key_get_time(int32_t index, uint8_t* clock) {
  if (clock == nullptr) return kErrNullArgument;
  return WithKey(index, SOFTKEY_ACCESS(key_get_time),
                 [&](KeyState&, Session&) -> uint32_t {
                   ClockRecord now;
                   if (!Now(now)) return kErrClockUnavailable;
                   std::memcpy(clock, now.data(), now.size());
                   return kOk;
                 });
}

uint32_t key_get_valid_time(int32_t index, uint8_t* clock) {
  if (clock == nullptr) return kErrNullArgument;
  return WithKey(index, SOFTKEY_ACCESS(key_get_valid_time),
                 [&](KeyState& state, Session&) -> uint32_t {
                   std::memcpy(clock, state.valid_time.data(),
                               state.valid_time.size());
                   return kOk;
                 });
}

uint32_t key_set_valid_time(int32_t index, const uint8_t* record) {
  if (record == nullptr) return kErrNullArgument;
  return WithKey(index, SOFTKEY_ACCESS(key_set_valid_time),
                 [&](KeyState& state, Session&) -> uint32_t {
                   ClockRecord clock;
                   std::memcpy(clock.data(), record, clock.size());
                   if (!IsValidClock(clock)) return kErrBadClock;
                   state.valid_time = clock;
                   return kOk;
                 });
}

uint32_t key_check_valid_time(int32_t index, int32_t* verdict) {
  if (verdict == nullptr) return kErrNullArgument;
  return WithKey(index, SOFTKEY_ACCESS(key_check_valid_time),
                 [&](KeyState& state, Session&) -> uint32_t {
                   ClockRecord now;
                   if (!Now(now)) return kErrClockUnavailable;
                   // Field by field, most significant first.
                   *verdict = now <= state.valid_time ? 1 : 0;
                   return kOk;
                 });
}

}  // namespace softkey::ops
