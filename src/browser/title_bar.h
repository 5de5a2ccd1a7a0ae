// Row 1 of the main screen: the program's name, the progress field and the
// volume label's caption.
#pragma once

#include "browser/theme.h"
#include "machine/machine.h"

namespace quirval::browser {

// Clears the screen and draws the title bar.
void DrawTitleBar(machine::Machine& pc, const Theme& theme);

}  // namespace quirval::browser
