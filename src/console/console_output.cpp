/*
 * Writes console text straight into page 0 of video memory in the console attribute. The cursor
 * record of that page is the only state kept between calls. Each public call reads the cursor back
 * with CursorPosition, moves it with NextRow (which scrolls at the bottom row) and stores it with
 * SetPosition. WriteAtCursor reports whether its last character wrapped, which lets
 * ConsoleWriteLine avoid a second line break.
 */
#include "console/console_output.h"

#include <cstring>

#include "machine/machine.h"
#include "console/screen.h"

namespace quirval::console {

namespace {

using machine::kColumns;
using machine::kRows;
using machine::VideoMemory;

constexpr uint16_t kPage = 0;

// Rows 2 to 25 move up one row; row 25 becomes blank in the console colour.
void ScrollUp(VideoMemory& video) {
  // Each cell is two bytes, character then attribute. memmove is needed because the source rows
  // overlap the destination rows.
  const int rowBytes = kColumns * 2;
  uint8_t* page = video.bytes.data() + VideoMemory::Offset(kPage, 1, 1);
  std::memmove(page, page + rowBytes, static_cast<size_t>(rowBytes) * (kRows - 1));
  uint8_t* last = page + static_cast<size_t>(rowBytes) * (kRows - 1);
  for (int column = 0; column < kColumns; ++column) {
    last[column * 2] = ' ';
    last[column * 2 + 1] = kConsoleAttr;
  }
}

// A cursor parked off the screen (row 0) starts again at the top left.
void CursorPosition(const VideoMemory& video, int& row, int& column) {
  row = video.cursor[kPage].row;
  column = video.cursor[kPage].column;
  // Row and column are checked apart, so a bad row alone leaves the column as it is.
  if (row < 1 || row > kRows) row = 1;
  if (column < 1 || column > kColumns) column = 1;
}

void NextRow(VideoMemory& video, int& row, int& column) {
  column = 1;
  // On row 25 the row stays 25 and the screen scrolls instead.
  if (row < kRows) {
    ++row;
  } else {
    ScrollUp(video);
  }
}

void SetPosition(machine::Machine& pc, int row, int column) {
  pc.SetCursor(kPage, row, column, pc.Video().cursor[kPage].shape);
}

// Writes text at the cursor; true when its last character filled column 80
// and the cursor has already moved on to the next row.
bool WriteAtCursor(machine::Machine& pc, std::string_view text) {
  auto& video = pc.Video();
  int row = 0, column = 0;
  CursorPosition(video, row, column);
  bool wrapped = false;
  for (const char c : text) {
    const int offset = VideoMemory::Offset(kPage, row, column);
    video.bytes[offset] = static_cast<uint8_t>(c);
    video.bytes[offset + 1] = kConsoleAttr;
    // Only the last character's wrap is reported. A wrap in the middle of the text is followed by
    // more writing on the new row.
    wrapped = column == kColumns;
    if (wrapped) {
      NextRow(video, row, column);
    } else {
      ++column;
    }
  }
  SetPosition(pc, row, column);
  return wrapped;
}

}  // namespace

void ConsoleLocate(machine::Machine& pc, int row, int column) {
  if (row < 1 || row > kRows || column < 1 || column > kColumns) return;
  SetPosition(pc, row, column);
}

void ConsoleWrite(machine::Machine& pc, std::string_view text) { WriteAtCursor(pc, text); }

void ConsoleWriteLine(machine::Machine& pc, std::string_view text) {
  // A wrapped write already put the cursor at column 1 of the next row; moving again would leave a
  // blank row.
  if (WriteAtCursor(pc, text)) return;
  auto& video = pc.Video();
  int row = 0, column = 0;
  CursorPosition(video, row, column);
  NextRow(video, row, column);
  SetPosition(pc, row, column);
}

void ConsoleTab(machine::Machine& pc, int column) {
  if (column < 1 || column > kColumns) return;
  auto& video = pc.Video();
  int row = 0, current = 0;
  CursorPosition(video, row, current);
  // Only a cursor strictly past the column changes row; one already on it stays where it is.
  if (current > column) NextRow(video, row, current);
  SetPosition(pc, row, column);
}

void ConsoleClear(machine::Machine& pc) {
  // The text is as long as the whole page, all spaces in the console colour.
  ScreenPrint(pc, std::string(kColumns * kRows, ' '), 0, 1, 1, kConsoleAttr);
  ConsoleLocate(pc, 1, 1);
}

std::string MessageNumber(int64_t value) {
  // A negative number carries its own minus sign in the place of the space.
  return (value < 0 ? "" : " ") + std::to_string(value);
}

std::string ConsoleNumber(int64_t value) { return MessageNumber(value) + " "; }

}  // namespace quirval::console
