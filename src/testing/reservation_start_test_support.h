// A program start for the reservation tests: its heap, expanded memory and
// the record store on both, and what the reservation gave back.
#pragma once

#include <cstdint>

#include "catalogue/memory_reservation.h"
#include "catalogue/record_store.h"
#include "dos/dos_memory.h"
#include "dos/ems.h"

namespace quirval::testing_support {

class ReservationStart {
 public:
  explicit ReservationStart(uint32_t heap = dos::kDefaultHeapFreeBytes, dos::EmsConfig ems = {})
      : dos(heap), expanded(ems), store(dos, expanded) {}

  catalogue::ReservationOutcome Reserve(bool emsRequested) {
    const catalogue::ReservationOutcome outcome = catalogue::ReserveArrayMemory(dos, expanded, store, emsRequested);
    reserved = outcome.arrays.reservedBytes;
    maxFileRecords = outcome.arrays.maxFileRecords;
    return outcome;
  }
  catalogue::StoreFigures Figures(int array, int& status) {
    catalogue::StoreFigures figures;
    store.StoreInfo(array, figures, status);
    return figures;
  }

  dos::DosMemory dos;
  dos::Ems expanded;
  catalogue::RecordStore store;
  int32_t reserved = -1;
  int maxFileRecords = -1;
};

// An expanded-memory driver of the size and version (BCD, 0x40 = 4.0).
inline dos::EmsConfig EmsDriver(uint32_t kilobytes, uint8_t version = 0x40) {
  dos::EmsConfig config;
  config.kilobytes = kilobytes;
  config.version = version;
  return config;
}

}  // namespace quirval::testing_support
