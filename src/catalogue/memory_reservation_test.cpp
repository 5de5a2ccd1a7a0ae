#include "catalogue/memory_reservation.h"

#include <gtest/gtest.h>

#include "catalogue/record_sort.h"
#include "catalogue/record_store.h"
#include "dos/dos_memory.h"
#include "dos/ems.h"
#include "testing/test_machine.h"
#include "terminal/screen.h"

namespace quirval {
namespace {

// A program start: its heap, expanded memory, the store on both, and a
// screen.
class Start {
 public:
  explicit Start(uint32_t heap = platform::kDefaultHeapFreeBytes, platform::EmsConfig ems = {})
      : dos(heap), expanded(ems), store(dos, expanded) {
    ScreenPrint(pc, "old screen", 0, 5, 1, 0x1F);
  }

  int Reserve(bool emsRequested) {
    settings.EmsRequested = emsRequested ? 1 : 0;
    return ReserveArrayMemory(pc, dos, expanded, store, settings, reserved);
  }
  StoreFigures Figures(int array, int& status) {
    StoreFigures figures;
    store.StoreInfo(array, figures, status);
    return figures;
  }
  std::string Row(int row) {
    const std::string text = pc.Row(row);
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }

  platform::TestMachine pc;
  platform::DosMemory dos;
  platform::Ems expanded;
  RecordStore store;
  Settings settings;
  int32_t reserved = -1;
};

platform::EmsConfig Driver(uint32_t kilobytes, uint8_t version = 0x40) {
  platform::EmsConfig config;
  config.kilobytes = kilobytes;
  config.version = version;
  return config;
}

TEST(ReserveArrayMemoryTest, ConventionalFiguresOfTheDefaultHeap) {
  Start start;
  ASSERT_EQ(kReservationOk, start.Reserve(false));
  EXPECT_EQ(383616, start.reserved);
  EXPECT_EQ(2000, start.settings.MaxFileRecords);
  EXPECT_EQ(400000u - 383616u - 16u, start.dos.HeapFreeBytes());
  int status = -1;
  const StoreFigures files = start.Figures(FileArray, status);
  ASSERT_EQ(kStoreOk, status);
  EXPECT_EQ(286688, files.reservedBytes);
  EXPECT_EQ(2000, files.elements);
  EXPECT_EQ(0, files.emsHandle);
  const StoreFigures dirs = start.Figures(DirArray, status);
  ASSERT_EQ(kStoreOk, status);
  EXPECT_EQ(95904, dirs.reservedBytes);
  EXPECT_EQ(1000, dirs.elements);
  EXPECT_EQ("old screen", start.Row(5));  // nothing shown on success

  // The exit: release both arrays, give the reserved bytes back.
  int32_t unused = 0;
  start.store.StoreControl(kStoreRelease, FileArray, unused, 0, status);
  EXPECT_EQ(kStoreOk, status);
  start.store.StoreControl(kStoreRelease, DirArray, unused, 0, status);
  EXPECT_EQ(kStoreOk, status);
  EXPECT_EQ(start.reserved, start.dos.GrowHeap(start.reserved));
}

TEST(ReserveArrayMemoryTest, ExpandedFigures) {
  Start start;
  ASSERT_EQ(kReservationOk, start.Reserve(true));
  EXPECT_EQ(51200, start.reserved);
  EXPECT_EQ(4000, start.settings.MaxFileRecords);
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
  EXPECT_EQ(128 - 32, freePages);
  // The memory handed to DOS holds the sort's index copy.
  for (int k = 1; k <= 4000; ++k) {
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
    platform::EmsConfig ems;
    uint16_t maxFileRecords;
  };
  const Case cases[] = {
      {"no /E", false, Driver(2048), 2000},
      {"/E", true, Driver(2048), 4000},
      {"/E, version 3.2", true, Driver(2048, 0x32), 4000},
      {"/E, version 2.0", true, Driver(2048, 0x20), 2000},
      {"/E, 32 free pages", true, Driver(32 * 16), 4000},
      {"/E, 31 free pages", true, Driver(31 * 16), 2000},
      {"/E, no driver", true, Driver(0), 2000},
  };
  for (const Case& c : cases) {
    Start start(platform::kDefaultHeapFreeBytes, c.ems);
    ASSERT_EQ(kReservationOk, start.Reserve(c.emsRequested)) << c.what;
    EXPECT_EQ(c.maxFileRecords, start.settings.MaxFileRecords) << c.what;
    int status = -1;
    const StoreFigures files = start.Figures(FileArray, status);
    EXPECT_EQ(c.maxFileRecords == 4000, files.emsHandle != 0) << c.what;
  }
}

TEST(EmsQueryTest, VersionAndPages) {
  struct Case {
    const char* what;
    platform::EmsConfig ems;
    int major, minor, totalPages, totalKilobytes;
  };
  platform::EmsConfig failing = Driver(2048);
  failing.status = 0x80;
  const Case cases[] = {
      {"4.0", Driver(2048), 4, 0, 128, 2048},
      {"3.2, 1 MB", Driver(1024, 0x32), 3, 2, 64, 1024},
      {"no driver", Driver(0), -1, -1, 77, 77},
      {"driver error", failing, -1, -1, 77, 77},
  };
  for (const Case& c : cases) {
    Start start(platform::kDefaultHeapFreeBytes, c.ems);
    int major = 9, minor = 9, totalPages = 77, totalKilobytes = 77, freePages = 77, freeKilobytes = 77;
    EmsQuery(start.expanded, major, minor, totalPages, totalKilobytes, freePages, freeKilobytes);
    EXPECT_EQ(c.major, major) << c.what;
    EXPECT_EQ(c.minor, minor) << c.what;
    EXPECT_EQ(c.totalPages, totalPages) << c.what;
    EXPECT_EQ(c.totalKilobytes, totalKilobytes) << c.what;
    EXPECT_EQ(c.totalPages, freePages) << c.what;  // nothing allocated yet
    EXPECT_EQ(c.totalKilobytes, freeKilobytes) << c.what;
  }
  Start start;
  uint16_t handle = 0;
  start.expanded.Allocate(10, handle);
  int major = 0, minor = 0, totalPages = 0, totalKilobytes = 0, freePages = 0, freeKilobytes = 0;
  EmsQuery(start.expanded, major, minor, totalPages, totalKilobytes, freePages, freeKilobytes);
  EXPECT_EQ(118, freePages);
  EXPECT_EQ(118 * 16, freeKilobytes);
}

TEST(ReserveArrayMemoryTest, HeapTooSmallForTheGiveBack) {
  Start start(40000);
  EXPECT_EQ(kReservationHeapCheck, start.Reserve(true));
  EXPECT_EQ(0, start.reserved);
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
  EXPECT_EQ(40000u, start.dos.HeapFreeBytes());  // all of it back
  int status = -1;
  start.Figures(FileArray, status);
  EXPECT_EQ(kStoreNotAllocated, status);
}

TEST(ReserveArrayMemoryTest, FileArrayThatCannotBeAllocated) {
  // 20,000 bytes of heap leave 3616 bytes for both arrays: too little for
  // the index of 2000 files.
  Start start(20000);
  EXPECT_EQ(kReservationFileArray, start.Reserve(false));
  EXPECT_EQ(0, start.reserved);
  EXPECT_EQ("Orvendacraft Error Memory OCLOG 005 Error= 7", start.Row(1));
  EXPECT_EQ("Allocating in array 1 memory positon 1", start.Row(2));
  EXPECT_EQ(" 2712", start.Row(3));
  EXPECT_EQ(" 904", start.Row(4));
  EXPECT_EQ(" 3616", start.Row(5));
  EXPECT_EQ(" 3616", start.Row(6));
  EXPECT_EQ("", start.Row(7));
  EXPECT_EQ("", start.Row(8));  // the old screen is gone
  EXPECT_EQ(0, start.dos.AllocatedBlockCount());
  EXPECT_EQ(20000u, start.dos.HeapFreeBytes());
}

TEST(ReserveArrayMemoryTest, DirArrayThatCannotBeAllocated) {
  platform::EmsConfig oneHandle = Driver(2048);
  oneHandle.handles = 1;
  Start start(platform::kDefaultHeapFreeBytes, oneHandle);
  EXPECT_EQ(kReservationDirArray, start.Reserve(true));
  EXPECT_EQ("Orvendacraft Error Memory OCLOG 006 Error= 1", start.Row(1));
  EXPECT_EQ("Allocating in array 2 memory position 2", start.Row(2));
  EXPECT_EQ(" 393216", start.Row(3));
  EXPECT_EQ(" 131072", start.Row(4));
  EXPECT_EQ(" 524288", start.Row(5));
  EXPECT_EQ(" 524288", start.Row(6));
  EXPECT_EQ(0, start.expanded.OpenHandles());  // both arrays released
  EXPECT_EQ(400000u, start.dos.HeapFreeBytes());
}

}  // namespace
}  // namespace quirval
