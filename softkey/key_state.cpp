#include "softkey/key_state.h"

namespace softkey {

bool IsValidClock(const ClockRecord& clock) {
  static constexpr uint8_t kDaysInMonth[] = {31, 28, 31, 30, 31, 30,
                                             31, 31, 30, 31, 30, 31};
  const int year = 2000 + clock[0];
  const int month = clock[1];
  if (month < 1 || month > 12) return false;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  const int days = kDaysInMonth[month - 1] + (month == 2 && leap ? 1 : 0);
  return clock[2] >= 1 && clock[2] <= days && clock[3] <= 23 &&
         clock[4] <= 59 && clock[5] <= 59;
}

}  // namespace softkey
