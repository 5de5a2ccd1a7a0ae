// Writing straight into the text video buffer: print with or without a
// colour, paint colours, read characters back, draw framed boxes. Rows and
// columns are 1-based; a page outside 0..3 makes a call do nothing (the box
// excepted). Texts are byte strings in code page 437.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "machine/machine.h"

namespace quirval::console {

void ScreenPrint(machine::Machine& pc, std::string_view text, uint16_t page, int row, int column,
                 uint16_t attribute);
void ScreenPrintKeep(machine::Machine& pc, std::string_view text, uint16_t page, int row,
                     int column);
void ScreenPaint(machine::Machine& pc, uint16_t page, int row, int column, uint16_t attribute,
                 int count);
// Reads min(count, buffer.size()) characters into the front of buffer.
void ScreenRead(machine::Machine& pc, std::string& buffer, uint16_t page, int row, int column,
                int count);
// Style 1 single, 2 double, 3 and 4 mixed, any other value: that character.
void ScreenBox(machine::Machine& pc, uint16_t fill, uint16_t style, uint16_t attribute,
               uint16_t page, int row1, int column1, int row2, int column2);
void UpperCaseInPlace(std::string& text);

}  // namespace quirval::console
