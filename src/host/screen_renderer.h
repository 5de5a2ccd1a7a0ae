// The bytes that bring a terminal from the picture it shows to the one it
// should show: only the cells that differ, each as its code page 437 glyph
// (in UTF-8, or where the locale is not UTF-8 in the terminal's own
// line-drawing set or ASCII), in the colours of its attribute byte or, on a
// monochrome terminal, as a monochrome adapter shows them. No byte of the
// screen ever reaches the terminal raw.
//
// A pure function of its arguments: the host keeps what the terminal shows
// and sends what comes out.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "machine/host.h"
#include "host/terminal_description.h"

namespace quirval::host {

enum class Palette { kMono, kEight, kSixteen };

// What the renderer needs to know of the terminal.
struct TerminalCapabilities {
  TerminalDescription description;
  Palette palette = Palette::kMono;
  bool utf8 = true;  // the locale speaks UTF-8
  int rows = machine::kRows;  // the terminal's size
  int columns = machine::kColumns;
};

struct ScreenCell {
  uint8_t character = 0;
  uint8_t attribute = 0;
  bool operator==(const ScreenCell& other) const = default;
};

// The text cursor as the terminal shows it, in page cells counted from 0.
struct CursorLook {
  bool visible = false;
  int row = 0;
  int column = 0;
  bool block = false;
  bool operator==(const CursorLook& other) const = default;
};

// A picture of page 0 as a terminal shows it.
struct TerminalScreen {
  std::array<ScreenCell, machine::kRows * machine::kColumns> cells{};
  CursorLook cursor;
  // The page row (1-based) a 24-row terminal leaves out; 0: none is.
  int leftOutRow = 0;
  bool operator==(const TerminalScreen& other) const = default;
};

// Page 0 of the video memory as a picture, with the given row left out.
TerminalScreen ScreenOf(const machine::VideoMemory& video, int leftOutRow);
// The BIOS cursor (1-based, its shape in scan lines) as the terminal shows it.
CursorLook LookOf(const machine::TextCursor& cursor);

// The bytes that turn `shown` into `wanted`. With shown null (what the
// terminal shows is not known, or another row is left out now) the
// terminal is cleared and every cell drawn. Empty when nothing differs.
// The attributes are back to normal at the end.
std::string RenderScreen(const TerminalScreen* shown, const TerminalScreen& wanted,
                         const TerminalCapabilities& terminal);

// The bytes that clear the terminal and show `lines`, each wrapped at the
// terminal's width, light grey on black, as far as its rows go.
std::string RenderNotice(const std::string* lines, size_t count, const TerminalCapabilities& terminal);

// A terminfo sequence with its parameters filled in (the %p1, %d, %i, %?
// language of terminfo) and its padding ($<5>) left out.
std::string ExpandCapability(std::string_view capability, int first = 0, int second = 0);

}  // namespace quirval::host
