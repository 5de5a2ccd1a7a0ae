/*
 * Converts between host epoch seconds and the packed DOS date and time words, always through the
 * host's local time. DosStampFromUnix puts a small per-thread cache in front of ConvertFromUnix,
 * which clamps years outside 1980 to 2107. UnixFromDosStamp unpacks the words into a struct tm and
 * lets mktime decide about daylight saving.
 */
#include "dos/dos_time.h"

#include <array>
#include <ctime>

namespace quirval::dos {

uint16_t MakeDosDate(int year, int month, int day) {
  // Each field is masked to its bit width and shifted into place, so out-of-range input wraps
  // instead of failing: 2005-03-14 gives (25 << 9) | (3 << 5) | 14.
  return static_cast<uint16_t>(((year - kDosFirstYear) & 0x7F) << 9 | (month & 0x0F) << 5 |
                               (day & 0x1F));
}

uint16_t MakeDosTime(int hour, int minute, int second) {
  // Seconds are halved, so 30 and 31 give the same word.
  return static_cast<uint16_t>((hour & 0x1F) << 11 | (minute & 0x3F) << 5 | ((second / 2) & 0x1F));
}

namespace {

DosDateTime ConvertFromUnix(int64_t seconds) {
  time_t value = static_cast<time_t>(seconds);
  struct tm local {};
  if (localtime_r(&value, &local) == nullptr) return DosDateTime{};
  int year = local.tm_year + 1900;
  // An empty DosDateTime means 01/01/1980 00:00:00, the answer both for years before 1980 and for
  // a failed local conversion.
  if (year < kDosFirstYear) return DosDateTime{};
  if (year > kDosLastYear) {
    return DosDateTime{MakeDosDate(kDosLastYear, 12, 31), MakeDosTime(23, 59, 58)};
  }
  return DosDateTime{MakeDosDate(year, local.tm_mon + 1, local.tm_mday),
                     MakeDosTime(local.tm_hour, local.tm_min, local.tm_sec)};
}

}  // namespace

bool LocalTimeFromUnix(int64_t seconds, LocalTimeFields& fields) {
  time_t value = static_cast<time_t>(seconds);
  struct tm local {};
  if (localtime_r(&value, &local) == nullptr) return false;
  fields = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
  return true;
}

// The files of one directory often share a few modification times (a copy,
// an unpacked archive): the last few conversions are kept, by the second.
DosDateTime DosStampFromUnix(int64_t seconds) {
  struct Kept {
    int64_t seconds = 0;
    DosDateTime stamp;
    bool valid = false;
  };
  thread_local std::array<Kept, 64> kept;
  // The slot is the seconds value modulo 64, and a hit needs exactly the same second. Otherwise
  // the slot is overwritten, so two times 64 seconds apart keep evicting each other.
  Kept& slot = kept[static_cast<uint64_t>(seconds) % kept.size()];
  if (!slot.valid || slot.seconds != seconds) slot = Kept{seconds, ConvertFromUnix(seconds), true};
  return slot.stamp;
}

bool UnixFromDosStamp(DosDateTime stamp, int64_t& seconds) {
  struct tm local {};
  local.tm_year = kDosFirstYear - 1900 + (stamp.date >> 9);
  local.tm_mon = ((stamp.date >> 5) & 0x0F) - 1;
  local.tm_mday = stamp.date & 0x1F;
  local.tm_hour = stamp.time >> 11;
  local.tm_min = (stamp.time >> 5) & 0x3F;
  local.tm_sec = (stamp.time & 0x1F) * 2;
  // A value of -1 lets mktime work out whether daylight saving applies to that local time.
  local.tm_isdst = -1;
  time_t value = mktime(&local);
  // A -1 result counts as failure unless the normalized year is 1969, where -1 can be a real
  // moment.
  if (value == static_cast<time_t>(-1) && local.tm_year != 69) return false;
  seconds = value;
  return true;
}

}  // namespace quirval::dos
