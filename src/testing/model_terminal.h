// A small terminal for tests: it runs the sequences the screen renderer
// sends to an xterm-like terminal or a vt100 (cup, home, clear and erasing
// below the cursor, sgr with joined parameters, the line-drawing set as G0
// or as G1 shifted in and out, csr, ind/indn, ri/rin, hpa, cuf, ech, el,
// the cursor's visibility and style; NUL pad characters) on a grid of
// cells, so a test can say what a person would see after them. Any other
// byte sequence is a failure the test reports, never guessed at: text such
// as a "$<2>" delay sent as it stands shows as the characters it is.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quirval::testing_support {

struct ModelCell {
  std::string glyph = " ";  // UTF-8, or the letter sent in the line-drawing set
  int foreground = -1;      // -1: the terminal's own colour
  int background = -1;
  bool bold = false;
  bool underline = false;
  bool reverse = false;
  bool blink = false;
  bool lineDrawing = false;
};

class ModelTerminal {
 public:
  // am is on always; eatsNewline (xenl) keeps the cursor on a written last
  // column until the next character; backColourErase (bce) blanks erased
  // cells in the current background instead of the terminal's own.
  ModelTerminal(int rows, int columns, bool eatsNewline, bool backColourErase);

  // Runs the bytes; false once a sequence is not understood (see Error).
  bool Run(std::string_view bytes);
  const std::string& Error() const { return error_; }

  // What a person sees in a cell: a glyph with its colours (reverse
  // applied) and marks, or for a blank only its background and underline.
  std::string Look(int row, int column) const;

  // True when the drawing attributes, the character set and the scrolling
  // region are all back to normal.
  bool SettledNormal() const;
  bool CursorVisible() const { return cursorVisible_; }
  int CursorRow() const { return row_; }
  int CursorColumn() const { return column_; }

 private:
  void Escape(std::string_view bytes, size_t& at);
  void ControlSequence(std::string_view bytes, size_t& at);
  void ControlFunction(char private_mark, const std::vector<int>& parameters, std::string_view intermediate,
                       char final);
  void SelectGraphicRendition(const std::vector<int>& parameters);
  void Print(std::string glyph);
  void LineFeed();
  void ReverseLineFeed();
  void ScrollUp(int count);
  void ScrollDown(int count);
  void Erase(int row, int from, int to);
  bool LineDrawingInUse() const { return shiftedOut_ ? lineDrawingG1_ : lineDrawingG0_; }
  ModelCell Blank() const;
  ModelCell& At(int row, int column) { return cells_[static_cast<size_t>(row * columns_ + column)]; }
  void Fail(std::string what);

  int rows_;
  int columns_;
  bool eatsNewline_;
  bool backColourErase_;
  std::vector<ModelCell> cells_;
  ModelCell pen_;  // the attributes characters are drawn in
  // G0 and G1 as the line-drawing set or not (both ASCII at first, as on a
  // vt100), and whether G1 is shifted in.
  bool lineDrawingG0_ = false;
  bool lineDrawingG1_ = false;
  bool shiftedOut_ = false;
  int row_ = 0;
  int column_ = 0;
  bool pendingWrap_ = false;
  int top_ = 0;
  int bottom_;
  bool cursorVisible_ = true;
  std::string error_;
};

}  // namespace quirval::testing_support
