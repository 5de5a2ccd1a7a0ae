// The start-up reservation of the two record arrays, and the expanded-memory
// query it shares with the information screen.
#pragma once

#include <cstdint>

#include "catalogue/record_store.h"
#include "core/settings.h"
#include "machine/platform.h"
#include "dos/dos_memory.h"
#include "dos/ems.h"

namespace quirval {

// Asks the expanded-memory driver for its version and page counts. Both
// versions start at 0; when there is no driver or it answers an error,
// major and minor become -1 and the other outputs are left as they were.
void EmsQuery(platform::Ems& ems, int& major, int& minor, int& totalPages, int& totalKilobytes,
              int& freePages, int& freeKilobytes);

// What ReserveArrayMemory answers: 0, or the number of the fatal message
// it has shown.
enum ReservationStatus : int {
  kReservationOk = 0,
  kReservationHeapCheck = 4,   // "... memory allocation OCLOG 004"
  kReservationFileArray = 5,   // "... Memory OCLOG 005"
  kReservationDirArray = 6,    // "... Memory OCLOG 006"
};

// Chooses the placement of the record arrays (expanded memory when
// settings.EmsRequested is 1 and a driver of version 3.0 or later has more
// than 31 free pages), sets settings.MaxFileRecords (2000 or 4000), hands
// the arrays' memory back from the program heap to DOS and allocates
// FileArray and DirArray in records (the store built on heap and ems). On
// success reservedBytes receives the bytes taken from the heap (the shell
// gives them back at exit).
//
// A non-zero answer is fatal: the message is on a cleared screen, both
// arrays are released, the heap has its memory back and reservedBytes is 0.
// The caller then ends the program (exit status 0) without the exit
// sequence.
int ReserveArrayMemory(platform::Machine& pc, platform::DosMemory& heap, platform::Ems& ems, RecordStore& records,
                       Settings& settings, int32_t& reservedBytes);

}  // namespace quirval
