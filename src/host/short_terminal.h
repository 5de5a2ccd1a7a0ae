// A terminal of 24 rows (80 x 24 is the default size of many terminal
// emulators, and what a tmux pane leaves in a 25-row window) shows the
// 25-row screen with one row left out. The row is chosen afresh for every
// picture among those that hold no text, field or bar, so nothing the
// program shows is ever hidden.
#pragma once

#include "machine/host.h"

namespace quirval::host {

// Rows a terminal may have and still show the whole screen but one row.
inline constexpr int kShortTerminalRows = machine::kRows - 1;

// The row of page 0 (1-based) a 24-row terminal leaves out. In order of
// preference: a frame line beside another frame line or a blank row (the
// listing's bottom border above the legend box), any other frame line, a
// blank row, a row of frame pieces and blanks; within one kind the row left
// out last time, then the topmost. A row of text and the row of a visible
// text cursor are never chosen; where every row holds text, the last row is.
int RowToLeaveOut(const machine::VideoMemory& video, int previous);

}  // namespace quirval::host
