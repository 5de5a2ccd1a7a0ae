// Row 1 of the main screen: the program's name, the progress field and the
// volume label's caption.
#pragma once

#include "core/settings.h"

namespace quirval {

// Clears the screen and draws the title bar.
void DrawTitleBar(const Settings& settings);

}  // namespace quirval
