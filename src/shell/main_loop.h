// The program's outer loop: the start-up panel, the reservation of the
// record arrays, the starting drive, then scan, browse and act on the
// browser's answer until the user quits; the exit gives everything back.
#pragma once

#include <cstdint>

#include "machine/platform.h"
#include "shell/program_services.h"
#include "shell/settings.h"

namespace quirval {

// The start-up panel; resets the mouse driver (MouseButtonCount) and
// returns after a key or a mouse button.
void StartPanel(platform::Machine& pc, Settings& settings, uint8_t outerAttr, uint8_t innerAttr);

// Everything after the command line; returns the exit status.
int RunStartupAndMainLoop(platform::Machine& pc, const ProgramServices& services, Settings& settings);

}  // namespace quirval
