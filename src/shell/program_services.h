// The services the program runs on. The entry makes them for the real
// machine, the headless runner makes its own; the shell hands each one to
// the code that uses it.
#pragma once

namespace quirval::dos {
class DosFiles;
class DosMemory;
class Ems;
}  // namespace quirval::dos
namespace quirval::machine {
class MachineProbes;
}  // namespace quirval::machine

namespace quirval::catalogue {
class RecordStore;
}  // namespace quirval::catalogue

namespace quirval::shell {

struct ProgramServices {
  dos::DosFiles& dos;
  dos::DosMemory& conventional;
  dos::Ems& expanded;
  catalogue::RecordStore& records;  // built on the two memories above
  machine::MachineProbes& probes;
};

}  // namespace quirval::shell
