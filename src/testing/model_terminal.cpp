/*
 * Runs terminal output bytes against a grid of cells and fails on anything it does not model. Run
 * dispatches each byte: text goes to Print, line controls go to LineFeed, and Escape passes
 * control sequences to ControlSequence, which parses the parameters and hands a name to
 * ControlFunction. SelectGraphicRendition sets the pen, and Print copies it into cells. Scrolling
 * happens only within the region from top_ to bottom_. The first failure is kept in error_ and
 * stops Run.
 */
#include "testing/model_terminal.h"

#include <algorithm>

namespace quirval::testing_support {

namespace {

constexpr char kEscape = '\x1b';

// The bytes of the UTF-8 character that starts with `lead`.
size_t Utf8Length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  return 2;
}

// A missing or zero parameter takes `otherwise`, so "\e[0C" moves one column just as "\e[C" does.
int Parameter(const std::vector<int>& parameters, size_t index, int otherwise) {
  return index < parameters.size() && parameters[index] > 0 ? parameters[index] : otherwise;
}

// A negative colour is the terminal's own and is named by `own`; any other colour prints as its
// palette number.
std::string ColourName(int colour, const char* own) { return colour < 0 ? own : std::to_string(colour); }

}  // namespace

// The scrolling region starts as the whole screen, and every cell starts as a blank in the
// terminal's own colours.
ModelTerminal::ModelTerminal(int rows, int columns, bool eatsNewline, bool backColourErase)
    : rows_(rows),
      columns_(columns),
      eatsNewline_(eatsNewline),
      backColourErase_(backColourErase),
      cells_(static_cast<size_t>(rows * columns)),
      bottom_(rows - 1) {}

bool ModelTerminal::Run(std::string_view bytes) {
  size_t at = 0;
  // Stops at the first failure without reading the rest, so Error names the earliest sequence not
  // understood.
  while (at < bytes.size() && error_.empty()) {
    const char c = bytes[at];
    if (c == kEscape) {
      ++at;
      Escape(bytes, at);
    } else if (c == '\r') {
      column_ = 0;
      pendingWrap_ = false;
      ++at;
    } else if (c == '\n') {
      LineFeed();
      ++at;
    } else if (c == '\x0e' || c == '\x0f') {
      shiftedOut_ = c == '\x0e';
      ++at;
    } else if (c == '\0') {
      ++at;  // a pad character: a delay, nothing shown
    } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      Fail("control byte " + std::to_string(static_cast<unsigned char>(c)));
    } else {
      // A multi-byte character cut off by the end of the input is printed with the bytes there
      // are, so at never passes bytes.size().
      const size_t length = std::min(Utf8Length(static_cast<unsigned char>(c)), bytes.size() - at);
      Print(std::string(bytes.substr(at, length)));
      at += length;
    }
  }
  return error_.empty();
}

void ModelTerminal::Escape(std::string_view bytes, size_t& at) {
  if (at >= bytes.size()) return Fail("a lone Escape");
  const char kind = bytes[at++];
  if (kind == '[') return ControlSequence(bytes, at);
  if (kind == 'M') return ReverseLineFeed();
  // Designates G0 with "(" or G1 with ")": '0' selects the line-drawing set and 'B' selects ASCII;
  // any other set fails below.
  if ((kind == '(' || kind == ')') && at < bytes.size() && (bytes[at] == '0' || bytes[at] == 'B')) {
    (kind == '(' ? lineDrawingG0_ : lineDrawingG1_) = bytes[at++] == '0';
    return;
  }
  Fail(std::string("Escape ") + kind);
}

void ModelTerminal::ControlSequence(std::string_view bytes, size_t& at) {
  char privateMark = 0;
  if (at < bytes.size() && bytes[at] == '?') privateMark = bytes[at++];
  std::vector<int> parameters;
  bool inParameter = false;
  // Digits build up the current parameter, and a ';' with no digits before it adds a 0. So
  // "\e[;5H" parses as [0, 5] and, since 0 counts as missing, moves to row 0, column 4. A trailing
  // ';' adds nothing.
  while (at < bytes.size() && ((bytes[at] >= '0' && bytes[at] <= '9') || bytes[at] == ';')) {
    if (bytes[at] == ';') {
      if (!inParameter) parameters.push_back(0);
      inParameter = false;
    } else {
      if (!inParameter) parameters.push_back(0);
      inParameter = true;
      parameters.back() = parameters.back() * 10 + (bytes[at] - '0');
    }
    ++at;
  }
  const size_t intermediateStart = at;
  while (at < bytes.size() && bytes[at] >= 0x20 && bytes[at] <= 0x2F) ++at;
  if (at >= bytes.size()) return Fail("an unfinished control sequence");
  const std::string_view intermediate = bytes.substr(intermediateStart, at - intermediateStart);
  // Any byte is taken as the final one; ControlFunction fails any name it does not know.
  const char final = bytes[at++];
  ControlFunction(privateMark, parameters, intermediate, final);
}

void ModelTerminal::ControlFunction(char privateMark, const std::vector<int>& parameters,
                                    std::string_view intermediate, char final) {
  // The name joins the mark, the intermediates and the final byte, so "\e[?25h" becomes "?h" and
  // "\e[2 q" becomes " q".
  const std::string name = std::string(privateMark ? 1 : 0, privateMark) + std::string(intermediate) + final;
  const int first = Parameter(parameters, 0, 1);
  if (name == "?l" || name == "?h") {
    // Only mode 25, the cursor's visibility, is modelled.
    if (Parameter(parameters, 0, 0) != 25) return Fail("private mode " + std::to_string(first));
    cursorVisible_ = final == 'h';
  } else if (name == " q") {
    // the cursor's style: nothing a cell shows
  } else if (name == "H") {
    // Positions are absolute and clamped to the screen: on 24 by 80, "\e[30;100H" puts the cursor
    // at row 23, column 79.
    row_ = std::min(first, rows_) - 1;
    column_ = std::min(Parameter(parameters, 1, 1), columns_) - 1;
    pendingWrap_ = false;
  } else if (name == "J") {
    // 0 erases from the cursor to the end of the screen and 2 erases all of it; the default is 0,
    // not first's 1.
    const int part = Parameter(parameters, 0, 0);
    if (part != 0 && part != 2) return Fail("erase in display above the cursor");
    const int firstRow = part == 0 ? row_ + 1 : 0;
    if (part == 0) Erase(row_, column_, columns_);
    for (int row = firstRow; row < rows_; ++row) Erase(row, 0, columns_);
  } else if (name == "K") {
    Erase(row_, column_, columns_);
  } else if (name == "X") {
    // Erases first cells from the cursor, stopping at the line's end, and leaves the cursor where
    // it is.
    Erase(row_, column_, std::min(column_ + first, columns_));
    pendingWrap_ = false;
  } else if (name == "G") {
    column_ = std::min(first, columns_) - 1;
    pendingWrap_ = false;
  } else if (name == "C") {
    column_ = std::min(column_ + first, columns_ - 1);
    pendingWrap_ = false;
  } else if (name == "m") {
    SelectGraphicRendition(parameters);
  } else if (name == "r") {
    const int top = Parameter(parameters, 0, 1) - 1;
    // The defaults cover the whole screen, and the bottom is clamped to it; "\e[5;5r" asks for a
    // one-row region and fails.
    const int bottom = std::min(Parameter(parameters, 1, rows_), rows_) - 1;
    if (top >= bottom) return Fail("an empty scrolling region");
    top_ = top;
    bottom_ = bottom;
    row_ = column_ = 0;  // setting the region homes the cursor
    pendingWrap_ = false;
  } else if (name == "S") {
    ScrollUp(first);
  } else if (name == "T") {
    ScrollDown(first);
  } else {
    Fail("control sequence " + name);
  }
}

void ModelTerminal::SelectGraphicRendition(const std::vector<int>& parameters) {
  if (parameters.empty()) {
    pen_ = ModelCell{};
    return;
  }
  // Parameters apply in order, so "\e[0;1m" resets and then sets bold; on a failure, those before
  // it stay applied.
  for (size_t i = 0; i < parameters.size(); ++i) {
    const int p = parameters[i];
    if (p == 0) {
      pen_ = ModelCell{};
    } else if (p == 1) {
      pen_.bold = true;
    } else if (p == 4) {
      pen_.underline = true;
    } else if (p == 5) {
      pen_.blink = true;
    } else if (p == 7) {
      pen_.reverse = true;
    } else if (p >= 30 && p <= 37) {
      pen_.foreground = p - 30;
    } else if (p >= 40 && p <= 47) {
      pen_.background = p - 40;
    } else if (p >= 90 && p <= 97) {
      // Bright colours 90 to 97 and 100 to 107 become palette numbers 8 to 15.
      pen_.foreground = p - 90 + 8;
    } else if (p >= 100 && p <= 107) {
      pen_.background = p - 100 + 8;
    } else if ((p == 38 || p == 48) && i + 2 < parameters.size() && parameters[i + 1] == 5) {
      (p == 38 ? pen_.foreground : pen_.background) = parameters[i + 2];
      // Skips the 5 and the index of a 38;5;n or 48;5;n colour; any other form after 38 or 48,
      // such as 38;2, fails below.
      i += 2;
    } else {
      return Fail("attribute " + std::to_string(p));
    }
  }
}

void ModelTerminal::Print(std::string glyph) {
  // A wrap held at the last column happens only when the next character comes, so a carriage
  // return or cursor move in between cancels it.
  if (pendingWrap_) {
    pendingWrap_ = false;
    column_ = 0;
    LineFeed();
  }
  ModelCell& cell = At(row_, column_);
  cell = pen_;
  cell.glyph = std::move(glyph);
  cell.lineDrawing = LineDrawingInUse();
  if (column_ + 1 < columns_) {
    ++column_;
  } else if (eatsNewline_) {
    pendingWrap_ = true;
  } else {
    column_ = 0;
    LineFeed();
  }
}

void ModelTerminal::LineFeed() {
  pendingWrap_ = false;
  // Only the region's bottom row scrolls; a cursor below the region moves down and stops at the
  // last row.
  if (row_ == bottom_) {
    ScrollUp(1);
  } else if (row_ + 1 < rows_) {
    ++row_;
  }
}

void ModelTerminal::ReverseLineFeed() {
  pendingWrap_ = false;
  if (row_ == top_) {
    ScrollDown(1);
  } else if (row_ > 0) {
    --row_;
  }
}

void ModelTerminal::ScrollUp(int count) {
  // Rows are copied top down, each from count rows below, so a source is read before it is
  // overwritten. The count rows with no source are blanked, and a count as large as the region
  // blanks all of it.
  for (int row = top_; row <= bottom_; ++row) {
    if (row + count <= bottom_) {
      std::copy_n(cells_.begin() + (row + count) * columns_, columns_, cells_.begin() + row * columns_);
    } else {
      Erase(row, 0, columns_);
    }
  }
}

void ModelTerminal::ScrollDown(int count) {
  // Works bottom up for the same reason, blanking the count rows at the top of the region.
  for (int row = bottom_; row >= top_; --row) {
    if (row - count >= top_) {
      std::copy_n(cells_.begin() + (row - count) * columns_, columns_, cells_.begin() + row * columns_);
    } else {
      Erase(row, 0, columns_);
    }
  }
}

void ModelTerminal::Erase(int row, int from, int to) {
  for (int column = from; column < to; ++column) At(row, column) = Blank();
}

ModelCell ModelTerminal::Blank() const {
  ModelCell blank;
  // With bce, an erased cell takes only the pen's background.
  if (backColourErase_) blank.background = pen_.background;
  return blank;
}

std::string ModelTerminal::Look(int row, int column) const {
  const ModelCell& cell = cells_[static_cast<size_t>(row * columns_ + column)];
  const std::string foreground = ColourName(cell.foreground, "own foreground");
  const std::string background = ColourName(cell.background, "own background");
  // Reverse swaps the colours: an 'A' in colour 2 on the own background, reversed, reads "'A' in
  // own background on 2".
  const std::string& shownBackground = cell.reverse ? foreground : background;
  // A blank reports only its background and underline; bold or blink on a space is not mentioned.
  if (cell.glyph == " ") return "blank on " + shownBackground + (cell.underline ? ", underlined" : "");
  std::string look = "'" + cell.glyph + "'" + (cell.lineDrawing ? " (line set)" : "") + " in " +
                     (cell.reverse ? background : foreground) + " on " + shownBackground;
  if (cell.bold) look += ", bold";
  if (cell.underline) look += ", underlined";
  if (cell.blink) look += ", blinking";
  return look;
}

bool ModelTerminal::SettledNormal() const {
  // Compares against a default cell; the cursor's position and visibility are not part of it.
  const ModelCell normal;
  return pen_.foreground == normal.foreground && pen_.background == normal.background && !pen_.bold &&
         !pen_.underline && !pen_.reverse && !pen_.blink && !LineDrawingInUse() && top_ == 0 && bottom_ == rows_ - 1;
}

void ModelTerminal::Fail(std::string what) {
  if (error_.empty()) error_ = "the model terminal does not know " + what;
}

}  // namespace quirval::testing_support
