// The browser's B (brand) and U (unbrand) commands on the selection. X, the
// re-mix, is the base dialog: it only changes how brands are read and made
// from then on.
#pragma once

#include "browser/browser_state.h"

namespace quirval::browser {

// True when the brand-text dialog was opened (the frame needs a redraw).
bool BrandCommand(BrowserState& state);
void UnbrandCommand(BrowserState& state);

}  // namespace quirval::browser
