// The host calls the DOS file services made, by kind: what a benchmark
// reports per file, and what the tests of a call's cost count. The program
// itself never reads them.
#pragma once

#include "dos/dos_host_context.h"
#include "dos/host_dos_files.h"

namespace quirval::testing_support {

// The one way in to the counters HostDosFiles keeps.
struct HostCallCounting {
  static dos::HostCallCounters Made(const dos::HostDosFiles& dos) { return dos.host_.counters; }
  static void Reset(dos::HostDosFiles& dos) { dos.host_.counters = dos::HostCallCounters{}; }
};

}  // namespace quirval::testing_support

namespace quirval::testing_support {

// The host calls made since the services started or the last reset.
inline dos::HostCallCounters HostCallsMade(const dos::HostDosFiles& dos) {
  return testing_support::HostCallCounting::Made(dos);
}

inline void ResetHostCalls(dos::HostDosFiles& dos) { testing_support::HostCallCounting::Reset(dos); }

}  // namespace quirval::testing_support
