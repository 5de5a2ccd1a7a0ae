// The program's outer loop: the start-up panel, the reservation of the
// record arrays, the starting drive, then scan, browse and act on the
// browser's answer until the user quits; the exit gives everything back.
#pragma once

#include <cstdint>

#include "browser/run_options.h"
#include "browser/theme.h"
#include "machine/machine.h"
#include "shell/program_services.h"

namespace quirval::shell {

// The start-up panel; resets the mouse driver and returns after a key or a
// mouse button, with the mouse's button count (0: no mouse).
uint16_t StartPanel(machine::Machine& pc, uint8_t outerAttr, uint8_t innerAttr);

// Everything after the command line, with the run's options and theme;
// returns the exit status.
int RunStartupAndMainLoop(machine::Machine& pc, const ProgramServices& services, const browser::RunOptions& options,
                          const browser::Theme& theme);

}  // namespace quirval::shell
