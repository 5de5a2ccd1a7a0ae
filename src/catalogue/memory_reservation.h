// The start-up reservation of the two record arrays, and the expanded-memory
// query it shares with the information screen. A failed reservation says
// which step failed and with what figures; the shell prints the report.
#pragma once

#include <cstdint>

#include "catalogue/record_store.h"
#include "core/settings.h"
#include "dos/dos_memory.h"
#include "dos/ems.h"

namespace quirval {

// Asks the expanded-memory driver for its version and page counts. Both
// versions start at 0; when there is no driver or it answers an error,
// major and minor become -1 and the other outputs are left as they were.
void EmsQuery(platform::Ems& ems, int& major, int& minor, int& totalPages, int& totalKilobytes,
              int& freePages, int& freeKilobytes);

// The steps of the reservation that can fail; each failure is fatal.
enum class ReservationStep {
  kNone,
  kHeapCheck,  // the heap did not shrink by exactly the give-back
  kFileArray,  // FileArray could not be allocated
  kDirArray,   // DirArray could not be allocated
};

// How ReserveArrayMemory ended, with the figures its failure report needs.
struct ReservationOutcome {
  ReservationStep step = ReservationStep::kNone;
  // The heap check: the bytes to give back and the free heap bytes before
  // and after the shrink.
  int32_t giveBack = 0;
  int32_t heapBefore = 0;
  int32_t heapAfter = 0;
  // An array's allocation: the store's status, the store function used
  // (kStoreAllocateConventional or kStoreAllocateExpanded) and the bytes of
  // both arrays together.
  int storeStatus = 0;
  int function = 0;
  int32_t total = 0;

  bool Ok() const { return step == ReservationStep::kNone; }
};

// Chooses the placement of the record arrays (expanded memory when
// settings.EmsRequested is 1 and a driver of version 3.0 or later has more
// than 31 free pages), sets settings.MaxFileRecords (2000 or 4000), hands
// the arrays' memory back from the program heap to DOS and allocates
// FileArray and DirArray in records (the store built on heap and ems). On
// success reservedBytes receives the bytes taken from the heap (the shell
// gives them back at exit).
//
// A failure is fatal: both arrays are released, the heap has its memory
// back and reservedBytes is 0. The caller then shows the report and ends
// the program (exit status 0) without the exit sequence.
[[nodiscard]] ReservationOutcome ReserveArrayMemory(platform::DosMemory& heap, platform::Ems& ems,
                                                    RecordStore& records, Settings& settings,
                                                    int32_t& reservedBytes);

}  // namespace quirval
