/*
 * Reserves memory for the two record arrays at start-up. It queries the expanded-memory driver
 * through EmsQuery and picks expanded or conventional placement. It then shrinks the program heap
 * by the chosen give-back and verifies the shrink against the heap's free bytes. Finally it
 * allocates FileArray and then DirArray through the record store. On every failure path the heap
 * grows back by what the shrink took and the arrays are released before an outcome with the
 * failing step's figures is returned.
 */
#include "catalogue/memory_reservation.h"

#include "catalogue/record_store.h"
#include "dos/dos_memory.h"
#include "dos/ems.h"

namespace quirval::catalogue {

namespace {

// The two arrays together when they live in expanded memory.
constexpr int32_t kExpandedTotal = 524288;
// What the program keeps of its heap when the arrays take the rest.
constexpr int32_t kHeapKept = 16384;
// Memory-block overhead counted in the heap check.
constexpr int32_t kBlockOverhead = 16;
// 32 pages of 16 KB make the 524288 bytes of kExpandedTotal; with 31 free pages the arrays stay
// conventional.
constexpr int kMinFreeEmsPages = 32;

ReservationOutcome HeapCheckFailure(int32_t giveBack, int32_t before, int32_t after) {
  ReservationOutcome failure;
  failure.step = ReservationStep::kHeapCheck;
  failure.giveBack = giveBack;
  failure.heapBefore = before;
  failure.heapAfter = after;
  return failure;
}

ReservationOutcome ArrayFailure(int array, int storeStatus, int function, int32_t total) {
  ReservationOutcome failure;
  failure.step = array == FileArray ? ReservationStep::kFileArray : ReservationStep::kDirArray;
  failure.storeStatus = storeStatus;
  failure.function = function;
  failure.total = total;
  return failure;
}

}  // namespace

void EmsQuery(dos::Ems& ems, int& major, int& minor, int& totalPages, int& totalKilobytes,
              int& freePages, int& freeKilobytes) {
  major = 0;
  minor = 0;
  uint16_t freeCount = 0;
  uint16_t totalCount = 0;
  uint8_t version = 0;
  const bool answered = ems.DevicePresent() && ems.PageCounts(freeCount, totalCount) == dos::kEmsOk &&
                        ems.Status() == dos::kEmsOk && ems.Version(version) == dos::kEmsOk &&
                        ems.PageCounts(freeCount, totalCount) == dos::kEmsOk;
  if (!answered) {
    major = -1;
    minor = -1;
    return;
  }
  // The version byte holds major and minor in its two nibbles: 0x32 gives 3 and 2.
  major = version >> 4;
  minor = version & 0x0F;
  totalPages = totalCount;
  totalKilobytes = 16 * totalCount;
  freePages = freeCount;
  freeKilobytes = 16 * freeCount;
}

ReservationOutcome ReserveArrayMemory(dos::DosMemory& heap, dos::Ems& ems, RecordStore& records,
                                      bool emsRequested) {
  const int32_t before = static_cast<int32_t>(heap.HeapFreeBytes());

  int major = 0, minor = 0, totalPages = 0, totalKilobytes = 0, freePages = 0, freeKilobytes = 0;
  EmsQuery(ems, major, minor, totalPages, totalKilobytes, freePages, freeKilobytes);
  // major > 2 means version 3 or later, so a 2.0 driver falls back to conventional placement, as
  // does a missing driver (major -1).
  const bool expanded = major > 2 && freePages >= kMinFreeEmsPages && emsRequested;

  ReservedArrays arrays;
  int32_t total = 0;
  int32_t giveBack = 0;
  if (expanded) {
    arrays.maxFileRecords = kFileCapacityExpanded;
    total = kExpandedTotal;
    // Room for the temporary index copies of the compaction and the sort.
    giveBack = 2 * ((5 * kFileCapacityExpanded + 5512) / 1024 * 1024 + 1024);
  } else {
    arrays.maxFileRecords = kFileCapacity;
    // Conventional placement gives the arrays all the free heap but kHeapKept: with 400000 free
    // bytes, giveBack and total are both 383616.
    giveBack = before - kHeapKept;
    total = giveBack;
  }

  const int32_t taken = heap.ShrinkHeap(giveBack + kBlockOverhead);
  const int32_t after = static_cast<int32_t>(heap.HeapFreeBytes());
  // The heap must have lost exactly giveBack plus the block overhead; the sum is taken in 64 bits
  // so it cannot overflow.
  if (static_cast<int64_t>(before) - giveBack - kBlockOverhead != after) {
    heap.GrowHeap(taken);  // exactly what the shrink took, no more
    return HeapCheckFailure(giveBack, before, after);
  }

  const int function = expanded ? kStoreAllocateExpanded : kStoreAllocateConventional;
  int status = 0;
  // FileArray gets three quarters of the total less 1024 bytes and DirArray the quarter: of 383616
  // that is 286688 and 95904.
  int32_t fileSize = total - total / 4 - 1024;
  records.StoreControl(function, FileArray, fileSize, arrays.maxFileRecords, status);
  // failed names the array whose allocation failed, 0 while none has; DirArray is only tried once
  // FileArray succeeded.
  int failed = status != kStoreOk ? FileArray : 0;
  if (failed == 0) {
    int32_t dirSize = total / 4;
    records.StoreControl(function, DirArray, dirSize, kDirCapacity, status);
    if (status != kStoreOk) failed = DirArray;
  }
  if (failed != 0) {
    // The releases report into their own variable so status still holds the failed allocation's
    // code for the report.
    int ignored = 0;
    int32_t unused = 0;
    records.StoreControl(kStoreRelease, FileArray, unused, 0, ignored);
    if (failed == DirArray) records.StoreControl(kStoreRelease, DirArray, unused, 0, ignored);
    heap.GrowHeap(taken);
    return ArrayFailure(failed, status, function, total);
  }
  // reservedBytes leaves out the 16 overhead bytes, so growing the heap by it returns just the
  // give-back.
  arrays.reservedBytes = giveBack;
  ReservationOutcome reserved;
  reserved.arrays = arrays;
  return reserved;
}

}  // namespace quirval::catalogue
