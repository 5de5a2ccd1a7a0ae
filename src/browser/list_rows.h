// What the browser shows of its records: the list rows, the switchable
// column heads, the totals area and the counters.
#pragma once

#include <cstdint>
#include <string_view>

#include "browser/browser_state.h"

namespace quirval::browser {

// Writes the digits at the right end of digits into a field shaped by
// picture ("###,###,###,###"). 0 done; 1 digit text empty or longer than
// 20; 2 picture empty or longer than 20 (nothing written on an error).
int PrintNumberPicture(machine::Machine& pc, uint16_t page, int row, int column,
                       uint16_t attribute, char fill, std::string_view digits,
                       std::string_view picture);

// Draws record k on screen row r in the current view.
void DrawRow(BrowserState& state, int k, int r);
// Re-applies the switchable heads and rewrites rows 3 to 5.
void DrawHeadsAndTotals(const BrowserState& state);
// The three counters the cursor and count steps write.
void WriteCurrentNumber(const BrowserState& state);
void WriteBytesTagged(const BrowserState& state);
void WriteTaggedCount(const BrowserState& state);

// Text of a totals number: left-aligned and padded to width; a number wider
// than that shows the overflow mark "%" instead.
std::string TotalsNumber(int64_t value, int width);

}  // namespace quirval::browser
