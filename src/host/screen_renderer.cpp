#include "host/screen_renderer.h"

#include <algorithm>
#include <bitset>
#include <cstdio>
#include <cstring>

#include "machine/cp437.h"

namespace quirval::host {

namespace {

// Runs the terminfo parameter language over `capability` and appends what
// it prints to `out` (defined with the language, at the end).
void AppendExpansion(std::string& out, std::string_view capability, int first, int second);

// PC colour numbers (blue is 1, red 4) to ANSI ones (red is 1, blue 4).
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The attributes a cell is drawn in; colours -1 are the terminal's own.
struct Pen {
  int8_t foreground = -1;
  int8_t background = -1;
  bool bold = false;
  bool reverse = false;
  bool underline = false;
  bool blink = false;
  bool lineDrawing = false;  // in the terminal's line-drawing set
  bool operator==(const Pen& other) const = default;
};

struct Glyph {
  Pen pen;
  char single = 0;  // a glyph of one byte, where text is empty
  std::string_view text;
};

// The terminal's line-drawing character for a letter of the set, 0 where
// its set has none.
char LineDrawingCharacter(std::string_view pairs, char letter) {
  for (size_t at = 0; at + 1 < pairs.size(); at += 2) {
    if (pairs[at] == letter) return pairs[at + 1];
  }
  return 0;
}

// What erasing never leaves a cell looking like.
constexpr int8_t kNoErasedLook = -3;

// The glyphs of one update's cells. A screen uses a handful of attribute
// bytes and characters many times over, so each attribute's pen and each
// character's bytes are worked out the first time a cell asks for them and
// looked up after that.
class GlyphMaker {
 public:
  explicit GlyphMaker(const TerminalCapabilities& terminal) : terminal_(terminal) {}

  Glyph Of(ScreenCell cell) {
    Glyph glyph;
    Make(cell, glyph);
    return glyph;
  }

  // Of, made in place: every field of `glyph` is set.
  void Make(ScreenCell cell, Glyph& glyph) {
    const AttributeLook& attribute = AttributeOf(cell.attribute);
    const CharacterLook& character = CharacterOf(cell.character);
    glyph.pen = attribute.pen;
    glyph.single = 0;
    glyph.text = {};
    if (attribute.hidesText || character.blank) {
      glyph.single = ' ';
    } else if (terminal_.utf8) {
      glyph.text = character.text;
    } else {
      glyph.pen.lineDrawing = character.lineDrawing;
      glyph.single = character.single;
    }
  }

  // The background in which erasing leaves the cell as it should look
  // (-1: the terminal's own), kNoErasedLook where erasing never does. Its
  // glyph must be a single space, neither reverse nor underlined, which
  // shows nothing but its background. Asked of the tables, without making
  // the glyph.
  int ErasedLook(ScreenCell cell) {
    const AttributeLook& attribute = AttributeOf(cell.attribute);
    if (attribute.hidesText || CharacterOf(cell.character).writesSpace) return attribute.erasedLook;
    return kNoErasedLook;
  }

 private:
  struct AttributeLook {
    Pen pen;
    bool hidesText = false;  // equal colours on a monochrome adapter show nothing
    int8_t erasedLook = kNoErasedLook;  // of a blank: its background where neither reverse nor underlined
  };
  struct CharacterLook {
    std::string_view text;  // UTF-8
    char single = 0;        // otherwise: line-drawing or ASCII
    bool lineDrawing = false;
    bool blank = false;
    bool writesSpace = false;  // its glyph is a single space
  };

  const AttributeLook& AttributeOf(uint8_t attribute) {
    if (!attributeKnown_[attribute]) [[unlikely]] LearnAttribute(attribute);
    return attributes_[attribute];
  }

  const CharacterLook& CharacterOf(uint8_t character) {
    if (!characterKnown_[character]) [[unlikely]] LearnCharacter(character);
    return characters_[character];
  }

  void LearnAttribute(uint8_t attribute) {
    attributes_[attribute] = LookOfAttribute(attribute);
    attributeKnown_[attribute] = true;
  }

  void LearnCharacter(uint8_t character) {
    characters_[character] = LookOfCharacter(character);
    characterKnown_[character] = true;
  }

  AttributeLook LookOfAttribute(uint8_t attribute) const {
    AttributeLook look;
    Pen& pen = look.pen;
    const int foreground = attribute & 0x0F;
    const int background = (attribute >> 4) & 0x07;
    if (terminal_.palette == Palette::kMono) {
      // As a monochrome adapter shows them: a background makes it inverse,
      // the intensity bit bold, blue (1) underlined, equal colours nothing.
      pen.reverse = background != 0;
      pen.bold = (foreground & 8) != 0;
      pen.underline = (foreground & 7) == 1 && background == 0;
      if ((foreground & 7) == background) {
        look.hidesText = true;
        pen.bold = false;
      }
    } else {
      const bool sixteen = terminal_.palette == Palette::kSixteen;
      pen.foreground = static_cast<int8_t>(kAnsiColour[foreground & 7] + (sixteen ? foreground & 8 : 0));
      pen.background = static_cast<int8_t>(kAnsiColour[background]);
      pen.bold = !sixteen && (foreground & 8) != 0;
    }
    pen.blink = (attribute & 0x80) != 0;
    if (!pen.reverse && !pen.underline) look.erasedLook = pen.background;
    return look;
  }

  CharacterLook LookOfCharacter(uint8_t character) const {
    CharacterLook look;
    look.blank = machine::Cp437ToUnicode(character) == U' ';
    look.writesSpace = look.blank;
    if (terminal_.utf8) {
      look.text = machine::Cp437ToUtf8(character);
      return look;
    }
    // Lines in the terminal's own set where it has them, ASCII otherwise.
    const char letter = machine::Cp437ToAcs(character);
    const char drawn = letter != 0 && !terminal_.description.lineDrawingOn.empty()
                           ? LineDrawingCharacter(terminal_.description.lineDrawingPairs, letter)
                           : 0;
    look.lineDrawing = drawn != 0;
    look.single = drawn != 0 ? drawn : machine::Cp437ToAscii(character);
    look.writesSpace = look.blank || look.single == ' ';
    return look;
  }

  const TerminalCapabilities& terminal_;
  std::array<AttributeLook, 256> attributes_;
  std::array<CharacterLook, 256> characters_;
  std::array<bool, 256> attributeKnown_{};
  std::array<bool, 256> characterKnown_{};
};

size_t GlyphSize(const Glyph& glyph) { return glyph.text.empty() ? 1 : glyph.text.size(); }

// A cursor movement sequence, never one a terminal could take for text
// (some describe moving right as writing a space).
bool IsEscape(std::string_view sequence) { return !sequence.empty() && sequence[0] == '\x1b'; }

// A number as %d prints it.
void AppendDecimal(std::string& out, int value) {
  char digits[16];
  size_t at = sizeof digits;
  const bool negative = value < 0;
  auto magnitude = static_cast<unsigned long long>(negative ? -static_cast<long long>(value) : value);
  do {
    digits[--at] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (negative) digits[--at] = '-';
  out.append(digits + at, sizeof digits - at);
}

// The bytes AppendDecimal writes for `value`.
size_t DecimalSize(int value) {
  size_t size = value < 0 ? 2 : 1;
  auto magnitude = static_cast<unsigned long long>(value < 0 ? -static_cast<long long>(value) : value);
  while (magnitude >= 10) {
    magnitude /= 10;
    ++size;
  }
  return size;
}

// A capability with parameters, looked through once per update. Where it
// prints nothing but text and its parameters as plain decimals (%i, %p1%d,
// %p2%d, padding), as the moves of nearly every terminal do, its length is
// counted and its bytes written without running the parameter language;
// any other runs the language each time.
class Capability {
 public:
  explicit Capability(std::string_view text) : text_(text) { plain_ = TakeApart(); }

  bool Empty() const { return text_.empty(); }

  size_t Size(int first, int second = 0) const {
    if (!plain_) return Expanded(first, second).size();
    size_t size = literalSize_;
    for (size_t at = 0; at < numberCount_; ++at) size += DecimalSize(Parameter(numbers_[at], first, second));
    return size;
  }

  bool StartsWithEscape(int first, int second = 0) const {
    return plain_ ? startsWithEscape_ : IsEscape(Expanded(first, second));
  }

  void AppendTo(std::string& out, int first, int second = 0) const {
    if (!plain_) {
      AppendExpansion(out, text_, first, second);
      return;
    }
    size_t from = 0;
    for (size_t at = 0; at < numberCount_; ++at) {
      out.append(literal_.data() + from, numbers_[at].after - from);
      AppendDecimal(out, Parameter(numbers_[at], first, second));
      from = numbers_[at].after;
    }
    out.append(literal_.data() + from, literalSize_ - from);
  }

 private:
  // A parameter printed after the first `after` bytes of the literal text.
  struct Number {
    size_t after = 0;
    bool second = false;
  };

  int Parameter(const Number& number, int first, int second) const {
    return (number.second ? second : first) + increment_;
  }

  std::string Expanded(int first, int second) const {
    std::string out;
    AppendExpansion(out, text_, first, second);
    return out;
  }

  bool TakeApart() {
    for (size_t at = 0; at < text_.size();) {
      const char c = text_[at++];
      if (c == '$' && at < text_.size() && text_[at] == '<') {
        const size_t end = text_.find('>', at);
        at = end == std::string_view::npos ? text_.size() : end + 1;
      } else if (c != '%') {
        if (!AddLiteral(c)) return false;
      } else if (at == text_.size()) {
        return false;  // a lone % at the end
      } else if (text_[at] == '%') {
        if (!AddLiteral('%')) return false;
        ++at;
      } else if (text_[at] == 'i' && numberCount_ == 0) {
        ++increment_;
        ++at;
      } else if (text_.substr(at, 4) == "p1%d" || text_.substr(at, 4) == "p2%d") {
        if (numberCount_ == numbers_.size()) return false;
        numbers_[numberCount_++] = Number{literalSize_, text_[at + 1] == '2'};
        at += 4;
      } else {
        return false;
      }
    }
    startsWithEscape_ = literalSize_ > 0 && (numberCount_ == 0 || numbers_[0].after > 0) && literal_[0] == '\x1b';
    return true;
  }

  bool AddLiteral(char c) {
    if (literalSize_ == literal_.size()) return false;
    literal_[literalSize_++] = c;
    return true;
  }

  std::string_view text_;
  bool plain_ = false;
  int increment_ = 0;
  std::array<char, 48> literal_{};
  size_t literalSize_ = 0;
  std::array<Number, 4> numbers_{};
  size_t numberCount_ = 0;
  bool startsWithEscape_ = false;
};

// Builds the bytes of one update, knowing where the terminal's cursor is
// and which attributes it draws in as it goes.
class Painter {
 public:
  // penNormal: the terminal is known to draw in normal attributes now, as
  // the last update left it.
  Painter(const TerminalCapabilities& terminal, bool penNormal)
      : terminal_(terminal),
        sequences_(terminal.description),
        cursorAddress_(sequences_.cursorAddress),
        columnAddress_(sequences_.columnAddress),
        cursorRight_(sequences_.cursorRight),
        eraseCharacters_(sequences_.eraseCharacters),
        penKnown_(penNormal) {
    AppendExpansion(cursorRightOne_, sequences_.cursorRightOne, 0, 0);
  }

  std::string& Bytes() { return bytes_; }
  const Pen& CurrentPen() const { return pen_; }
  // The column the cursor is known to be at on `row`, -1 where it is not.
  int CursorColumnOn(int row) const { return cursorKnown_ && row_ == row ? column_ : -1; }

  void Put(int row, int column, const Glyph& glyph) {
    MoveTo(row, column);
    UsePen(glyph.pen);
    if (glyph.text.empty()) {
      bytes_ += glyph.single;
    } else {
      bytes_ += glyph.text;
    }
    // After the last column the terminal may or may not have wrapped yet.
    if (++column_ >= terminal_.columns) cursorKnown_ = false;
  }

  void PutText(int row, int column, std::string_view text) {
    MoveTo(row, column);
    bytes_ += text;
    column_ += static_cast<int>(text.size());
    if (column_ >= terminal_.columns) cursorKnown_ = false;
  }

  void MoveTo(int row, int column) {
    if (cursorKnown_ && row == row_ && column == column_) return;
    AppendMove(BestMove(cursorKnown_, row_, column_, row, column), row, column);
    row_ = row;
    column_ = column;
    cursorKnown_ = true;
  }

  // The bytes the shortest move from where the cursor is to (row, column)
  // takes.
  size_t MoveSize(int row, int column) const { return BestMove(cursorKnown_, row_, column_, row, column).size; }

  // The same from a given place (known false: from anywhere).
  size_t MoveSizeFrom(bool known, int fromRow, int fromColumn, int row, int column) const {
    return BestMove(known, fromRow, fromColumn, row, column).size;
  }

  // Whether cells erased now (scrolled in or erased in place) come out
  // known blanks, and in which background (-1: the terminal's own). Only
  // a terminal that erases in the current background (bce) may be asked
  // for a colour; no terminal is asked to erase in reverse or underlined.
  bool ErasesKnown(int& background) const {
    if (!penKnown_ || pen_.reverse || pen_.underline) return false;
    if (!sequences_.backColourErase && pen_.background >= 0) return false;
    background = pen_.background;
    return true;
  }

  // Blanks `count` cells from the cursor on in the current pen; the
  // cursor stays.
  void EraseCharacters(int count) { eraseCharacters_.AppendTo(bytes_, count); }
  size_t EraseSize(int count) const { return eraseCharacters_.Size(count); }

  // Everything back to normal: colours, attributes, the character set.
  // Where sgr0 begins by switching the character set back, that part is
  // left out while the set is known to be the normal one.
  void Reset() {
    const std::string& off = sequences_.attributesOff;
    const std::string& setOff = sequences_.lineDrawingOff;
    const bool switchesSet = !setOff.empty() && off.size() > setOff.size() && off.compare(0, setOff.size(), setOff) == 0;
    if (pen_.lineDrawing && !switchesSet) bytes_ += setOff;
    if (switchesSet && penKnown_ && !pen_.lineDrawing) {
      bytes_.append(off, setOff.size());
    } else {
      bytes_ += off;
    }
    pen_ = Pen{};
    penKnown_ = true;
  }

  void Clear() {
    Reset();
    bytes_ += sequences_.clearScreen;
    cursorKnown_ = false;
  }

  void UsePen(const Pen& pen) {
    if (penKnown_ && pen == pen_) return;
    const bool turnsOff = (pen_.bold && !pen.bold) || (pen_.reverse && !pen.reverse) ||
                          (pen_.underline && !pen.underline) || (pen_.blink && !pen.blink) ||
                          (pen_.foreground >= 0 && pen.foreground < 0) ||
                          (pen_.background >= 0 && pen.background < 0);
    // Attributes only go off all together.
    if (!penKnown_ || turnsOff) Reset();
    penKnown_ = true;
    if (pen.bold && !pen_.bold) AppendAttribute(sequences_.bold);
    if (pen.underline && !pen_.underline) AppendAttribute(sequences_.underline);
    if (pen.reverse && !pen_.reverse) AppendAttribute(sequences_.reverse);
    if (pen.blink && !pen_.blink) AppendAttribute(sequences_.blink);
    if (pen.foreground >= 0 && pen.foreground != pen_.foreground) {
      AppendAttribute(colours_.Sequence(sequences_.foreground, ColourSequences::kForeground, pen.foreground));
    }
    if (pen.background >= 0 && pen.background != pen_.background) {
      AppendAttribute(colours_.Sequence(sequences_.background, ColourSequences::kBackground, pen.background));
    }
    if (pen.lineDrawing != pen_.lineDrawing) {
      bytes_ += pen.lineDrawing ? sequences_.lineDrawingOn : sequences_.lineDrawingOff;
    }
    pen_ = pen;
  }

  // Moves terminal rows top..bottom by `by` rows (up when positive): the
  // rows that come in are blank. A terminal that erases in the current
  // background gets `blanks` first, the pen most of the incoming blanks are
  // drawn in; where erasing would leave unknown cells, normal attributes
  // first, so they are blanked in the terminal's own colours. Returns the
  // background the rows came in with. The region stays set, for drawing
  // with, where writing the last column never scrolls it (EndScroll sets
  // it back); the cursor is then at the start of the row it scrolled from.
  int ScrollBand(int top, int bottom, int by, const Pen& blanks) {
    if (sequences_.backColourErase) UsePen(blanks);
    int background = -1;
    if (!ErasesKnown(background)) Reset();
    AppendExpansion(bytes_, sequences_.scrollRegion, top, bottom);
    cursorKnown_ = false;
    const int count = by > 0 ? by : -by;
    const int scrollRow = by > 0 ? bottom : top;
    MoveTo(scrollRow, 0);
    const std::string& many = by > 0 ? sequences_.scrollUp : sequences_.scrollDown;
    const std::string& one = by > 0 ? sequences_.scrollUpOne : sequences_.scrollDownOne;
    std::string scroll = ExpandCapability(many, count);
    if (scroll.empty() || (!one.empty() && one.size() * static_cast<size_t>(count) < scroll.size())) {
      scroll.clear();
      for (int i = 0; i < count; ++i) scroll += one;
    }
    bytes_ += scroll;
    regionSet_ = true;
    if (terminal_.description.autoMargins && !terminal_.description.eatsNewline) {
      EndScroll();
    } else {
      cursorKnown_ = true;
      row_ = scrollRow;
      column_ = 0;
    }
    return background;
  }

  // The whole terminal scrolls again; setting the region moves the cursor.
  void EndScroll() {
    if (!regionSet_) return;
    AppendExpansion(bytes_, sequences_.scrollRegion, 0, terminal_.rows - 1);
    regionSet_ = false;
    cursorKnown_ = false;
  }

  // Leaves the attributes normal and the whole terminal scrolling for
  // whatever is sent next.
  void Finish() {
    EndScroll();
    if (penKnown_ && pen_ != Pen{}) Reset();
  }

 private:
  // The ways the cursor can go: an absolute address, home, or on its own
  // row a column address or a step right (one, or a count).
  enum class Move { kAddress, kHome, kColumn, kRightOne, kRight };
  struct MoveChoice {
    Move move;
    size_t size;
  };

  // The shortest move the terminal has from (fromRow, fromColumn) to (row,
  // column); of equal ones the first in the order above.
  MoveChoice BestMove(bool known, int fromRow, int fromColumn, int row, int column) const {
    MoveChoice best{Move::kAddress, cursorAddress_.Size(row, column)};
    if (row == 0 && column == 0 && sequences_.cursorHome.size() < best.size && IsEscape(sequences_.cursorHome)) {
      best = {Move::kHome, sequences_.cursorHome.size()};
    }
    if (!known || row != fromRow) return best;
    if (!columnAddress_.Empty()) {
      const size_t size = columnAddress_.Size(column);
      if (size < best.size && columnAddress_.StartsWithEscape(column)) best = {Move::kColumn, size};
    }
    if (column == fromColumn + 1 && cursorRightOne_.size() < best.size && IsEscape(cursorRightOne_)) {
      best = {Move::kRightOne, cursorRightOne_.size()};
    }
    if (column > fromColumn && !cursorRight_.Empty()) {
      const size_t size = cursorRight_.Size(column - fromColumn);
      if (size < best.size && cursorRight_.StartsWithEscape(column - fromColumn)) best = {Move::kRight, size};
    }
    return best;
  }

  void AppendMove(const MoveChoice& choice, int row, int column) {
    switch (choice.move) {
      case Move::kAddress: cursorAddress_.AppendTo(bytes_, row, column); break;
      case Move::kHome: bytes_ += sequences_.cursorHome; break;
      case Move::kColumn: columnAddress_.AppendTo(bytes_, column); break;
      case Move::kRightOne: bytes_ += cursorRightOne_; break;
      case Move::kRight: cursorRight_.AppendTo(bytes_, column - column_); break;
    }
  }

  // The colour settings (setaf, setab) of the update, each expanded the
  // first time it is used.
  class ColourSequences {
   public:
    enum Kind { kForeground, kBackground };
    const std::string& Sequence(const std::string& capability, Kind kind, int colour) {
      if (colour < 0 || colour >= kColours) {
        other_ = ExpandCapability(capability, colour);
        return other_;
      }
      const size_t at = static_cast<size_t>(kind * kColours + colour);
      if (!known_.test(at)) {
        AppendExpansion(expanded_[at], capability, colour, 0);
        known_.set(at);
      }
      return expanded_[at];
    }

   private:
    static constexpr int kColours = 16;
    std::array<std::string, 2 * kColours> expanded_;
    std::bitset<2 * kColours> known_;
    std::string other_;
  };

  // Attribute settings of the form CSI parameters m, one after another, go
  // out as one with their parameters joined.
  void AppendAttribute(const std::string& sequence) {
    const bool joinable = IsJoinableAttribute(sequence);
    if (joinable && attributeEnd_ == bytes_.size()) {
      bytes_.back() = ';';
      bytes_.append(sequence, 2);
    } else {
      bytes_ += sequence;
    }
    attributeEnd_ = joinable ? bytes_.size() : std::string::npos;
  }

  static bool IsJoinableAttribute(std::string_view sequence) {
    if (sequence.size() < 4 || sequence[0] != '\x1b' || sequence[1] != '[' || sequence.back() != 'm') return false;
    return sequence.substr(2, sequence.size() - 3).find_first_not_of("0123456789;") == std::string_view::npos;
  }

  const TerminalCapabilities& terminal_;
  const TerminalDescription& sequences_;
  const Capability cursorAddress_;
  const Capability columnAddress_;
  const Capability cursorRight_;
  const Capability eraseCharacters_;
  std::string cursorRightOne_;  // expanded: it has no parameters
  ColourSequences colours_;
  std::string bytes_;
  bool cursorKnown_ = false;
  int row_ = 0;
  int column_ = 0;
  bool penKnown_ = false;
  Pen pen_;
  bool regionSet_ = false;
  size_t attributeEnd_ = std::string::npos;  // where the last joinable setting ends
};

// The terminal row (0-based) that shows a row of the page (0-based), or
// -1 for the row a short terminal leaves out.
int TerminalRowOf(int pageRow, int leftOutRow) {
  if (leftOutRow == 0) return pageRow;
  const int leftOut = leftOutRow - 1;
  if (pageRow == leftOut) return -1;
  return pageRow > leftOut ? pageRow - 1 : pageRow;
}

// The cursor where the terminal shows it: hidden on a row left out.
CursorLook CursorOnTerminal(const TerminalScreen& screen) {
  CursorLook look = screen.cursor;
  if (look.visible) look.row = TerminalRowOf(look.row, screen.leftOutRow);
  look.visible = look.visible && look.row >= 0;
  return look;
}

// A terminal that scrolls when its last cell is written (automatic margins
// without the newline glitch) never gets that cell.
bool Drawable(int row, int column, const TerminalCapabilities& terminal) {
  const bool scrolls = terminal.description.autoMargins && !terminal.description.eatsNewline;
  return !(scrolls && row == terminal.rows - 1 && column == terminal.columns - 1);
}

void PlaceCursor(Painter& painter, const CursorLook* shown, const CursorLook& wanted,
                 const TerminalCapabilities& terminal) {
  const TerminalDescription& sequences = terminal.description;
  painter.MoveTo(wanted.row, wanted.column);
  if (shown == nullptr || !shown->visible) painter.Bytes() += sequences.cursorNormal;
  const bool styleKnown = shown != nullptr && shown->visible && shown->block == wanted.block;
  if (!sequences.cursorStyle.empty() && !styleKnown) {
    // Block or underline, where the terminal lets a program choose.
    painter.Bytes() += ExpandCapability(sequences.cursorStyle, wanted.block ? 2 : 4);
  }
}

// A band of terminal rows whose lines the terminal can move instead of
// drawing them again: after the move rows first..last show what they
// should, and `by` rows at the band's far end come in blank.
struct Scroll {
  int first = 0;  // terminal rows whose wanted lines are shown `by` rows lower (by > 0) or higher
  int last = -1;
  int by = 0;
  int Top() const { return by > 0 ? first : first + by; }
  int Bottom() const { return by > 0 ? last + by : last; }
};

// The page rows the terminal shows, top to bottom.
struct PageRows {
  std::array<int, machine::kRows> row{};
  int count = 0;
};

// Fewer moved rows than this are cheaper to draw.
constexpr int kLeastScrolledRows = 3;

bool CanScroll(const TerminalCapabilities& terminal) {
  const TerminalDescription& sequences = terminal.description;
  return !sequences.scrollRegion.empty() && !sequences.cursorAddress.empty() &&
         (!sequences.scrollUp.empty() || !sequences.scrollUpOne.empty()) &&
         (!sequences.scrollDown.empty() || !sequences.scrollDownOne.empty()) && terminal.rows > 0;
}

// Lines are compared as bytes, four cells to a word: a cell is its
// character and attribute bytes, nothing between them.
static_assert(sizeof(ScreenCell) == 2 && machine::kColumns % 4 == 0);

const unsigned char* LineBytes(const TerminalScreen& screen, int row) {
  return reinterpret_cast<const unsigned char*>(screen.cells.data() + row * machine::kColumns);
}

bool SameLine(const TerminalScreen& a, int rowA, const TerminalScreen& b, int rowB) {
  return std::memcmp(LineBytes(a, rowA), LineBytes(b, rowB), machine::kColumns * sizeof(ScreenCell)) == 0;
}

// The cells in which two lines differ: the count itself where it is at
// most `limit`, otherwise some number above it (counting stops there).
int CellsApart(const TerminalScreen& a, int rowA, const TerminalScreen& b, int rowB, int limit) {
  constexpr uint64_t kLowBits = 0x007F007F007F007FULL;
  constexpr uint64_t kCellBits = 0x0080008000800080ULL;
  const unsigned char* bytesA = LineBytes(a, rowA);
  const unsigned char* bytesB = LineBytes(b, rowB);
  int apart = 0;
  for (size_t at = 0; at < machine::kColumns * sizeof(ScreenCell) && apart <= limit; at += sizeof(uint64_t)) {
    uint64_t wordA = 0;
    uint64_t wordB = 0;
    std::memcpy(&wordA, bytesA + at, sizeof wordA);
    std::memcpy(&wordB, bytesB + at, sizeof wordB);
    uint64_t differ = wordA ^ wordB;
    if (differ == 0) continue;
    // Each cell's differing bits folded into its low byte, then bit 7 of
    // each cell set where that byte is not zero, and those bits added up.
    differ = (differ | differ >> 8) & 0x00FF00FF00FF00FFULL;
    const uint64_t cells = ((((differ & kLowBits) + kLowBits) | differ) & kCellBits) >> 7;
    apart += static_cast<int>((cells * 0x0001000100010001ULL) >> 48);
  }
  return apart;
}

// A moved line that differs in no more cells than this is still moved, and
// those cells drawn after the move (a scroll bar's thumb, a counter).
constexpr int kFewCells = 8;

// The longest run of changed rows that the shown picture holds `by` rows
// away, over every shift; none (by 0) when no run is long enough. A row
// counts as held there when it is the same line there, or one that differs
// in a few cells and clearly fewer than the line the row shows now. Rows
// from usableRows on are left where they are.
Scroll FindScroll(const TerminalScreen& shown, const TerminalScreen& wanted, const PageRows& pageRows,
                  int usableRows) {
  const int rows = std::min(pageRows.count, usableRows);
  std::array<int, machine::kRows> cellsChanged{};
  int changedRows = 0;
  for (int row = 0; row < rows; ++row) {
    const auto r = static_cast<size_t>(row);
    const int page = pageRows.row[r];
    if (SameLine(wanted, page, shown, page)) continue;
    cellsChanged[r] = CellsApart(wanted, page, shown, page, machine::kColumns);
    ++changedRows;
  }
  Scroll best;
  if (changedRows < kLeastScrolledRows) return best;
  const auto moved = [&](int row, int from) {
    const auto r = static_cast<size_t>(row);
    // The same line, or at most kFewCells apart and fewer than half the
    // cells changed in place: the count stops as soon as it passes that.
    const int most = std::min(kFewCells, (cellsChanged[r] - 1) / 2);
    return CellsApart(wanted, pageRows.row[r], shown, pageRows.row[static_cast<size_t>(from)], most) <= most;
  };
  // A band is a run of changed rows: only stretches of them long enough
  // for one are searched.
  struct Stretch {
    int first = 0;
    int last = 0;
  };
  std::array<Stretch, machine::kRows> stretches{};
  size_t stretchCount = 0;
  for (int row = 0; row < rows; ++row) {
    if (cellsChanged[static_cast<size_t>(row)] == 0) continue;
    const int first = row;
    while (row + 1 < rows && cellsChanged[static_cast<size_t>(row + 1)] != 0) ++row;
    if (row - first + 1 >= kLeastScrolledRows) stretches[stretchCount++] = Stretch{first, row};
  }
  for (int by = -(rows - 1); by < rows; ++by) {
    if (by == 0) continue;
    for (size_t at = 0; at < stretchCount; ++at) {
      int run = 0;
      const int last = std::min(stretches[at].last, rows - 1 - by);
      for (int row = std::max(stretches[at].first, -by); row <= last; ++row) {
        run = moved(row, row + by) ? run + 1 : 0;
        if (run > best.last - best.first + 1) best = Scroll{row - run + 1, row, by};
      }
    }
  }
  if (best.last - best.first + 1 < kLeastScrolledRows) return Scroll{};
  return best;
}

// What a terminal row shows of a page row: its cells as `shown` holds them,
// or blanks in one background (erased: a row scrolled in, a cleared screen).
constexpr int kNotErased = -2;

// The pen most blanks of the given page rows are drawn in, for a terminal
// that erases in the current background to bring them in with.
Pen MostCommonBlankPen(const TerminalScreen& wanted, const PageRows& rows, int first, int last, GlyphMaker& glyphs) {
  struct Tally {
    Pen pen;
    int count = 0;
  };
  std::array<Tally, 8> tallies{};
  size_t used = 0;
  for (int row = first; row <= last; ++row) {
    const int page = rows.row[static_cast<size_t>(row)];
    for (int column = 0; column < machine::kColumns; ++column) {
      const ScreenCell cell = wanted.cells[static_cast<size_t>(page * machine::kColumns + column)];
      if (glyphs.ErasedLook(cell) == kNoErasedLook) continue;
      const Glyph glyph = glyphs.Of(cell);
      size_t at = 0;
      while (at < used && !(tallies[at].pen == glyph.pen)) ++at;
      if (at == used && used < tallies.size()) tallies[used++].pen = glyph.pen;
      if (at < used) ++tallies[at].count;
    }
  }
  Pen best;
  int most = 0;
  for (size_t at = 0; at < used; ++at) {
    if (tallies[at].count > most) {
      most = tallies[at].count;
      best = tallies[at].pen;
    }
  }
  return best;
}

// Where drawing a row begins: its first cell to draw and that cell's pen.
struct RowStart {
  int pageRow = 0;
  int terminalRow = 0;
  int column = -1;
  Pen pen;
};

// Where drawing the page row `row` of `wanted` begins, over what the
// terminal shows of it (shown, or blanks in the background `erased`); column
// -1 for nowhere. Only the glyph of the cell it begins at is worked out
// where the terminal shows the row's cells.
RowStart FindRowStart(GlyphMaker& glyphs, const TerminalScreen& wanted, const TerminalScreen* shown, int row,
                      int terminalRow, int erased) {
  RowStart start{row, terminalRow, -1, Pen{}};
  const ScreenCell* wantedCells = wanted.cells.data() + row * machine::kColumns;
  if (erased == kNotErased) {
    int column = 0;
    if (shown != nullptr) {
      const ScreenCell* shownCells = shown->cells.data() + row * machine::kColumns;
      column = static_cast<int>(std::mismatch(wantedCells, wantedCells + machine::kColumns, shownCells).first - wantedCells);
    }
    if (column < machine::kColumns) {
      start.column = column;
      start.pen = glyphs.Of(wantedCells[column]).pen;
    }
    return start;
  }
  for (int column = 0; column < machine::kColumns; ++column) {
    if (glyphs.ErasedLook(wantedCells[column]) == erased) continue;
    start.column = column;
    start.pen = glyphs.Of(wantedCells[column]).pen;
    break;
  }
  return start;
}

// Draws terminal rows one at a time, cells a row shows right left alone.
// Where it is cheaper, the cells between two to be drawn are written again
// instead of moving past them, and a run of blanks is erased instead of
// written.
class RowPainter {
 public:
  RowPainter(Painter& painter, GlyphMaker& glyphs, const TerminalCapabilities& terminal)
      : painter_(painter), glyphMaker_(glyphs), terminal_(terminal) {}

  // Takes up terminal row `terminalRow`: works out which cells need
  // drawing from the page row `row` of `wanted` over what the terminal
  // shows of it (shown, or blanks in the background `erased`). Glyphs are
  // made later, for the cells the drawing looks at.
  void Prepare(int terminalRow, const TerminalScreen& wanted, const TerminalScreen* shown, int row, int erased) {
    row_ = terminalRow;
    cells_ = wanted.cells.data() + row * machine::kColumns;
    made_.reset();
    const ScreenCell* shownCells = shown != nullptr ? shown->cells.data() + row * machine::kColumns : nullptr;
    // Erasing is weighed wherever the terminal can erase characters.
    if (erased != kNotErased || !terminal_.description.eraseCharacters.empty()) {
      for (size_t c = 0; c < machine::kColumns; ++c) erasedLooks_[c] = static_cast<int8_t>(glyphMaker_.ErasedLook(cells_[c]));
    }
    for (size_t c = 0; c < machine::kColumns; ++c) {
      if (erased != kNotErased) {
        needs_[c] = erasedLooks_[c] != erased;
      } else {
        needs_[c] = shownCells == nullptr || !(shownCells[c] == cells_[c]);
      }
    }
  }

  void Draw() {
    for (int column = 0; column < machine::kColumns;) {
      if (!needs_[static_cast<size_t>(column)] || !Drawable(row_, column, terminal_)) {
        ++column;
        continue;
      }
      FillGapBefore(column);
      const int erased = EraseFrom(column);
      if (erased > 0) {
        column += erased;
        continue;
      }
      painter_.Put(row_, column, GlyphAt(column));
      ++column;
    }
  }

 private:
  // Writes the cells from the cursor up to `column` again when they take
  // fewer bytes than moving past them and need no change of pen.
  void FillGapBefore(int column) {
    const int from = painter_.CursorColumnOn(row_);
    if (from < 0 || from >= column) return;
    const Pen pen = GlyphAt(from).pen == painter_.CurrentPen() ? painter_.CurrentPen() : GlyphAt(column).pen;
    size_t size = 0;
    for (int gap = from; gap < column; ++gap) {
      const Glyph& glyph = GlyphAt(gap);
      if (!(glyph.pen == pen)) return;
      size += GlyphSize(glyph);
    }
    if (size >= painter_.MoveSize(row_, column)) return;
    for (int gap = from; gap < column; ++gap) painter_.Put(row_, gap, GlyphAt(gap));
  }

  // Erases the run of blanks from `column` on where the terminal can
  // (ech; in a colour only where it erases in the current one) and that is
  // cheaper than writing them; returns the cells erased, 0 for none.
  int EraseFrom(int column) {
    const TerminalDescription& sequences = terminal_.description;
    if (sequences.eraseCharacters.empty()) return 0;
    const int background = erasedLooks_[static_cast<size_t>(column)];
    if (background == kNoErasedLook || (background >= 0 && !sequences.backColourErase)) return 0;
    int end = column;
    while (end < machine::kColumns && erasedLooks_[static_cast<size_t>(end)] == background) ++end;
    while (!needs_[static_cast<size_t>(end - 1)]) --end;
    const int count = end - column;
    int next = end;
    while (next < machine::kColumns && !needs_[static_cast<size_t>(next)]) ++next;
    // The cursor stays where erasing began: the next cell needs a move.
    size_t erasing = painter_.EraseSize(count);
    size_t writing = static_cast<size_t>(count);
    if (next < machine::kColumns) {
      erasing += MoveAlongRowSize(column, next);
      if (next > end) writing += MoveAlongRowSize(end, next);
    }
    if (erasing >= writing) return 0;
    painter_.MoveTo(row_, column);
    painter_.UsePen(GlyphAt(column).pen);
    int erasedTo = 0;
    if (!painter_.ErasesKnown(erasedTo) || erasedTo != background) return 0;
    painter_.EraseCharacters(count);
    return count;
  }

  const Glyph& GlyphAt(int column) {
    const auto c = static_cast<size_t>(column);
    if (!made_.test(c)) {
      glyphMaker_.Make(cells_[column], glyphs_[c]);
      made_.set(c);
    }
    return glyphs_[c];
  }

  // The bytes a move along the row takes, from one column to a later one.
  size_t MoveAlongRowSize(int from, int to) const { return painter_.MoveSizeFrom(true, row_, from, row_, to); }

  Painter& painter_;
  GlyphMaker& glyphMaker_;
  const TerminalCapabilities& terminal_;
  int row_ = 0;
  const ScreenCell* cells_ = nullptr;  // the row's wanted cells
  std::array<bool, machine::kColumns> needs_{};
  std::array<int8_t, machine::kColumns> erasedLooks_{};  // each cell's ErasedLook
  std::array<Glyph, machine::kColumns> glyphs_;  // made where made_ says so
  std::bitset<machine::kColumns> made_;
};

}  // namespace

TerminalScreen ScreenOf(const machine::VideoMemory& video, int leftOutRow) {
  TerminalScreen screen;
  for (int cell = 0; cell < machine::kRows * machine::kColumns; ++cell) {
    screen.cells[cell] = ScreenCell{video.bytes[cell * 2], video.bytes[cell * 2 + 1]};
  }
  screen.cursor = LookOf(video.cursor[0]);
  screen.leftOutRow = leftOutRow;
  return screen;
}

CursorLook LookOf(const machine::TextCursor& cursor) {
  CursorLook look;
  const int start = (cursor.shape >> 8) & 0x1F;
  const int end = cursor.shape & 0x1F;
  const bool disabled = (cursor.shape & 0x2000) != 0 || start > end;
  if (disabled || cursor.row < 1 || cursor.row > machine::kRows || cursor.column < 1 ||
      cursor.column > machine::kColumns) {
    return look;
  }
  look.visible = true;
  look.row = cursor.row - 1;
  look.column = cursor.column - 1;
  look.block = start <= 2;  // a cursor from the top line fills the cell
  return look;
}

std::string RenderScreen(const TerminalScreen* shown, const TerminalScreen& wanted,
                         const TerminalCapabilities& terminal) {
  if (shown != nullptr && shown->leftOutRow != wanted.leftOutRow) shown = nullptr;
  const CursorLook look = CursorOnTerminal(wanted);
  const CursorLook shownLook = shown != nullptr ? CursorOnTerminal(*shown) : CursorLook{};
  // The update before this one left the attributes normal.
  Painter painter(terminal, shown != nullptr);
  GlyphMaker glyphs(terminal);
  // Hidden before the cells are drawn, so it never flickers.
  if (!look.visible && (shown == nullptr || shownLook.visible)) {
    painter.Bytes() += terminal.description.cursorHidden;
  }
  // What each row shows before drawing: a cleared terminal is blank in its
  // own background; rows scrolled in are blank in the one they came in with.
  std::array<int, machine::kRows> erased{};
  erased.fill(shown == nullptr && !terminal.description.clearScreen.empty() ? -1 : kNotErased);
  if (shown == nullptr) {
    painter.Clear();
    // Where lines go out in the terminal's own set, that set is made
    // reachable first: what ran while the picture was away may have
    // changed it.
    if (!terminal.utf8 && !terminal.description.lineDrawingOn.empty()) {
      painter.Bytes() += terminal.description.lineDrawingEnable;
    }
  }
  TerminalScreen moved;
  bool changed = false;
  if (shown != nullptr && CanScroll(terminal)) {
    PageRows pageRows;
    for (int row = 0; row < machine::kRows; ++row) {
      if (TerminalRowOf(row, wanted.leftOutRow) >= 0) pageRows.row[static_cast<size_t>(pageRows.count++)] = row;
    }
    // A terminal that scrolls on its last cell keeps its last row still.
    const int lastCellScrolls = terminal.description.autoMargins && !terminal.description.eatsNewline;
    const int usableRows = std::min(pageRows.count, terminal.rows - lastCellScrolls);
    const Scroll scroll = FindScroll(*shown, wanted, pageRows, usableRows);
    if (scroll.by != 0) {
      const int firstIn = scroll.by > 0 ? scroll.Bottom() - scroll.by + 1 : scroll.Top();
      const int lastIn = scroll.by > 0 ? scroll.Bottom() : scroll.Top() - scroll.by - 1;
      const int background = painter.ScrollBand(scroll.Top(), scroll.Bottom(), scroll.by,
                                                MostCommonBlankPen(wanted, pageRows, firstIn, lastIn, glyphs));
      moved = *shown;
      for (int row = scroll.Top(); row <= scroll.Bottom(); ++row) {
        const int from = row + scroll.by;
        const int page = pageRows.row[static_cast<size_t>(row)];
        if (from >= scroll.Top() && from <= scroll.Bottom()) {
          std::copy_n(shown->cells.begin() + pageRows.row[static_cast<size_t>(from)] * machine::kColumns, machine::kColumns,
                      moved.cells.begin() + page * machine::kColumns);
        } else {
          erased[static_cast<size_t>(page)] = background;
        }
      }
      shown = &moved;
      changed = true;
    }
  }
  // The rows with cells to draw, each with where its drawing begins.
  std::array<RowStart, machine::kRows> pending{};
  size_t pendingCount = 0;
  for (int row = 0; row < machine::kRows; ++row) {
    const int terminalRow = TerminalRowOf(row, wanted.leftOutRow);
    if (terminalRow < 0) continue;
    const RowStart start = FindRowStart(glyphs, wanted, shown, row, terminalRow, erased[static_cast<size_t>(row)]);
    if (start.column >= 0) pending[pendingCount++] = start;
  }
  changed = changed || pendingCount > 0;
  RowPainter rowPainter(painter, glyphs, terminal);
  // Rows go out in the order that changes the pen least: the one the
  // cursor is on, then the next that begins in the pen in use, else the
  // next from the top.
  while (pendingCount > 0) {
    size_t pick = pendingCount;
    for (size_t at = 0; at < pendingCount && pick == pendingCount; ++at) {
      const int cursorColumn = painter.CursorColumnOn(pending[at].terminalRow);
      if (cursorColumn >= 0 && cursorColumn <= pending[at].column) pick = at;
    }
    for (size_t at = 0; at < pendingCount && pick == pendingCount; ++at) {
      if (pending[at].pen == painter.CurrentPen()) pick = at;
    }
    if (pick == pendingCount) pick = 0;
    const RowStart start = pending[pick];
    std::copy(pending.begin() + static_cast<long>(pick) + 1, pending.begin() + static_cast<long>(pendingCount),
              pending.begin() + static_cast<long>(pick));
    --pendingCount;
    rowPainter.Prepare(start.terminalRow, wanted, shown, start.pageRow, erased[static_cast<size_t>(start.pageRow)]);
    rowPainter.Draw();
  }
  painter.Finish();
  if (look.visible && (changed || shown == nullptr || !(shownLook == look))) {
    PlaceCursor(painter, shown != nullptr ? &shownLook : nullptr, look, terminal);
  }
  return std::move(painter.Bytes());
}

std::string RenderNotice(const std::string* lines, size_t count, const TerminalCapabilities& terminal) {
  Painter painter(terminal, false);
  painter.Bytes() += terminal.description.cursorHidden;
  painter.Clear();
  // Light grey on black where there are colours.
  Pen grey;
  if (terminal.palette != Palette::kMono) {
    grey.foreground = static_cast<int8_t>(kAnsiColour[7]);
    grey.background = static_cast<int8_t>(kAnsiColour[0]);
  }
  const int width = std::max(terminal.columns, 1);
  int row = 0;
  for (size_t line = 0; line < count; ++line) {
    const std::string& text = lines[line];
    for (size_t from = 0; from < text.size() && row < std::max(terminal.rows, 1);
         from += static_cast<size_t>(width), ++row) {
      painter.UsePen(grey);
      painter.PutText(row, 0, std::string_view(text).substr(from, static_cast<size_t>(width)));
    }
  }
  painter.Finish();
  return std::move(painter.Bytes());
}

// ------------------------------------------------------------ terminfo


namespace {

// Runs the terminfo parameter language: a stack machine over %-codes. It
// prints into the caller's string, with a stack of its own size, so that
// expanding a sequence allocates nothing.
class CapabilityExpander {
 public:
  CapabilityExpander(std::string_view text, int first, int second, std::string& out) : text_(text), out_(out) {
    parameters_[0] = first;
    parameters_[1] = second;
  }

  void Run() {
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c == '$' && at_ < text_.size() && text_[at_] == '<') {
        SkipPadding();
      } else if (c != '%') {
        out_ += c;
      } else if (at_ < text_.size()) {
        Code(text_[at_++]);
      }
    }
  }

 private:
  void SkipPadding() {
    const size_t end = text_.find('>', at_);
    at_ = end == std::string_view::npos ? text_.size() : end + 1;
  }

  // Real capabilities hold a few values at most; a push beyond the stack's
  // size is dropped.
  void Push(int value) {
    if (depth_ < stack_.size()) stack_[depth_++] = value;
  }

  int Pop() { return depth_ == 0 ? 0 : stack_[--depth_]; }

  void Code(char code) {
    switch (code) {
      case '%': out_ += '%'; break;
      case 'c': out_ += static_cast<char>(Pop()); break;
      case 'p': if (at_ < text_.size()) Push(Parameter(text_[at_++])); break;
      case 'P': if (at_ < text_.size()) Variable(text_[at_++]) = Pop(); break;
      case 'g': if (at_ < text_.size()) Push(Variable(text_[at_++])); break;
      case '\'': Character(); break;
      case '{': Constant(); break;
      case 'l': Pop(); Push(0); break;
      case 'i': ++parameters_[0]; ++parameters_[1]; break;
      case '?': break;
      case 't': if (Pop() == 0) SkipTo(true); break;
      case 'e': SkipTo(false); break;
      case ';': break;
      case '!': Push(!Pop()); break;
      case '~': Push(~Pop()); break;
      case 'd': AppendDecimal(out_, Pop()); break;
      default: Binary(code); break;
    }
  }

  void Binary(char code) {
    if (std::string_view("+-*/m&|^=<>AO").find(code) == std::string_view::npos) {
      Number(code);
      return;
    }
    const int right = Pop();
    const int left = Pop();
    switch (code) {
      case '+': Push(left + right); break;
      case '-': Push(left - right); break;
      case '*': Push(left * right); break;
      case '/': Push(right != 0 ? left / right : 0); break;
      case 'm': Push(right != 0 ? left % right : 0); break;
      case '&': Push(left & right); break;
      case '|': Push(left | right); break;
      case '^': Push(left ^ right); break;
      case '=': Push(left == right); break;
      case '<': Push(left < right); break;
      case '>': Push(left > right); break;
      case 'A': Push(left && right); break;
      case 'O': Push(left || right); break;
    }
  }

  // %3d, %03d, %:-2x, %s and the like: a number printed (a plain %d goes
  // straight out in Code).
  void Number(char code) {
    char format[32] = "%";
    size_t length = 1;
    while (std::string_view("0123456789.:-+# ").find(code) != std::string_view::npos && at_ < text_.size()) {
      if (code != ':' && length + 2 < sizeof format) format[length++] = code;
      code = text_[at_++];
    }
    if (std::string_view("doxXs").find(code) == std::string_view::npos) return;
    format[length++] = code == 's' ? 'd' : code;
    format[length] = '\0';
    char printed[32];
    const int size = std::snprintf(printed, sizeof printed, format, Pop());
    if (size > 0) out_.append(printed, std::min(static_cast<size_t>(size), sizeof printed - 1));
  }

  void Character() {
    if (at_ < text_.size()) Push(static_cast<unsigned char>(text_[at_++]));
    if (at_ < text_.size() && text_[at_] == '\'') ++at_;
  }

  void Constant() {
    int value = 0;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') value = value * 10 + (text_[at_++] - '0');
    if (at_ < text_.size() && text_[at_] == '}') ++at_;
    Push(value);
  }

  // Skips to the else part (or the end) of the condition being run; an
  // else part reached from the then part skips to the end.
  void SkipTo(bool elsePart) {
    int depth = 0;
    while (at_ + 1 < text_.size()) {
      if (text_[at_] != '%') {
        ++at_;
        continue;
      }
      const char code = text_[at_ + 1];
      at_ += 2;
      if (code == '?') {
        ++depth;
      } else if (code == ';') {
        if (depth-- == 0) return;
      } else if (code == 'e' && depth == 0 && elsePart) {
        return;
      }
    }
    at_ = text_.size();
  }

  int Parameter(char digit) {
    const int index = digit - '1';
    return index >= 0 && index < 9 ? parameters_[index] : 0;
  }

  int& Variable(char name) {
    if (name >= 'a' && name <= 'z') return variables_[name - 'a'];
    if (name >= 'A' && name <= 'Z') return variables_[26 + name - 'A'];
    ignored_ = 0;
    return ignored_;
  }

  std::string_view text_;
  size_t at_ = 0;
  std::string& out_;
  std::array<int, 32> stack_;
  size_t depth_ = 0;
  int parameters_[9] = {};
  int variables_[52] = {};
  int ignored_ = 0;  // a variable without a valid name
};

void AppendExpansion(std::string& out, std::string_view capability, int first, int second) {
  CapabilityExpander(capability, first, second, out).Run();
}

}  // namespace

std::string ExpandCapability(std::string_view capability, int first, int second) {
  std::string out;
  AppendExpansion(out, capability, first, second);
  return out;
}

}  // namespace quirval::host
