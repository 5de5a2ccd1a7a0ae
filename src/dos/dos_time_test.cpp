/*
 * Checks the bit layout of the DOS words, two-second rounding, clamping of host times built from
 * local calendar fields, and that a stamp turned into host seconds converts back to the same
 * words.
 */
#include "testing/local_time_test_support.h"
#include "dos/dos_time.h"

#include <gtest/gtest.h>

#include <ctime>

namespace quirval::dos {
namespace {

TEST(DosTime, LocalTimeInTwoSecondSteps) {
  struct Case {
    int year, month, day, hour, minute, second;
    DosDateTime expected;
  } cases[] = {
      {2005, 3, 14, 9, 5, 8, {MakeDosDate(2005, 3, 14), MakeDosTime(9, 5, 8)}},
      {2005, 3, 1, 10, 20, 31, {MakeDosDate(2005, 3, 1), MakeDosTime(10, 20, 30)}},
      {1999, 12, 31, 23, 59, 58, {MakeDosDate(1999, 12, 31), MakeDosTime(23, 59, 58)}},
      {1980, 1, 1, 0, 0, 0, {0x0021, 0}},
      {1979, 12, 31, 23, 59, 59, {0x0021, 0}},  // before 1980: 01/01/80 00:00:00
      {1970, 6, 1, 12, 0, 0, {0x0021, 0}},
      {2150, 1, 1, 0, 0, 0, {MakeDosDate(2107, 12, 31), MakeDosTime(23, 59, 58)}},
  };
  // Clamped cases expect 0x0021, the date word for 01/01/1980: (1 << 5) | 1 with year field 0.
  for (const auto& c : cases) {
    DosDateTime got = DosStampFromUnix(testing_support::LocalSeconds(c.year, c.month, c.day, c.hour, c.minute, c.second));
    EXPECT_EQ(got.date, c.expected.date) << c.year << "-" << c.month << "-" << c.day;
    EXPECT_EQ(got.time, c.expected.time) << c.hour << ":" << c.minute << ":" << c.second;
  }
  // A large negative epoch value falls before 1980 and so clamps to the first DOS date.
  EXPECT_EQ(DosStampFromUnix(-1000000000).date, 0x0021);
}

TEST(DosTime, WordsBitLayout) {
  // 14 March 2005: year 25 in bits 9-15, month in 5-8, day in 0-4.
  EXPECT_EQ(MakeDosDate(2005, 3, 14), (25 << 9) | (3 << 5) | 14);
  // The 8 seconds are stored halved, as 4.
  EXPECT_EQ(MakeDosTime(9, 5, 8), (9 << 11) | (5 << 5) | 4);
}

TEST(DosTime, WordsTurnBackIntoTheSameTime) {
  DosDateTime stamp{MakeDosDate(2021, 7, 4), MakeDosTime(18, 30, 42)};
  int64_t seconds = 0;
  ASSERT_TRUE(UnixFromDosStamp(stamp, seconds));
  EXPECT_EQ(seconds, testing_support::LocalSeconds(2021, 7, 4, 18, 30, 42));
  // The round trip holds here because 42 is even; an odd second would come back one lower.
  EXPECT_EQ(DosStampFromUnix(seconds), stamp);
}

}  // namespace
}  // namespace quirval::dos
