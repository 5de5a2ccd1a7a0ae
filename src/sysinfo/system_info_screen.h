// Key I of the browser: three pages about the machine (date, model,
// processor, BIOS, DOS, ports, video), its memory (the two record arrays,
// the heap, expanded memory) and the CMOS setup with the program's own
// settings. Each page covers rows 2 to 25 and waits for a key or a mouse
// button; the caller redraws its screen afterwards.
#pragma once

#include <cstdint>

#include "core/settings.h"
#include "machine/platform.h"

namespace quirval::platform {
class DosMemory;
class Ems;
class MachineProbes;
}  // namespace quirval::platform

namespace quirval {

class RecordStore;

// What the screen reports on.
struct SystemInfoSources {
  platform::MachineProbes& probes;
  RecordStore& records;
  platform::DosMemory& conventional;  // the program heap's free figure
  platform::Ems& expanded;
};

// reservedBytes: the memory the program handed to the record arrays at
// start. Reads the settings and the sources; changes nothing.
void SystemInfoScreen(platform::Machine& pc, const SystemInfoSources& sources, const Settings& settings,
                      int32_t reservedBytes);

// What the password line shows instead of the password itself: a fixed row
// of stars when there is one (its length stays unknown), nothing otherwise.
std::string PasswordShown(const std::string& password);

}  // namespace quirval
