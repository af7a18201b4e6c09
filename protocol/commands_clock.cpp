// Auto-run address, client count and clock commands. A clock record is one
// byte per field: years after 2000, month, day, hour, minute, second.
#include <cstdio>

#include "protocol/commands.h"
#include "protocol/commands_steps.h"
#include "protocol/key_library.h"

namespace protocol::commands {
namespace {

using ClockOp = uint32_t (*)(int32_t index, uint8_t* clock);

// Each byte as an unsigned number, so a byte above 99 takes three digits.
std::string TimeText(const std::array<uint8_t, kKeyClockAreaSize>& clock) {
  char text[32];  // at most "20255-255-255 255:255:255"
  std::snprintf(text, sizeof text, "20%02d-%02d-%02d %02d:%02d:%02d", clock[0],
                clock[1], clock[2], clock[3], clock[4], clock[5]);
  return text;
}

// `member` only on success; the seventh byte is not used.
bool GetClock(Members& in, Reply& out, ClockOp op, const char* member) {
  const int32_t index = in.Int("Index");
  if (!in.ok()) return false;
  std::array<uint8_t, kKeyClockAreaSize> clock{};
  if (out.SetResult(op(index, clock.data()))) out.Set(member, TimeText(clock));
  return true;
}

}  // namespace

bool SetAutoRunUrl(Members& in, Reply& out) {
  return Relay(in, out, "Url", key_set_autorun_url);
}

bool GetAutoRunUrl(Members& in, Reply& out) {
  const int32_t index = in.Int("Index");
  if (!in.ok()) return false;
  std::array<char, kKeyAutorunUrlSize> url{};
  out.SetResult(key_get_autorun_url(index, url.data()));
  out.Set("Url", TextOf(url));  // in every reply
  return true;
}

bool SetMaxClientCount(Members& in, Reply& out) {
  return Relay(in, out, "Count", key_set_max_clients);
}

bool GetMaxClientCount(Members& in, Reply& out) {
  const int32_t index = in.Int("Index");
  if (!in.ok()) return false;
  uint32_t count = 0;
  out.SetResult(key_get_max_clients(index, &count));
  out.Set("Count", static_cast<int32_t>(count & 0xFFFFu));  // in every reply
  return true;
}

bool GetTime(Members& in, Reply& out) {
  return GetClock(in, out, key_get_time, "Time");
}

bool GetValidTime(Members& in, Reply& out) {
  return GetClock(in, out, key_get_valid_time, "ValidTime");
}

bool SetValidTime(Members& in, Reply& out) {
  const int32_t index = in.Int("Index");
  // Each field cut to its low 8 bits, no calendar check.
  const std::array<uint8_t, kKeyClockRecordSize> record = {
      static_cast<uint8_t>(in.Int("Year")),
      static_cast<uint8_t>(in.Int("Month")),
      static_cast<uint8_t>(in.Int("Day")),
      static_cast<uint8_t>(in.Int("Hour")),
      static_cast<uint8_t>(in.Int("Minute")),
      static_cast<uint8_t>(in.Int("Second")),
  };
  if (!in.ok()) return false;
  out.SetResult(key_set_valid_time(index, record.data()));
  return true;
}

bool CheckValidTime(Members& in, Reply& out) {
  const int32_t index = in.Int("Index");
  if (!in.ok()) return false;
  int32_t verdict = 0;
  if (out.SetResult(key_check_valid_time(index, &verdict))) {
    out.Set("IsValid", verdict);
  }
  return true;
}

}  // namespace protocol::commands
