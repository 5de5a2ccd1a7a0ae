#include "dialogs/directory_tree.h"

#include <algorithm>

#include "catalogue/record_codec.h"
#include "catalogue/record_store.h"
#include "catalogue/records.h"
#include "machine/machine.h"
#include "console/console_output.h"
#include "console/keyboard.h"
#include "console/screen.h"

namespace quirval::dialogs {

using catalogue::DirArray;
using catalogue::DirRowEditor;
using catalogue::DirRowView;
using catalogue::GetWholeRecord;
using catalogue::RecordStore;
using catalogue::StripTrailingSpaces;
using catalogue::TreeLabelPlace;
using console::ConsoleLocate;
using console::ConsoleWriteLine;
using console::GetKeyAt;
using console::MessageNumber;
using console::MouseButtons;
using console::MouseHide;
using console::MousePosition;
using console::MouseShow;
using console::ScreenPaint;
using console::ScreenPrint;
using console::ScreenPrintKeep;
using console::ScreenRead;
using console::WaitKeyOrMouse;
using console::WarningBeep;
using console::kConsoleAttr;
using console::kHiddenCursor;

std::string PathTail(std::string_view text, int n) {
  if (n <= 0) return {};
  int seen = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') continue;
    if (++seen == n) return std::string(text.substr(i + 1));
  }
  return {};
}

std::string TreeFullText(int64_t leftOut, bool atLeast) {
  if (leftOut <= 0) return "";
  std::string text = "Tree FULL!" + MessageNumber(leftOut);
  if (atLeast) text += " or more";
  text += leftOut == 1 && !atLeast ? " directory" : " directories";
  return text + " not shown.";
}

namespace {

constexpr uint16_t kPage = 0;

// Line characters of code page 437.
constexpr char kHorizontal = '\xC4';
constexpr char kRightArrow = '\x10';
constexpr char kVertical = '\xB3';
constexpr char kTee = '\xC3';
constexpr char kCorner = '\xC0';
constexpr char kUpperCorner = '\xBF';
constexpr char kUpArrow = '\x18';
constexpr char kDownArrow = '\x19';
constexpr char kLeftArrow = '\x11';

constexpr int kLevelsShown = 6;
constexpr int kLevelWidth = 13;
constexpr int kPathRow = 2;
constexpr int kPenStartRow = 3;
constexpr int kFirstLineRow = 4;   // the first tree line, and the row of the up arrows
constexpr int kLastLineRow = 23;
constexpr int kArrowRow = 24;
constexpr int kRootRows = 4;       // "Root" down column 1, rows 3-6
constexpr int kRunEndColumn = 78;  // the run to a level right of the window
constexpr int kVolumeColumn = 70;
constexpr int kVolumeWidth = 11;
// A DOS name is at most 12 characters: a label never reaches the next
// level's connector column.
constexpr int kMaxLabelLength = 12;
// Lines a chosen top may lie above the cursor (20 lines fit on the screen).
constexpr int kTopSlack = 18;
constexpr std::string_view kRootWord = "Root";

constexpr uint8_t kEsc = 27;
constexpr uint8_t kEnter = 13;
constexpr uint8_t kScanHome = 0x47;
constexpr uint8_t kScanUp = 0x48;
constexpr uint8_t kScanLeft = 0x4B;
constexpr uint8_t kScanRight = 0x4D;
constexpr uint8_t kScanEnd = 0x4F;
constexpr uint8_t kScanDown = 0x50;

int LabelColumn(int level) { return kLevelWidth * level - 10; }
int ConnectorColumn(int level) { return kLevelWidth * level - 11; }

// The window offset that shows a record of this depth: a multiple of 6
// with offset + 1 <= depth <= offset + 6.
int WindowOffsetFor(int depth) { return depth < 1 ? 0 : (depth - 1) / kLevelsShown * kLevelsShown; }

// A record the tree could not read or store: the message on a cleared
// screen, a key, and the tree goes on with what it has.
void ReportRecordError(machine::Machine& pc, int status) {
  ScreenPrint(pc, std::string(machine::kColumns * machine::kRows, ' '), kPage, 1, 1,
              kConsoleAttr);
  ConsoleLocate(pc, 1, 1);
  ConsoleWriteLine(pc, "");
  ConsoleWriteLine(pc, "OCLOG 025 Error =" + MessageNumber(status));
  uint16_t shift = 0, scan = 0, character = 0;
  GetKeyAt(pc, kHiddenCursor, kPage, 0, 0, shift, scan, character);
}

// Where a record's label was drawn.
struct LabelPlace {
  bool shown = false;
  int row = 0;
  int column = 0;
  int length = 0;
};

LabelPlace PlaceOf(const std::string& record) {
  const std::optional<TreeLabelPlace> label = DirRowView(record).Label();
  if (!label) return {};
  return LabelPlace{true, label->row, label->column, label->length};
}

// The tree line of a record (0 before the tree is laid out).
int LineOf(const std::string& record) { return DirRowView(record).TreeLine().value_or(0); }

enum class Action { kNone, kEscape, kChoose, kUp, kDown, kLeft, kRight, kHome, kEnd };

Action KeyAction(uint16_t character, uint16_t scan) {
  if (character == kEsc) return Action::kEscape;
  if (character == kEnter) return Action::kChoose;
  if (character != 0 && character != 0xE0) return Action::kNone;
  switch (scan) {
    case kScanUp: return Action::kUp;
    case kScanDown: return Action::kDown;
    case kScanLeft: return Action::kLeft;
    case kScanRight: return Action::kRight;
    case kScanHome: return Action::kHome;
    case kScanEnd: return Action::kEnd;
    default: return Action::kNone;
  }
}

class TreeView {
 public:
  TreeView(machine::Machine& pc, RecordStore& records, const std::string& currentDirectory,
           const TreeFigures& figures, uint16_t mousePresent, uint8_t normalAttr, uint8_t highlightAttr,
           uint8_t pathAttr, int count)
      : pc_(pc),
        records_(records),
        currentDirectory_(currentDirectory),
        figures_(figures),
        mouse_(mousePresent),
        normal_(normalAttr),
        highlight_(highlightAttr),
        pathAttr_(pathAttr),
        count_(count) {}

  std::string Run();

 private:
  // Records.
  std::string Load(int element);
  void Store(int element, const std::string& record);
  int DepthOf(int element) { return DirRowView(Load(element)).Depth(); }
  bool InWindow(int depth) const { return depth > offset_ && depth <= offset_ + kLevelsShown; }
  // The record's label place when it is on the screen drawn last.
  LabelPlace ShownPlace(int element);

  // Screen cells.
  void Put(int row, int column, char c);
  char CharAt(int row, int column);
  void ClearTreeArea();

  // Drawing.
  void Layout();
  void Redraw();
  void Draw();
  void WalkConnector(int column);
  void BottomContinuation(int first, int depth);
  void MarkContinuation(int column);
  void ShowTreeFull();
  void HighlightCursor();
  bool CursorShown();
  void PaintHighlight(uint8_t attribute);
  void MoveHighlight(int element);
  int ChooseTop(bool forUp);

  // Input and actions.
  void ShowPath();
  Action NextAction();
  Action MouseAction(bool rightPress);
  void SelectAt(int row, int column);
  int SiblingOf(int step);
  void MoveUp();
  void MoveDown();
  void MoveLeft();
  void MoveRight();
  void GoHome();
  void GoEnd();

  machine::Machine& pc_;
  RecordStore& records_;
  const std::string& currentDirectory_;
  const TreeFigures& figures_;
  const uint16_t mouse_;
  const uint8_t normal_, highlight_, pathAttr_;
  const int count_;

  int cursor_ = 1;
  int top_ = 1;
  int offset_ = 0;
  int lastDrawn_ = 0;
  // The highlight as it stands: the root's is column 1 of rows 3-6.
  bool highlightOnRoot_ = false;
  LabelPlace highlightPlace_;
  int penRow_ = kPenStartRow;
  int penColumn_ = 1;
};

std::string TreeView::Load(int element) {
  std::string record;
  int status = 0;
  GetWholeRecord(records_, DirArray, element, record, status);
  if (status != 0) ReportRecordError(pc_, status);
  return record;
}

void TreeView::Store(int element, const std::string& record) {
  int status = 0;
  records_.PutRecord(DirArray, element, StripTrailingSpaces(record), status);
  if (status != 0) ReportRecordError(pc_, status);
}

LabelPlace TreeView::ShownPlace(int element) {
  // Records outside the screen drawn last may still hold the places of an
  // earlier drawing.
  if (element < top_ || element > lastDrawn_) return {};
  return PlaceOf(Load(element));
}

void TreeView::Put(int row, int column, char c) {
  ScreenPrint(pc_, std::string_view(&c, 1), kPage, row, column, normal_);
}

char TreeView::CharAt(int row, int column) {
  std::string cell(1, ' ');
  ScreenRead(pc_, cell, kPage, row, column, 1);
  return cell[0];
}

void TreeView::ClearTreeArea() {
  ScreenPrint(pc_, std::string(machine::kColumns * (machine::kRows - 1), ' '), kPage, 2, 1,
              normal_);
}

// Numbers the tree lines (a record no deeper than the one before starts a
// new line), forgets every label place, and puts the cursor on the
// current directory.
void TreeView::Layout() {
  std::string current = currentDirectory_;
  if (!current.empty() && current.back() == '\\') current.pop_back();
  int line = 2;
  int previousDepth = 0;
  for (int i = 1; i <= count_; ++i) {
    std::string record = Load(i);
    const int depth = DirRowView(record).Depth();
    if (depth <= previousDepth) ++line;
    DirRowEditor editor(record);
    editor.SetLabel(std::nullopt);
    editor.SetTreeLine(line);
    Store(i, record);
    previousDepth = depth;
    if (DirRowView(record).Path() == current) {
      cursor_ = top_ = i;
      offset_ = WindowOffsetFor(depth);
    }
  }
}

void TreeView::Redraw() {
  ClearTreeArea();
  Draw();
  if (CursorShown()) return;
  // The cursor did not make it onto the screen (the lines above it filled
  // it, or the window does not hold its level): start from a nearer top.
  const int depth = DepthOf(cursor_);
  if (!InWindow(depth)) offset_ = WindowOffsetFor(depth);
  top_ = ChooseTop(false);
  ClearTreeArea();
  Draw();
  if (CursorShown()) return;
  top_ = cursor_;
  ClearTreeArea();
  Draw();
}

void TreeView::Draw() {
  penRow_ = kPenStartRow;
  penColumn_ = 1;
  lastDrawn_ = top_ - 1;
  int previousDepth = 0;
  if (top_ == 1) {
    for (int k = 0; k < kRootRows; ++k) Put(kPenStartRow + k, 1, kRootWord[k]);
  }
  for (int i = top_; i <= count_; ++i) {
    std::string record = Load(i);
    const int depth = DirRowView(record).Depth();
    const int level = depth - offset_;
    if (!InWindow(depth)) {
      if (level > kLevelsShown) {
        // Subdirectories go on to the right of the window.
        for (int column = penColumn_; column <= kRunEndColumn; ++column) Put(penRow_, column, kHorizontal);
        Put(penRow_, kRunEndColumn + 1, kRightArrow);
      }
      DirRowEditor(record).SetLabel(std::nullopt);
      Store(i, record);
      if (depth == 1) break;
      continue;
    }
    if (penRow_ >= kLastLineRow && depth <= previousDepth) {
      BottomContinuation(i, depth);
      break;
    }
    if (depth > previousDepth) {
      // A first subdirectory continues the pen's line.
      if (penColumn_ > 3) {
        for (int column = penColumn_; column <= LabelColumn(level) - 2; ++column) {
          Put(penRow_, column, kHorizontal);
        }
        Put(penRow_, ConnectorColumn(level), kRightArrow);
      } else {
        if (top_ != 1 && i == top_) Put(penRow_ + 1, ConnectorColumn(level), kUpArrow);
        ++penRow_;
      }
      penColumn_ = LabelColumn(level);
    } else {
      ++penRow_;
      penColumn_ = LabelColumn(level);
      WalkConnector(ConnectorColumn(level));
      if (previousDepth != 0) Put(penRow_, ConnectorColumn(level), kCorner);
    }
    const std::string label =
        PathTail(DirRowView(record).Path(), depth).substr(0, kMaxLabelLength);
    ScreenPrintKeep(pc_, label, kPage, penRow_, penColumn_);
    const int length = static_cast<int>(label.size());
    DirRowEditor(record).SetLabel(TreeLabelPlace{penRow_, penColumn_, length});
    Store(i, record);
    previousDepth = depth;
    lastDrawn_ = i;
    penColumn_ += length;
  }
  if (offset_ > 0) {
    Put(kFirstLineRow, 1, kLeftArrow);
    Put(kFirstLineRow, 2, kHorizontal);
  }
  ShowTreeFull();
  HighlightCursor();
}

// A tree that could not hold every directory says how many it leaves out,
// at the right of row 3: the row that holds nothing but the R of Root (row
// 24 carries the arrows, and row 25 is the one an 80 x 24 terminal leaves
// out when every other row holds something).
void TreeView::ShowTreeFull() {
  const std::string text = TreeFullText(figures_.leftOut, figures_.leftOutAtLeast);
  if (text.empty()) return;
  const int column = std::max(machine::kColumns + 1 - static_cast<int>(text.size()), 3);
  ScreenPrint(pc_, text, kPage, kPenStartRow, column, highlight_);
}

// Joins a new line to the line of its previous sibling by walking the
// connector column upward: the screen drawn so far says where to stop.
void TreeView::WalkConnector(int column) {
  for (int row = penRow_ - 1; row >= kFirstLineRow; --row) {
    const char c = CharAt(row, column);
    if (c == kRightArrow || c == kTee || c == kUpArrow) return;
    if (c == kCorner) {
      Put(row, column, kTee);
      continue;
    }
    if (row == kFirstLineRow) {
      // The first line: the root's corner, or the sign that the level
      // goes on above the screen.
      Put(row, column, column == 2 && top_ == 1 ? kUpperCorner : kUpArrow);
      return;
    }
    if (c != ' ') return;
    Put(row, column, kVertical);
  }
}

// The screen is full at record first: every level that still has
// directories below the screen gets a line down to row 23 and an arrow.
void TreeView::BottomContinuation(int first, int depth) {
  int limit = depth + 1;
  for (int k = first; k <= count_; ++k) {
    const int kDepth = DepthOf(k);
    if (kDepth < limit) {
      limit = kDepth;
      const int level = kDepth - offset_;
      // Levels left of the window have no column on the screen, and
      // neither have any shallower ones found later.
      if (level < 1) return;
      MarkContinuation(ConnectorColumn(level));
    }
    if (kDepth == 1) return;
  }
}

void TreeView::MarkContinuation(int column) {
  for (int row = kLastLineRow; row >= kPenStartRow; --row) {
    if (CharAt(row, column + 1) == ' ') {
      Put(row, column, kVertical);
      continue;
    }
    const char here = CharAt(row, column);
    if (here != kRightArrow && here != kUpArrow) Put(row, column, kTee);
    break;
  }
  Put(kArrowRow, column, kDownArrow);
}

bool TreeView::CursorShown() {
  if (cursor_ == 1) return top_ == 1;
  return ShownPlace(cursor_).shown;
}

void TreeView::PaintHighlight(uint8_t attribute) {
  if (highlightOnRoot_) {
    for (int k = 0; k < kRootRows; ++k) ScreenPaint(pc_, kPage, kPenStartRow + k, 1, attribute, 1);
    return;
  }
  if (highlightPlace_.shown) {
    ScreenPaint(pc_, kPage, highlightPlace_.row, highlightPlace_.column, attribute,
                highlightPlace_.length);
  }
}

void TreeView::HighlightCursor() {
  highlightOnRoot_ = cursor_ == 1;
  if (highlightOnRoot_) {
    highlightPlace_ = LabelPlace{true, kPenStartRow, 1, 1};
  } else {
    highlightPlace_ = ShownPlace(cursor_);
  }
  PaintHighlight(highlight_);
}

void TreeView::MoveHighlight(int element) {
  PaintHighlight(normal_);
  cursor_ = element;
  HighlightCursor();
}

// A top from which the cursor's line is drawn: back from the cursor as far
// as the lines above it still leave it on the screen. Records right of the
// window share the pen's row, so their lines do not count.
int TreeView::ChooseTop(bool forUp) {
  int top = cursor_;
  const std::string cursorRecord = Load(cursor_);
  const int cursorDepth = DirRowView(cursorRecord).Depth();
  const int lineCur = LineOf(cursorRecord);
  int acc = 0;
  int prevLine = lineCur;
  if (!forUp && cursor_ > 1) prevLine = LineOf(Load(cursor_ - 1));
  bool stopped = false;
  for (int k = cursor_ - 1; k >= 1; --k) {
    const std::string record = Load(k);
    const int depth = DirRowView(record).Depth();
    const int line = LineOf(record);
    if (!InWindow(depth)) {
      acc += prevLine - line;
    } else if (lineCur - line <= acc + kTopSlack) {
      top = k;
    } else {
      stopped = true;
      break;
    }
    if (forUp && depth < cursorDepth) {
      stopped = true;
      break;
    }
    prevLine = line;
  }
  if (stopped) {
    // Start the screen line with the first directory drawn on it; the
    // levels left of the window are not drawn.
    while (top > 1) {
      const int before = DepthOf(top - 1);
      if (before >= DepthOf(top) || !InWindow(before)) break;
      --top;
    }
  }
  return top;
}

void TreeView::ShowPath() {
  const std::string path(DirRowView(Load(cursor_)).Path());
  ScreenPrint(pc_, std::string(machine::kColumns, ' '), kPage, kPathRow, 1, 0);
  const size_t keep = std::min<size_t>(path.size(), machine::kColumns);
  ScreenPrint(pc_, std::string_view(path).substr(path.size() - keep), kPage, kPathRow, 1,
              pathAttr_);
}

Action TreeView::NextAction() {
  uint16_t character = 0, scan = 0, left = 0, right = 0;
  if (mouse_ == 0) {
    WaitKeyOrMouse(pc_, 0, character, scan, left, right);
    return KeyAction(character, scan);
  }
  MouseShow(pc_);
  int leftDown = 0, rightDown = 0;
  MouseButtons(pc_, leftDown, rightDown);
  if (leftDown != 0) {
    // Holding the button repeats its action, a tick apart.
    pc_.WaitTicks(1);
    left = 1;
  } else {
    WaitKeyOrMouse(pc_, mouse_, character, scan, left, right);
  }
  MouseHide(pc_);
  if (character != 0 || scan != 0) return KeyAction(character, scan);
  return MouseAction(right != 0);
}

// A press on an arrow acts as that arrow key; on a label it moves the
// highlight there; a right press then chooses.
Action TreeView::MouseAction(bool rightPress) {
  int x = 0, y = 0;
  MousePosition(pc_, x, y);
  const int column = std::clamp(x / 8 + 1, 1, machine::kColumns);
  const int row = std::clamp(y / 8 + 1, 1, machine::kRows);
  switch (CharAt(row, column)) {
    case kUpArrow: return Action::kUp;
    case kDownArrow: return Action::kDown;
    case kRightArrow: return Action::kRight;
    case kLeftArrow: return Action::kLeft;
    default: break;
  }
  SelectAt(row, column);
  return rightPress ? Action::kChoose : Action::kNone;
}

void TreeView::SelectAt(int row, int column) {
  if (column == 1 && row >= kPenStartRow && row < kPenStartRow + kRootRows && top_ == 1) {
    MoveHighlight(1);
    return;
  }
  for (int k = top_; k <= lastDrawn_; ++k) {
    const LabelPlace place = PlaceOf(Load(k));
    if (place.shown && place.row == row && column >= place.column && column < place.column + place.length) {
      MoveHighlight(k);
      return;
    }
  }
}

// The next directory of the cursor's level in direction step (-1 up, +1
// down) before the level ends; 0 when there is none.
int TreeView::SiblingOf(int step) {
  const int depth = DepthOf(cursor_);
  for (int k = cursor_ + step; k >= 1 && k <= count_; k += step) {
    const int kDepth = DepthOf(k);
    if (kDepth < depth) return 0;
    if (kDepth == depth) return k;
  }
  return 0;
}

void TreeView::MoveUp() {
  const int found = SiblingOf(-1);
  if (found == 0) {
    WarningBeep(pc_);
    return;
  }
  const LabelPlace place = ShownPlace(found);
  if (place.shown && place.column == highlightPlace_.column && place.row < highlightPlace_.row) {
    MoveHighlight(found);
    return;
  }
  cursor_ = found;
  top_ = ChooseTop(true);
  Redraw();
}

void TreeView::MoveDown() {
  const int found = SiblingOf(+1);
  if (found == 0) {
    WarningBeep(pc_);
    return;
  }
  const LabelPlace place = ShownPlace(found);
  if (place.shown && place.column == highlightPlace_.column && place.row > highlightPlace_.row) {
    MoveHighlight(found);
    return;
  }
  cursor_ = top_ = found;
  Redraw();
}

void TreeView::MoveRight() {
  if (cursor_ == 1) {
    MoveDown();
    return;
  }
  if (cursor_ >= count_) return;
  const int next = cursor_ + 1;
  const LabelPlace place = ShownPlace(next);
  if (place.shown && place.row == highlightPlace_.row && place.column > highlightPlace_.column) {
    MoveHighlight(next);
    return;
  }
  if (DepthOf(next) <= DepthOf(cursor_)) return;
  // The subdirectories lie right of the window: shift it by six levels.
  top_ = cursor_;
  cursor_ = next;
  offset_ += kLevelsShown;
  Redraw();
}

void TreeView::MoveLeft() {
  if (cursor_ == 2) {
    MoveUp();
    return;
  }
  if (cursor_ <= 1) return;
  const int previous = cursor_ - 1;
  const LabelPlace place = ShownPlace(previous);
  if (place.shown && place.row == highlightPlace_.row && place.column < highlightPlace_.column) {
    MoveHighlight(previous);
    return;
  }
  const int previousDepth = DepthOf(previous);
  if (DepthOf(cursor_) <= previousDepth || offset_ == 0) return;
  // The parent lies left of the window: shift it back and start the
  // screen with the line the parent is drawn on.
  cursor_ = previous;
  offset_ = WindowOffsetFor(previousDepth);
  top_ = cursor_;
  while (top_ > 1 && DepthOf(top_) > offset_ + 1) --top_;
  Redraw();
}

void TreeView::GoHome() {
  cursor_ = top_ = 1;
  offset_ = 0;
  Redraw();
}

void TreeView::GoEnd() {
  cursor_ = top_ = count_;
  offset_ = WindowOffsetFor(DepthOf(count_));
  top_ = ChooseTop(false);
  Redraw();
}

std::string TreeView::Run() {
  std::string label = figures_.volumeLabel.substr(0, kVolumeWidth);
  label.resize(kVolumeWidth, ' ');
  ScreenPrintKeep(pc_, label, kPage, 1, kVolumeColumn);
  ClearTreeArea();
  Layout();
  Draw();
  for (;;) {
    ShowPath();
    switch (NextAction()) {
      case Action::kEscape:
        return currentDirectory_;
      case Action::kChoose: {
        std::string path(DirRowView(Load(cursor_)).Path());
        if (path.empty() || path.back() != '\\') path += '\\';
        return path;
      }
      case Action::kUp: MoveUp(); break;
      case Action::kDown: MoveDown(); break;
      case Action::kLeft: MoveLeft(); break;
      case Action::kRight: MoveRight(); break;
      case Action::kHome: GoHome(); break;
      case Action::kEnd: GoEnd(); break;
      case Action::kNone: break;
    }
  }
}

}  // namespace

std::string DirectoryTree(machine::Machine& pc, RecordStore& records, const std::string& currentDirectory,
                          const TreeFigures& figures, uint16_t mousePresent, uint8_t normalAttr,
                          uint8_t highlightAttr, uint8_t pathAttr, int count) {
  if (count < 1) return currentDirectory;
  TreeView view(pc, records, currentDirectory, figures, mousePresent, normalAttr, highlightAttr, pathAttr,
                count);
  return view.Run();
}

}  // namespace quirval::dialogs
