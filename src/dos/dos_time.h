// DOS date and time words and the host's clock values: a file's last-write
// time shown in local time, 2-second steps, nothing before 1980.
#pragma once

#include <cstdint>

#include "dos/dos_types.h"

namespace quirval::dos {

constexpr int kDosFirstYear = 1980;
constexpr int kDosLastYear = 2107;

// Words from calendar fields (no range checks beyond the bit widths).
uint16_t MakeDosDate(int year, int month, int day);
uint16_t MakeDosTime(int hour, int minute, int second);

// The words for a host time (seconds since the epoch), in local time.
// Times before 1980 give 01/01/1980 00:00:00; times after 2107 give the
// last moment DOS can show.
DosDateTime DosStampFromUnix(int64_t seconds);

// A host time as local date and time, whatever its year (DOS keeps only
// 1980 to 2107). False when the host cannot convert it.
struct LocalTimeFields {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
bool LocalTimeFromUnix(int64_t seconds, LocalTimeFields& fields);

// The host time (seconds since the epoch) the words mean in local time.
// false when the words cannot be turned into a time.
bool UnixFromDosStamp(DosDateTime stamp, int64_t& seconds);

}  // namespace quirval::dos
