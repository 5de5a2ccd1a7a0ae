// The services the program runs on. The entry makes them for the real
// machine, the headless runner makes its own; the shell hands each one to
// the code that uses it.
#pragma once

namespace quirval::platform {
class DosFiles;
class DosMemory;
class Ems;
class MachineProbes;
}  // namespace quirval::platform

namespace quirval {

class RecordStore;

struct ProgramServices {
  platform::DosFiles& dos;
  platform::DosMemory& conventional;
  platform::Ems& expanded;
  RecordStore& records;  // built on the two memories above
  platform::MachineProbes& probes;
};

}  // namespace quirval
