// A program start for the reservation tests: its heap, expanded memory and
// the record store on both, with the settings the reservation reads.
#pragma once

#include <cstdint>

#include "catalogue/memory_reservation.h"
#include "catalogue/record_store.h"
#include "core/settings.h"
#include "dos/dos_memory.h"
#include "dos/ems.h"

namespace quirval::testing_support {

class ReservationStart {
 public:
  explicit ReservationStart(uint32_t heap = platform::kDefaultHeapFreeBytes, platform::EmsConfig ems = {})
      : dos(heap), expanded(ems), store(dos, expanded) {}

  ReservationOutcome Reserve(bool emsRequested) {
    settings.EmsRequested = emsRequested ? 1 : 0;
    return ReserveArrayMemory(dos, expanded, store, settings, reserved);
  }
  StoreFigures Figures(int array, int& status) {
    StoreFigures figures;
    store.StoreInfo(array, figures, status);
    return figures;
  }

  platform::DosMemory dos;
  platform::Ems expanded;
  RecordStore store;
  Settings settings;
  int32_t reserved = -1;
};

// An expanded-memory driver of the size and version (BCD, 0x40 = 4.0).
inline platform::EmsConfig EmsDriver(uint32_t kilobytes, uint8_t version = 0x40) {
  platform::EmsConfig config;
  config.kilobytes = kilobytes;
  config.version = version;
  return config;
}

}  // namespace quirval::testing_support
