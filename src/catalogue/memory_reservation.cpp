#include "catalogue/memory_reservation.h"

#include <string>
#include <vector>

#include "catalogue/record_store.h"
#include "dos/dos_memory.h"
#include "dos/ems.h"
#include "machine/platform.h"
#include "terminal/console_output.h"
#include "terminal/screen.h"

namespace quirval {

namespace {

// The two arrays together when they live in expanded memory.
constexpr int32_t kExpandedTotal = 524288;
// What the program keeps of its heap when the arrays take the rest.
constexpr int32_t kHeapKept = 16384;
// Memory-block overhead counted in the heap check.
constexpr int32_t kBlockOverhead = 16;
constexpr int kMinFreeEmsPages = 32;

void ShowOnClearedScreen(platform::Machine& pc, const std::vector<std::string>& lines) {
  ConsoleClear(pc);
  for (const std::string& line : lines) ConsoleWriteLine(pc, line);
}

std::vector<std::string> HeapCheckReport(int32_t giveBack, int32_t before, int32_t after) {
  const int64_t newTotal = static_cast<int64_t>(after) + giveBack;
  const int64_t diff = static_cast<int64_t>(before) - after;
  return {
      "",
      "Orvendacraft Error memory allocation OCLOG 004",
      "Trying to Memallco bytes     =" + MessageNumber(giveBack),
      "Trying to Memallco kbytes    =" + MessageNumber(giveBack / 1024),
      "Orginal system memory bytes  =" + MessageNumber(before),
      "Orginal system memory kbytes =" + MessageNumber(before / 1024),
      "New mem bytes after Memalloc =" + MessageNumber(after),
      "New mem kbytes after Memalloc=" + MessageNumber(after / 1024),
      "New total bytes              =" + MessageNumber(newTotal),
      "New total kbytes             =" + MessageNumber(newTotal / 1024),
      "Diff bytes                   =" + MessageNumber(diff),
      "Diff kbytes                  =" + MessageNumber(diff / 1024),
  };
}

std::vector<std::string> ArrayReport(int array, int status, int function, int32_t total) {
  const int32_t dirShare = total / 4;
  const int32_t fileShare = total - dirShare;
  const std::string head = array == FileArray ? "Orvendacraft Error Memory OCLOG 005"
                                              : "Orvendacraft Error Memory OCLOG 006";
  const std::string where = array == FileArray ? "Allocating in array 1 memory positon"
                                               : "Allocating in array 2 memory position";
  return {
      head + " Error=" + MessageNumber(status),
      where + MessageNumber(function),
      MessageNumber(fileShare),
      MessageNumber(dirShare),
      MessageNumber(total),
      MessageNumber(static_cast<int64_t>(fileShare) + dirShare),
  };
}

}  // namespace

void EmsQuery(platform::Ems& ems, int& major, int& minor, int& totalPages, int& totalKilobytes,
              int& freePages, int& freeKilobytes) {
  major = 0;
  minor = 0;
  uint16_t freeCount = 0;
  uint16_t totalCount = 0;
  uint8_t version = 0;
  const bool answered = ems.DevicePresent() && ems.PageCounts(freeCount, totalCount) == platform::kEmsOk &&
                        ems.Status() == platform::kEmsOk && ems.Version(version) == platform::kEmsOk &&
                        ems.PageCounts(freeCount, totalCount) == platform::kEmsOk;
  if (!answered) {
    major = -1;
    minor = -1;
    return;
  }
  major = version >> 4;
  minor = version & 0x0F;
  totalPages = totalCount;
  totalKilobytes = 16 * totalCount;
  freePages = freeCount;
  freeKilobytes = 16 * freeCount;
}

int ReserveArrayMemory(platform::Machine& pc, platform::DosMemory& heap, platform::Ems& ems, RecordStore& records,
                       Settings& settings, int32_t& reservedBytes) {
  reservedBytes = 0;
  const int32_t before = static_cast<int32_t>(heap.HeapFreeBytes());

  int major = 0, minor = 0, totalPages = 0, totalKilobytes = 0, freePages = 0, freeKilobytes = 0;
  EmsQuery(ems, major, minor, totalPages, totalKilobytes, freePages, freeKilobytes);
  const bool expanded = major > 2 && freePages >= kMinFreeEmsPages && settings.EmsRequested == 1;

  int32_t total = 0;
  int32_t giveBack = 0;
  if (expanded) {
    settings.MaxFileRecords = kFileCapacityExpanded;
    total = kExpandedTotal;
    // Room for the temporary index copies of the compaction and the sort.
    giveBack = 2 * ((5 * kFileCapacityExpanded + 5512) / 1024 * 1024 + 1024);
  } else {
    settings.MaxFileRecords = kFileCapacity;
    giveBack = before - kHeapKept;
    total = giveBack;
  }

  const int32_t taken = heap.ShrinkHeap(giveBack + kBlockOverhead);
  const int32_t after = static_cast<int32_t>(heap.HeapFreeBytes());
  if (static_cast<int64_t>(before) - giveBack - kBlockOverhead != after) {
    ShowOnClearedScreen(pc, HeapCheckReport(giveBack, before, after));
    heap.GrowHeap(taken);  // exactly what the shrink took, no more
    return kReservationHeapCheck;
  }

  const int function = expanded ? kStoreAllocateExpanded : kStoreAllocateConventional;
  int status = 0;
  int32_t fileSize = total - total / 4 - 1024;
  records.StoreControl(function, FileArray, fileSize, settings.MaxFileRecords, status);
  int failed = status != kStoreOk ? FileArray : 0;
  if (failed == 0) {
    int32_t dirSize = total / 4;
    records.StoreControl(function, DirArray, dirSize, kDirCapacity, status);
    if (status != kStoreOk) failed = DirArray;
  }
  if (failed != 0) {
    ShowOnClearedScreen(pc, ArrayReport(failed, status, function, total));
    int ignored = 0;
    int32_t unused = 0;
    records.StoreControl(kStoreRelease, FileArray, unused, 0, ignored);
    if (failed == DirArray) records.StoreControl(kStoreRelease, DirArray, unused, 0, ignored);
    heap.GrowHeap(taken);
    return failed == FileArray ? kReservationFileArray : kReservationDirArray;
  }
  reservedBytes = giveBack;
  return kReservationOk;
}

}  // namespace quirval
