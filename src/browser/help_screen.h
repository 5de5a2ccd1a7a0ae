// Key H of the browser: two pages of help, one line per command key, and
// with a mouse driver a third page that reports the driver and explains the
// turbo keys. The help uses rows 2 to 19; the title bar and the legend
// panel stay as they are, and the browser redraws the rest afterwards.
#pragma once

#include <cstdint>
#include <string>

#include "machine/machine.h"

namespace quirval::browser {

// Shows the pages, each until a key or a mouse button; mouseFlag is 1 when a
// mouse driver is present. Returns after the last page.
void ShowHelp(machine::Machine& pc, uint16_t mouseFlag, uint16_t mouseButtonCount);

// The name the mouse page gives a driver's mouse type.
std::string MouseTypeName(uint16_t type);

}  // namespace quirval::browser
