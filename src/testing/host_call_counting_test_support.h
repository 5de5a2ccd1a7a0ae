// The host calls the DOS file services made, by kind: what a benchmark
// reports per file, and what the tests of a call's cost count. The program
// itself never reads them.
#pragma once

#include "dos/dos_host_context.h"
#include "dos/host_dos_files.h"

namespace quirval::platform {

// The one way in to the counters HostDosFiles keeps.
struct HostCallCounting {
  static HostCallCounters Made(const HostDosFiles& dos) { return dos.host_.counters; }
  static void Reset(HostDosFiles& dos) { dos.host_.counters = HostCallCounters{}; }
};

}  // namespace quirval::platform

namespace quirval::testing_support {

// The host calls made since the services started or the last reset.
inline platform::HostCallCounters HostCallsMade(const platform::HostDosFiles& dos) {
  return platform::HostCallCounting::Made(dos);
}

inline void ResetHostCalls(platform::HostDosFiles& dos) { platform::HostCallCounting::Reset(dos); }

}  // namespace quirval::testing_support
