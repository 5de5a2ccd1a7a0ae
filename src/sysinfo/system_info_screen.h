// Key I of the browser: three pages about the machine (date, model,
// processor, BIOS, DOS, ports, video), its memory (the two record arrays,
// the heap, expanded memory) and the CMOS setup with the program's own
// settings. Each page covers rows 2 to 25 and waits for a key or a mouse
// button; the caller redraws its screen afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "browser/browser_session.h"
#include "browser/run_options.h"
#include "catalogue/memory_reservation.h"
#include "machine/machine.h"

namespace quirval::dos {
class DosMemory;
class Ems;
}  // namespace quirval::dos
namespace quirval::machine {
class MachineProbes;
}  // namespace quirval::machine

namespace quirval::catalogue {
class RecordStore;
}  // namespace quirval::catalogue

namespace quirval::sysinfo {

// What the screen reports on.
struct SystemInfoSources {
  machine::MachineProbes& probes;
  catalogue::RecordStore& records;
  dos::DosMemory& conventional;  // the program heap's free figure
  dos::Ems& expanded;
};

// session: the listing's switches, brand text and key, and the mouse;
// options: the command line; arrays: the record arrays as reserved at
// start. Reads them and the sources; changes nothing.
void SystemInfoScreen(machine::Machine& pc, const SystemInfoSources& sources, const browser::BrowserSession& session,
                      const browser::RunOptions& options, const catalogue::ReservedArrays& arrays);

// What the password line shows instead of the password itself: a fixed row
// of stars when there is one (its length stays unknown), nothing otherwise.
std::string PasswordShown(std::string_view password);

}  // namespace quirval::sysinfo
