#include "host/short_terminal.h"

namespace quirval::host {

namespace {

// How much a row may be missed, from least (kind 0) to most.
enum RowKind : int {
  kFrameBesideFrame = 0,  // a border line with another border or a blank row beside it
  kFrameLine = 1,         // a border line: frame glyphs from end to end
  kBlankRow = 2,          // spaces only
  kFramePieces = 3,       // frame glyphs and spaces (the sides of a box)
  kHoldsText = 4,         // anything else: never left out
};

bool IsBlank(uint8_t character) { return character == ' ' || character == 0 || character == 255; }

// Box-drawing lines, shades and blocks of code page 437.
bool IsFrame(uint8_t character) { return character >= 176 && character <= 223; }

bool CursorOnRow(const machine::VideoMemory& video, int row) {
  const machine::TextCursor& cursor = video.cursor[0];
  const int start = (cursor.shape >> 8) & 0x1F;
  const int end = cursor.shape & 0x1F;
  const bool hidden = (cursor.shape & 0x2000) != 0 || start > end;
  return !hidden && cursor.row == row && cursor.column >= 1 && cursor.column <= machine::kColumns;
}

// A bar or a field is told by its colour, not its characters: a row whose
// cells do not all share one background may hold one.
RowKind KindOf(const machine::VideoMemory& video, int row) {
  if (CursorOnRow(video, row)) return kHoldsText;
  const int background = video.Attr(row, 1) & 0xF0;
  bool anyBlank = false;
  bool anyFrame = false;
  for (int column = 1; column <= machine::kColumns; ++column) {
    const uint8_t character = video.Char(row, column);
    if ((video.Attr(row, column) & 0xF0) != background) return kHoldsText;
    if (IsBlank(character)) {
      anyBlank = true;
    } else if (IsFrame(character)) {
      anyFrame = true;
    } else {
      return kHoldsText;
    }
  }
  if (!anyFrame) return kBlankRow;
  return anyBlank ? kFramePieces : kFrameLine;
}

}  // namespace

int RowToLeaveOut(const machine::VideoMemory& video, int previous) {
  RowKind kinds[machine::kRows + 2];
  kinds[0] = kinds[machine::kRows + 1] = kHoldsText;
  for (int row = 1; row <= machine::kRows; ++row) kinds[row] = KindOf(video, row);
  for (int row = 1; row <= machine::kRows; ++row) {
    const bool besideFrame = kinds[row - 1] <= kBlankRow || kinds[row + 1] <= kBlankRow;
    if (kinds[row] == kFrameLine && besideFrame) kinds[row] = kFrameBesideFrame;
  }
  int best = machine::kRows;
  RowKind bestKind = kHoldsText;
  for (int row = 1; row <= machine::kRows; ++row) {
    if (kinds[row] == kHoldsText) continue;
    const bool better = kinds[row] < bestKind || (kinds[row] == bestKind && row == previous);
    if (better) {
      best = row;
      bestKind = kinds[row];
    }
  }
  return best;
}

}  // namespace quirval::host
