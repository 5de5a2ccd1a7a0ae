// Ordinary console output: text written at the text cursor of page 0 in the
// console's default colour, the cursor moving on after each character.
// Help pages, the file-mask form and information pages write their lines
// this way; every byte shows as its glyph (17 is a triangle, 27 an arrow),
// so control codes never act on the screen.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "machine/machine.h"

namespace quirval::console {

// Light grey on black: the program never sets a console colour.
constexpr uint16_t kConsoleAttr = 0x07;

// Puts the text cursor at (row, column) of page 0, keeping its shape.
void ConsoleLocate(machine::Machine& pc, int row, int column);

// Writes text at the cursor; past column 80 it runs on into the next row,
// past row 25 the screen scrolls up one row.
void ConsoleWrite(machine::Machine& pc, std::string_view text);

// Writes text, then moves the cursor to column 1 of the next row.
void ConsoleWriteLine(machine::Machine& pc, std::string_view text);

// Moves the cursor to column of its row, as a tab to that column does:
// a cursor already past it goes to that column of the next row.
void ConsoleTab(machine::Machine& pc, int column);

// Clears page 0 in the console colour and puts the cursor at the top left.
void ConsoleClear(machine::Machine& pc);

// A number as the program's messages show it: a leading space unless
// negative ("Error = 5", "Error =-1").
std::string MessageNumber(int64_t value);

// A number as the console prints it: the message form and one trailing
// space (" 25 ", "-3 ").
std::string ConsoleNumber(int64_t value);

}  // namespace quirval::console
