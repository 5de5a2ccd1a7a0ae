// Local time as seconds since the epoch, for tests that set file times.
#pragma once

#include <cstdint>
#include <ctime>

namespace quirval::testing_support {

inline int64_t LocalSeconds(int year, int month, int day, int hour, int minute, int second) {
  struct tm local {};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  local.tm_isdst = -1;
  return mktime(&local);
}

}  // namespace quirval::testing_support
