/*
 * Tests the console report of a failed start-up reservation on a screen that already holds text.
 * ReportedStart writes "old screen" on row 5, runs the base fixture's reservation with the given
 * heap and EMS settings, and passes the outcome to ShowReservationReport. It then reads rows back
 * with trailing spaces trimmed, so each test can check both the exact lines and whether the
 * earlier text survived.
 */
#include "shell/reservation_report.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/reservation_start_test_support.h"
#include "console/screen.h"
#include "testing/test_machine.h"

namespace quirval::shell {

using catalogue::ReservationOutcome;
using catalogue::ReservationStep;
using console::ScreenPrint;
namespace {

using testing_support::EmsDriver;
using testing_support::ReservationStart;

// A start whose screen holds something before the reservation, and whose
// reservation's report (if any) is then shown on it.
class ReportedStart : public ReservationStart {
 public:
  ReportedStart(uint32_t heap = dos::kDefaultHeapFreeBytes, dos::EmsConfig ems = {})
      : ReservationStart(heap, ems) {
    ScreenPrint(pc, "old screen", 0, 5, 1, 0x1F);
  }
  ReservationOutcome ReserveAndReport(bool emsRequested) {
    const ReservationOutcome outcome = Reserve(emsRequested);
    ShowReservationReport(pc, outcome);
    return outcome;
  }
  std::string Row(int row) {
    const std::string text = pc.Row(row);
    // Trims trailing spaces; for a blank row find_last_not_of returns npos, and npos + 1 wraps to
    // 0, so the result is empty.
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }

  testing_support::TestMachine pc;
};

TEST(ReservationReportTest, ASuccessfulReservationShowsNothing) {
  ReportedStart start;
  ASSERT_TRUE(start.ReserveAndReport(false).Ok());
  EXPECT_EQ("old screen", start.Row(5));
}

TEST(ReservationReportTest, HeapTooSmallForTheGiveBack) {
  ReportedStart start(40000);
  // A 40000-byte heap with EMS requested fails at the heap check. The lines start with an empty
  // one on row 1, and row 13 is blank, so exactly twelve lines are written.
  EXPECT_EQ(ReservationStep::kHeapCheck, start.ReserveAndReport(true).step);
  EXPECT_EQ("", start.Row(1));
  EXPECT_EQ("Orvendacraft Error memory allocation OCLOG 004", start.Row(2));
  EXPECT_EQ("Trying to Memallco bytes     = 51200", start.Row(3));
  EXPECT_EQ("Trying to Memallco kbytes    = 50", start.Row(4));
  EXPECT_EQ("Orginal system memory bytes  = 40000", start.Row(5));
  EXPECT_EQ("Orginal system memory kbytes = 39", start.Row(6));
  EXPECT_EQ("New mem bytes after Memalloc = 0", start.Row(7));
  EXPECT_EQ("New mem kbytes after Memalloc= 0", start.Row(8));
  EXPECT_EQ("New total bytes              = 51200", start.Row(9));
  EXPECT_EQ("New total kbytes             = 50", start.Row(10));
  EXPECT_EQ("Diff bytes                   = 40000", start.Row(11));
  EXPECT_EQ("Diff kbytes                  = 39", start.Row(12));
  EXPECT_EQ("", start.Row(13));
}

TEST(ReservationReportTest, FileArrayThatCannotBeAllocated) {
  ReportedStart start(20000);
  // With a 20000-byte heap and no EMS, the file array step fails: its total of 3616 splits into
  // 2712 for files and 904 for directories.
  EXPECT_EQ(ReservationStep::kFileArray, start.ReserveAndReport(false).step);
  EXPECT_EQ("Orvendacraft Error Memory OCLOG 005 Error= 7", start.Row(1));
  EXPECT_EQ("Allocating in array 1 memory positon 1", start.Row(2));
  EXPECT_EQ(" 2712", start.Row(3));
  EXPECT_EQ(" 904", start.Row(4));
  EXPECT_EQ(" 3616", start.Row(5));
  EXPECT_EQ(" 3616", start.Row(6));
  EXPECT_EQ("", start.Row(7));
  EXPECT_EQ("", start.Row(8));  // the old screen is gone
}

TEST(ReservationReportTest, DirArrayThatCannotBeAllocated) {
  dos::EmsConfig oneHandle = EmsDriver(2048);
  // With a single EMS handle the reservation fails at the directory array step; its total of
  // 524288 splits into 393216 and 131072.
  oneHandle.handles = 1;
  ReportedStart start(dos::kDefaultHeapFreeBytes, oneHandle);
  EXPECT_EQ(ReservationStep::kDirArray, start.ReserveAndReport(true).step);
  EXPECT_EQ("Orvendacraft Error Memory OCLOG 006 Error= 1", start.Row(1));
  EXPECT_EQ("Allocating in array 2 memory position 2", start.Row(2));
  EXPECT_EQ(" 393216", start.Row(3));
  EXPECT_EQ(" 131072", start.Row(4));
  EXPECT_EQ(" 524288", start.Row(5));
  EXPECT_EQ(" 524288", start.Row(6));
}

}  // namespace
}  // namespace quirval::shell
