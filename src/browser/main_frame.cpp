/*
 * Draws the fixed parts of the main screen. The top border is on row 2, the totals frame on rows 3
 * to 5, the separator on row 6, the column heads on row 7, the list window on rows 8 to 18 and the
 * bottom border on row 19. The key legend panel sits below the frame. Each frame line is built
 * once from runs of characters and kept for reuse. The legend's text, its labels and kLegend's
 * click spans describe the same cells, so LegendKeyAt turns mouse clicks into keys only while
 * those three stay in step.
 */
#include "browser/main_frame.h"

#include <string>

#include "machine/keymap.h"
#include "console/screen.h"

namespace quirval::browser {

using console::ScreenBox;
using console::ScreenPaint;
using console::ScreenPrint;
using console::ScreenPrintKeep;

namespace {

using machine::KeyPair;

// Joins n copies of each character in order; for example, {{'a',1},{'b',2}} gives "abb".
std::string Line(const std::initializer_list<std::pair<char, int>>& runs) {
  std::string line;
  for (const auto& [c, n] : runs) line.append(n, c);
  return line;
}

constexpr char kH = '\xC4';  // horizontal line
constexpr char kV = '\xB3';  // vertical line

// Every line is 80 characters wide and is drawn from column 1, so 1 + 78 + 1 fills the row.
const std::string& TopBorder() {
  static const std::string line = Line({{'\xDA', 1}, {kH, 78}, {'\xBF', 1}});
  return line;
}
const std::string& TotalsRow() {
  static const std::string line = Line({{kV, 1}, {' ', 78}, {kV, 1}});
  return line;
}
// With column 1 as the first character, the runs of 12, 15, 8, 4 and 35 put the joints at columns
// 14, 30, 39 and 44. The fields then start at columns 2, 15, 31, 40 and 45, which matches
// kHeadFields.
const std::string& Separator() {
  static const std::string line =
      Line({{'\xC3', 1}, {kH, 12}, {'\xC2', 1}, {kH, 15}, {'\xC2', 1}, {kH, 8}, {'\xC2', 1},
            {kH, 4}, {'\xC2', 1}, {kH, 35}, {'\xB4', 1}});
  return line;
}
const std::string& HeadRow() {
  static const std::string line = std::string(1, kV) + "   File     " + kV + "     Size      " + kV +
                                  "  Date  " + kV + "Attr" + kV +
                                  "      Brand Information            " + kV;
  return line;
}
// The last cell, column 80, is where the scroll arrows overwrite rows 8 and 18.
const std::string& EmptyListRow() {
  static const std::string line =
      Line({{kV, 1}, {' ', 12}, {kV, 1}, {' ', 15}, {kV, 1}, {' ', 8}, {kV, 1}, {' ', 4}, {kV, 1},
            {' ', 35}, {'\xB0', 1}});
  return line;
}
const std::string& BottomBorder() {
  static const std::string line =
      Line({{'\xC0', 1}, {kH, 12}, {'\xC1', 1}, {kH, 15}, {'\xC1', 1}, {kH, 8}, {'\xC1', 1},
            {kH, 4}, {'\xC1', 1}, {kH, 35}, {'\xD9', 1}});
  return line;
}

// Scroll arrows keep black on light grey whatever the colour scheme.
constexpr uint8_t kScrollArrowAttr = 0x70;

// A stretch of row 7 that is repainted in the head attribute.
struct HeadField {
  int column, width;
};
// The brand head is 30 cells wide (columns 45 to 74), not the full 35 of its field.
constexpr HeadField kHeadFields[] = {{2, 12}, {15, 15}, {31, 8}, {40, 4}, {45, 30}};

// label is drawn at labelColumn in the hot-key attribute. first to last is the inclusive span that
// reacts to a click, and it may start before the label, as with E (label at 63, span from 62).
struct LegendWord {
  int row;
  const char* label;
  int labelColumn;
  int first, last;  // clickable span
  KeyPair key;
};

// Spans on the same row do not overlap, and LegendKeyAt takes the first match. Columns between
// spans, such as column 13 on row 21, match no word.
const LegendWord kLegend[] = {
    {21, "F1", 2, 2, 12, machine::FunctionKey(1)},
    {21, "B", 14, 14, 18, machine::CharKey('b')},
    {21, "U", 20, 20, 26, machine::CharKey('u')},
    {21, "S", 28, 28, 31, machine::CharKey('s')},
    {21, "T", 33, 33, 36, machine::CharKey('t')},
    {21, "F10", 38, 38, 55, machine::FunctionKey(10)},
    {21, "I", 57, 57, 60, machine::CharKey('i')},
    {21, "E", 63, 62, 70, machine::CharKey('e')},
    {21, "A", 72, 72, 77, machine::CharKey('a')},
    {22, "\x11\xD9", 2, 2, 10, machine::CharKey(13)},
    {22, "\x1B", 12, 12, 25, machine::ScanKey(machine::kScanLeft)},
    {22, "\x1A", 27, 27, 41, machine::ScanKey(machine::kScanRight)},
    {22, "Esc", 43, 43, 50, machine::CharKey(27)},
    {22, "H", 52, 52, 55, machine::CharKey('h')},
    {22, "O", 57, 57, 60, machine::CharKey('o')},
    {22, "R", 62, 62, 70, machine::CharKey('r')},
    {22, "Q", 72, 72, 76, machine::CharKey('q')},
    {23, "P", 2, 2, 9, machine::CharKey('p')},
    {23, "F9", 11, 11, 36, machine::FunctionKey(9)},
    {23, "C", 38, 38, 41, machine::CharKey('c')},
    {23, "M", 43, 43, 46, machine::CharKey('m')},
    {23, "N", 50, 48, 53, machine::CharKey('n')},
    {23, "D", 55, 55, 60, machine::CharKey('d')},
    {23, "J", 64, 62, 67, machine::CharKey('j')},
    {23, "X", 71, 69, 71, machine::CharKey('x')},
    {23, "F", 73, 73, 77, machine::CharKey('f')},
};

// Printed from column 2 keeping the colours already on screen; the labels are then drawn into the
// blanks. Each blank must be exactly as long as its label for the words to read correctly.
const char* const kLegendText[] = {
    "  =UNselect  rand  nbrand  ort  ime    =chg drive/path  nfo s t/brand  ttrib",
    "  =Select  =Display Left  =Display Right    =exit  elp  nly  ecursive  uick",
    " assword   =file SELECTion argument  opy  ove re ame  elete ad ust mi   resh",
};

}  // namespace

void DrawMainFrame(machine::Machine& pc, uint8_t frameAttr, uint8_t headAttr) {
  ScreenPrint(pc, TopBorder(), 0, 2, 1, frameAttr);
  for (int row = 3; row <= 5; ++row) ScreenPrint(pc, TotalsRow(), 0, row, 1, frameAttr);
  ScreenPrint(pc, Separator(), 0, 6, 1, frameAttr);
  ScreenPrint(pc, HeadRow(), 0, 7, 1, frameAttr);
  // The head fields are painted over the frame attribute; the cells between them keep the frame's
  // colours.
  for (const auto& field : kHeadFields) ScreenPaint(pc, 0, 7, field.column, headAttr, field.width);
  for (int row = kListFirstRow; row <= kListLastRow; ++row) {
    ScreenPrint(pc, EmptyListRow(), 0, row, 1, frameAttr);
  }
  // Both arrows are in column 80, on the first and last list rows.
  ScreenPrint(pc, "\x18", 0, kListFirstRow, 80, kScrollArrowAttr);
  ScreenPrint(pc, "\x19", 0, kListLastRow, 80, kScrollArrowAttr);
  ScreenPrint(pc, BottomBorder(), 0, 19, 1, frameAttr);
}

void DrawKeyLegend(machine::Machine& pc, uint8_t hotKeyAttr, uint8_t panelAttr,
                   const std::string& volumeLabel) {
  // The legend text is printed keeping the panel colours, and then only the labels are overwritten
  // in the hot-key attribute.
  ScreenBox(pc, panelAttr, 1, panelAttr, 0, 20, 1, 25, 80);
  for (int i = 0; i < 3; ++i) {
    const int row = 21 + i;
    ScreenPrintKeep(pc, kLegendText[i], 0, row, 2);
    for (const auto& word : kLegend) {
      if (word.row == row) ScreenPrint(pc, word.label, 0, row, word.labelColumn, hotKeyAttr);
    }
  }
  // Cut or padded to 11 cells, so the label always fills columns 70 to 80; for example, "DATA" is
  // followed by 7 spaces.
  std::string label = volumeLabel.substr(0, 11);
  label.resize(11, ' ');
  ScreenPrint(pc, label, 0, 1, 70, hotKeyAttr);
}

bool LegendKeyAt(int row, int column, KeyPair& key) {
  // Outside rows 21 to 23 the function returns false and leaves key untouched. On those rows it
  // always returns true, with the unassigned key for any gap.
  if (row < 21 || row > 23) return false;
  for (const auto& word : kLegend) {
    if (word.row == row && column >= word.first && column <= word.last) {
      key = word.key;
      return true;
    }
  }
  key = KeyPair{0, 0xFF};
  return true;
}

void ClearProgressField(machine::Machine& pc, const Theme& theme) {
  // The progress field is reset to the title bar's own attribute.
  ScreenPrint(pc, std::string(kProgressWidth, ' '), 0, 1, kProgressColumn, theme.colours.TitleAttr);
}

void ClearMessageRow(machine::Machine& pc, const Theme& theme) {
  // Clears columns 2 to 79 of the message row in the panel attribute.
  ScreenPrint(pc, std::string(78, ' '), 0, kMessageRow, 2, theme.colours.PanelAttr);
}

}  // namespace quirval::browser
