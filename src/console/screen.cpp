/*
 * Writes straight into the machine's video bytes, two per cell, character then attribute. Each
 * call turns its 1-based row and column into a linear cell index and lets ForEachCell visit the
 * run. So a run past column 80 continues on the next row, leading cells before the page are
 * skipped, and the run stops at the page's last cell. Boxes are built from one-cell and run
 * prints, so they share that clipping.
 */
#include "console/screen.h"

#include "machine/machine.h"

namespace quirval::console {

namespace {

using machine::kPageBytes;

constexpr int kCellsPerPage = machine::kColumns * machine::kRows;

bool ValidPage(uint16_t page) { return page <= 3; }

// Index of the first cell of a run within its page; cells outside the
// page's 2000 cells are never touched.
int CellIndex(const machine::VideoMemory& video, int row, int column) {
  // Row 3, column 79 on an 80-column page gives 2 * 80 + 78 = 238.
  return (row - 1) * video.columns + (column - 1);
}

// Calls visit(byteOffset) for each cell of a run that lies on the page.
template <typename Visit>
void ForEachCell(const machine::VideoMemory& video, uint16_t page, int row, int column, int count,
                 Visit visit) {
  const int first = CellIndex(video, row, column);
  for (int i = 0; i < count; ++i) {
    const int cell = first + i;
    // A run that starts before the page's first cell skips those cells rather than stopping, so
    // the part that reaches cell 0 is still drawn.
    if (cell < 0) continue;
    // Cells past the end would land in the next page's bytes, so the run stops instead.
    if (cell >= kCellsPerPage) break;
    // visit also gets the run index, so each caller picks the matching character of its text.
    visit(page * kPageBytes + cell * 2, i);
  }
}

}  // namespace

void ScreenPrint(machine::Machine& pc, std::string_view text, uint16_t page, int row, int column,
                 uint16_t attribute) {
  if (!ValidPage(page)) return;
  auto& video = pc.Video();
  auto& bytes = video.bytes;
  // Only the low byte is written: 0x121F paints as 0x1F.
  const auto attr = static_cast<uint8_t>(attribute & 0xFF);
  ForEachCell(video, page, row, column, static_cast<int>(text.size()), [&](int offset, int i) {
    bytes[offset] = static_cast<uint8_t>(text[i]);
    bytes[offset + 1] = attr;
  });
}

void ScreenPrintKeep(machine::Machine& pc, std::string_view text, uint16_t page, int row,
                     int column) {
  if (!ValidPage(page)) return;
  auto& video = pc.Video();
  auto& bytes = video.bytes;
  // Only character bytes change, so each cell keeps its colour.
  ForEachCell(video, page, row, column, static_cast<int>(text.size()),
              [&](int offset, int i) { bytes[offset] = static_cast<uint8_t>(text[i]); });
}

void ScreenPaint(machine::Machine& pc, uint16_t page, int row, int column, uint16_t attribute,
                 int count) {
  if (!ValidPage(page) || count <= 0) return;
  auto& video = pc.Video();
  auto& bytes = video.bytes;
  const auto attr = static_cast<uint8_t>(attribute & 0xFF);
  ForEachCell(video, page, row, column, count, [&](int offset, int) { bytes[offset + 1] = attr; });
}

void ScreenRead(machine::Machine& pc, std::string& buffer, uint16_t page, int row, int column,
                int count) {
  if (!ValidPage(page) || count <= 0 || buffer.empty()) return;
  const auto& video = pc.Video();
  const auto& bytes = video.bytes;
  // Cells of buffer beyond n keep what they held.
  const int n = std::min<int>(count, static_cast<int>(buffer.size()));
  ForEachCell(video, page, row, column, n,
              [&](int offset, int i) { buffer[i] = static_cast<char>(bytes[offset]); });
}

namespace {

struct BoxChars {
  uint8_t topLeft, topRight, bottomLeft, bottomRight, horizontal, vertical;
};

BoxChars BoxStyle(uint16_t style) {
  switch (style) {
    case 1: return {0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3};
    case 2: return {0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA};
    case 3: return {0xD5, 0xB8, 0xD4, 0xBE, 0xCD, 0xB3};
    case 4: return {0xD6, 0xB7, 0xD3, 0xBD, 0xC4, 0xBA};
    // Any other style draws every border piece with its low byte: 32 gives a frame of spaces, 219
    // a solid one.
    default: {
      const auto c = static_cast<uint8_t>(style & 0xFF);
      return {c, c, c, c, c, c};
    }
  }
}

void PutChar(machine::Machine& pc, uint8_t c, uint16_t page, int row, int column,
             uint16_t attribute) {
  const char text = static_cast<char>(c);
  ScreenPrint(pc, std::string_view(&text, 1), page, row, column, attribute);
}

// One border row: a corner, inner-width horizontals and the other corner.
void BorderRow(machine::Machine& pc, uint8_t left, uint8_t fillChar, uint8_t right,
               int innerWidth, bool wide, uint16_t page, int row, int column, uint16_t attribute) {
  PutChar(pc, left, page, row, column, attribute);
  // A one-column box has only the left corner on its border rows.
  if (!wide) return;
  ScreenPrint(pc, std::string(innerWidth, static_cast<char>(fillChar)), page, row, column + 1,
              attribute);
  PutChar(pc, right, page, row, column + 1 + innerWidth, attribute);
}

}  // namespace

void ScreenBox(machine::Machine& pc, uint16_t fill, uint16_t style, uint16_t attribute,
               uint16_t page, int row1, int column1, int row2, int column2) {
  // Orders the corners so the loops run top to bottom and left to right; rows 4 and 2 are drawn as
  // 2 to 4.
  if (static_cast<unsigned>(row1) >= static_cast<unsigned>(row2)) std::swap(row1, row2);
  if (static_cast<unsigned>(column1) >= static_cast<unsigned>(column2)) std::swap(column1, column2);
  const BoxChars box = BoxStyle(style);
  // Columns 25 to 63 give w = 38, so there are 37 horizontals between the corners, 39 cells in
  // all.
  const int w = column2 - column1;
  const bool wide = w > 0;
  const int inner = wide ? w - 1 : 0;

  BorderRow(pc, box.topLeft, box.horizontal, box.topRight, inner, wide, page, row1, column1,
            attribute);
  // A one-row box is just its top border.
  if (row2 == row1) return;
  for (int row = row1 + 1; row < row2; ++row) {
    PutChar(pc, box.vertical, page, row, column1, attribute);
    if (!wide) continue;
    // Any nonzero fill blanks the inside with spaces in the box attribute; fill 0 keeps the
    // inside's characters and attributes.
    if (fill != 0) ScreenPrint(pc, std::string(inner, ' '), page, row, column1 + 1, attribute);
    PutChar(pc, box.vertical, page, row, column2, attribute);
  }
  BorderRow(pc, box.bottomLeft, box.horizontal, box.bottomRight, inner, wide, page, row2, column1,
            attribute);
}

void UpperCaseInPlace(std::string& text) {
  for (char& c : text) {
    const auto byte = static_cast<uint8_t>(c);
    // Only a to z change: clearing bit 0x20 maps 0x61 to 0x41, while bytes such as 0x84 stay as
    // they are.
    if (byte >= 0x61 && byte <= 0x7A) c = static_cast<char>(byte & 0xDF);
  }
}

}  // namespace quirval::console
