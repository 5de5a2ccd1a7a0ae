/*
 * Exercises ReserveArrayMemory and EmsQuery against a DOS heap and EMS driver that
 * ReservationStart builds from a heap size and an EmsConfig. It checks the reserved bytes, the
 * file capacity and each array's store figures for both placements. It also covers the placement
 * choice at the version and free-page limits, and the query's outputs with and without a working
 * driver. Finally, each failing step must return its figures with the heap, handles and arrays as
 * they were.
 */
#include "catalogue/memory_reservation.h"

#include <gtest/gtest.h>

#include "catalogue/record_sort.h"
#include "catalogue/record_store.h"
#include "testing/reservation_start_test_support.h"
#include "dos/dos_memory.h"
#include "dos/ems.h"

namespace quirval::catalogue {
namespace {

using testing_support::EmsDriver;
using testing_support::ReservationStart;

TEST(ReserveArrayMemoryTest, ConventionalFiguresOfTheDefaultHeap) {
  ReservationStart start;
  ASSERT_TRUE(start.Reserve(false).Ok());
  // 400000 free bytes less the 16384 kept: 383616.
  EXPECT_EQ(383616, start.reserved);
  EXPECT_EQ(2000, start.maxFileRecords);
  // The heap also lost the 16 bytes of block overhead.
  EXPECT_EQ(400000u - 383616u - 16u, start.dos.HeapFreeBytes());
  int status = -1;
  const StoreFigures files = start.Figures(FileArray, status);
  ASSERT_EQ(kStoreOk, status);
  // 383616 - 95904 - 1024 = 286688, and DirArray below gets 383616 / 4 = 95904.
  EXPECT_EQ(286688, files.reservedBytes);
  EXPECT_EQ(2000, files.elements);
  // A zero handle marks an array placed in conventional memory.
  EXPECT_EQ(0, files.emsHandle);
  const StoreFigures dirs = start.Figures(DirArray, status);
  ASSERT_EQ(kStoreOk, status);
  EXPECT_EQ(95904, dirs.reservedBytes);
  EXPECT_EQ(1000, dirs.elements);

  // The exit: release both arrays, give the reserved bytes back.
  int32_t unused = 0;
  start.store.StoreControl(kStoreRelease, FileArray, unused, 0, status);
  EXPECT_EQ(kStoreOk, status);
  start.store.StoreControl(kStoreRelease, DirArray, unused, 0, status);
  EXPECT_EQ(kStoreOk, status);
  EXPECT_EQ(start.reserved, start.dos.GrowHeap(start.reserved));
}

TEST(ReserveArrayMemoryTest, ExpandedFigures) {
  ReservationStart start;
  ASSERT_TRUE(start.Reserve(true).Ok());
  // 2 * ((5 * 4000 + 5512) / 1024 * 1024 + 1024): 25512 rounds down to 24576, plus 1024 gives
  // 25600, doubled 51200.
  EXPECT_EQ(51200, start.reserved);
  EXPECT_EQ(4000, start.maxFileRecords);
  // Only the give-back and its overhead leave the heap; the arrays themselves are in expanded
  // memory.
  EXPECT_EQ(400000u - 51216u, start.dos.HeapFreeBytes());
  int status = -1;
  const StoreFigures files = start.Figures(FileArray, status);
  ASSERT_EQ(kStoreOk, status);
  EXPECT_EQ(393216, files.reservedBytes);  // 24 pages
  EXPECT_EQ(2, files.firstDataBlock);      // after 2 index pages
  EXPECT_GE(files.emsHandle, 1);
  EXPECT_EQ(4000, files.elements);
  const StoreFigures dirs = start.Figures(DirArray, status);
  ASSERT_EQ(kStoreOk, status);
  EXPECT_EQ(131072, dirs.reservedBytes);  // 8 pages
  EXPECT_EQ(1, dirs.firstDataBlock);
  uint16_t freePages = 0, totalPages = 0;
  start.expanded.PageCounts(freePages, totalPages);
  // The default driver has 128 pages, and the two arrays hold 24 + 8 of them.
  EXPECT_EQ(128 - 32, freePages);
  // The memory handed to DOS holds the sort's index copy.
  for (int k = 1; k <= 4000; ++k) {
    // Keys count down from 4999 to 1000, all four digits long, so an ascending sort has to reorder
    // every record.
    start.store.PutRecord(FileArray, k, std::to_string(5000 - k), status);
    ASSERT_EQ(kStoreOk, status);
  }
  SortRecords(start.store, 4000, FileArray, kSortAscending, 1, 4, status);
  EXPECT_EQ(kStoreOk, status);
}

TEST(ReserveArrayMemoryTest, PlacementChoice) {
  struct Case {
    const char* what;
    bool emsRequested;
    dos::EmsConfig ems;
    uint16_t maxFileRecords;
  };
  // Each pair of cases sits on both sides of a limit: version 3.2 against 2.0 and 32 free pages
  // against 31; EmsDriver's first argument is in kilobytes, 16 per page.
  const Case cases[] = {
      {"no /E", false, EmsDriver(2048), 2000},
      {"/E", true, EmsDriver(2048), 4000},
      {"/E, version 3.2", true, EmsDriver(2048, 0x32), 4000},
      {"/E, version 2.0", true, EmsDriver(2048, 0x20), 2000},
      {"/E, 32 free pages", true, EmsDriver(32 * 16), 4000},
      {"/E, 31 free pages", true, EmsDriver(31 * 16), 2000},
      {"/E, no driver", true, EmsDriver(0), 2000},
  };
  for (const Case& c : cases) {
    ReservationStart start(dos::kDefaultHeapFreeBytes, c.ems);
    ASSERT_TRUE(start.Reserve(c.emsRequested).Ok()) << c.what;
    EXPECT_EQ(c.maxFileRecords, start.maxFileRecords) << c.what;
    int status = -1;
    const StoreFigures files = start.Figures(FileArray, status);
    // Expanded placement shows as a nonzero EMS handle on FileArray.
    EXPECT_EQ(c.maxFileRecords == 4000, files.emsHandle != 0) << c.what;
  }
}

TEST(EmsQueryTest, VersionAndPages) {
  struct Case {
    const char* what;
    dos::EmsConfig ems;
    int major, minor, totalPages, totalKilobytes;
  };
  // A driver whose status is not kEmsOk: EmsQuery must report -1 even though the driver is
  // present.
  dos::EmsConfig failing = EmsDriver(2048);
  failing.status = 0x80;
  const Case cases[] = {
      {"4.0", EmsDriver(2048), 4, 0, 128, 2048},
      {"3.2, 1 MB", EmsDriver(1024, 0x32), 3, 2, 64, 1024},
      {"no driver", EmsDriver(0), -1, -1, 77, 77},
      {"driver error", failing, -1, -1, 77, 77},
  };
  for (const Case& c : cases) {
    ReservationStart start(dos::kDefaultHeapFreeBytes, c.ems);
    // Sentinels: 9 shows the versions are always overwritten, 77 that the page and kilobyte
    // outputs are left alone on failure.
    int major = 9, minor = 9, totalPages = 77, totalKilobytes = 77, freePages = 77, freeKilobytes = 77;
    EmsQuery(start.expanded, major, minor, totalPages, totalKilobytes, freePages, freeKilobytes);
    EXPECT_EQ(c.major, major) << c.what;
    EXPECT_EQ(c.minor, minor) << c.what;
    EXPECT_EQ(c.totalPages, totalPages) << c.what;
    EXPECT_EQ(c.totalKilobytes, totalKilobytes) << c.what;
    EXPECT_EQ(c.totalPages, freePages) << c.what;  // nothing allocated yet
    EXPECT_EQ(c.totalKilobytes, freeKilobytes) << c.what;
  }
  ReservationStart start;
  uint16_t handle = 0;
  // Ten pages taken leave 128 - 10 = 118 free, 1888 KB.
  start.expanded.Allocate(10, handle);
  int major = 0, minor = 0, totalPages = 0, totalKilobytes = 0, freePages = 0, freeKilobytes = 0;
  EmsQuery(start.expanded, major, minor, totalPages, totalKilobytes, freePages, freeKilobytes);
  EXPECT_EQ(118, freePages);
  EXPECT_EQ(118 * 16, freeKilobytes);
}

// Each failure says its step and the figures of its report, and leaves the
// memory as it found it: both arrays released, the heap whole, nothing
// reserved.
TEST(ReserveArrayMemoryTest, FailuresGiveTheirStepAndFigures) {
  // With a single EMS handle the first expanded allocation succeeds and the second cannot get one.
  dos::EmsConfig oneHandle = EmsDriver(2048);
  oneHandle.handles = 1;
  struct Case {
    const char* what;
    uint32_t heap;
    dos::EmsConfig ems;
    bool emsRequested;
    ReservationOutcome expected;
  };
  const auto heapCheck = [](int32_t giveBack, int32_t before, int32_t after) {
    ReservationOutcome o;
    o.step = ReservationStep::kHeapCheck;
    o.giveBack = giveBack;
    o.heapBefore = before;
    o.heapAfter = after;
    return o;
  };
  const auto array = [](ReservationStep step, int storeStatus, int function, int32_t total) {
    ReservationOutcome o;
    o.step = step;
    o.storeStatus = storeStatus;
    o.function = function;
    o.total = total;
    return o;
  };
  const Case cases[] = {
      // The expanded give-back is more than the whole heap.
      {"heap too small for the give-back", 40000, {}, true, heapCheck(51200, 40000, 0)},
      // 20,000 bytes of heap leave 3616 bytes for both arrays: too little
      // for the index of 2000 files.
      {"FileArray cannot be allocated", 20000, {}, false,
       array(ReservationStep::kFileArray, 7, kStoreAllocateConventional, 3616)},
      // One EMS handle: FileArray takes it, DirArray finds none.
      {"DirArray cannot be allocated", dos::kDefaultHeapFreeBytes, oneHandle, true,
       array(ReservationStep::kDirArray, 1, kStoreAllocateExpanded, 524288)},
  };
  for (const Case& c : cases) {
    ReservationStart start(c.heap, c.ems);
    // Every report field is compared, so a figure set by the wrong step shows as a mismatch
    // against its zero default.
    const ReservationOutcome got = start.Reserve(c.emsRequested);
    EXPECT_EQ(c.expected.step, got.step) << c.what;
    EXPECT_EQ(c.expected.giveBack, got.giveBack) << c.what;
    EXPECT_EQ(c.expected.heapBefore, got.heapBefore) << c.what;
    EXPECT_EQ(c.expected.heapAfter, got.heapAfter) << c.what;
    EXPECT_EQ(c.expected.storeStatus, got.storeStatus) << c.what;
    EXPECT_EQ(c.expected.function, got.function) << c.what;
    EXPECT_EQ(c.expected.total, got.total) << c.what;
    // Then the memory: nothing reserved, no heap block left allocated and neither array allocated
    // in the store.
    EXPECT_EQ(0, start.reserved) << c.what;
    EXPECT_EQ(c.heap, start.dos.HeapFreeBytes()) << c.what;  // all of it back
    EXPECT_EQ(0, start.dos.AllocatedBlockCount()) << c.what;
    EXPECT_EQ(0, start.expanded.OpenHandles()) << c.what;  // both arrays released
    int status = -1;
    start.Figures(FileArray, status);
    EXPECT_EQ(kStoreNotAllocated, status) << c.what;
    start.Figures(DirArray, status);
    EXPECT_EQ(kStoreNotAllocated, status) << c.what;
  }
}

}  // namespace
}  // namespace quirval::catalogue
