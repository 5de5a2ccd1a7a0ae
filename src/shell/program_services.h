// The services the program runs on. The entry makes them for the real
// machine, the headless runner makes its own; the shell hands each one to
// the code that uses it.
#pragma once

namespace quirval::platform {
class MachineProbes;
}  // namespace quirval::platform

namespace quirval {

class RecordStore;

struct ProgramServices {
  RecordStore& records;
  platform::MachineProbes& probes;
};

}  // namespace quirval
