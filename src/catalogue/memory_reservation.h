// The start-up reservation of the two record arrays, and the expanded-memory
// query it shares with the information screen. A failed reservation says
// which step failed and with what figures; the shell prints the report.
#pragma once

#include <cstdint>

#include "catalogue/record_store.h"
#include "dos/dos_memory.h"
#include "dos/ems.h"

namespace quirval::catalogue {

// Asks the expanded-memory driver for its version and page counts. Both
// versions start at 0; when there is no driver or it answers an error,
// major and minor become -1 and the other outputs are left as they were.
void EmsQuery(dos::Ems& ems, int& major, int& minor, int& totalPages, int& totalKilobytes,
              int& freePages, int& freeKilobytes);

// The steps of the reservation that can fail; each failure is fatal.
enum class ReservationStep {
  kNone,
  kHeapCheck,  // the heap did not shrink by exactly the give-back
  kFileArray,  // FileArray could not be allocated
  kDirArray,   // DirArray could not be allocated
};

// The record arrays as a reservation placed them.
struct ReservedArrays {
  // FileArray's capacity: 2000, or 4000 in expanded memory.
  uint16_t maxFileRecords = kFileCapacity;
  // The bytes taken from the heap for the arrays; the shell gives them
  // back at exit.
  int32_t reservedBytes = 0;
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
  // What was reserved (on success only).
  ReservedArrays arrays;

  bool Ok() const { return step == ReservationStep::kNone; }
};

// Chooses the placement of the record arrays (expanded memory when
// emsRequested ("/E") and a driver of version 3.0 or later has more than
// 31 free pages), and with it the file array's capacity (2000 or 4000),
// hands the arrays' memory back from the program heap to DOS and
// allocates FileArray and DirArray in records (the store built on heap
// and ems). The outcome's arrays say what was reserved.
//
// A failure is fatal: both arrays are released, the heap has its memory
// back and nothing is reserved. The caller then shows the report and ends
// the program (exit status 0) without the exit sequence.
[[nodiscard]] ReservationOutcome ReserveArrayMemory(dos::DosMemory& heap, dos::Ems& ems,
                                                    RecordStore& records, bool emsRequested);

}  // namespace quirval::catalogue
