#include "browser/list_rows.h"

#include <string>

#include "catalogue/record_codec.h"
#include "catalogue/records.h"
#include "console/screen.h"

namespace quirval::browser {

using catalogue::FileRowView;
using catalogue::ShownDateText;
using console::MessageNumber;
using console::ScreenPaint;
using console::ScreenPrint;
using console::ScreenPrintKeep;

namespace {

// The size column is columns 15 to 29, but column 15 is the tag mark's: the
// number itself has the 14 columns after it, grouped up to 11 digits, plain
// up to 14, and beyond that the overflow mark.
constexpr std::string_view kSizePicture = "##,###,###,###";
constexpr int kSizeColumn = 16;
constexpr size_t kSizeWidth = kSizePicture.size();
constexpr size_t kGroupedDigits = 11;
// "Bytes Tagged=" has the columns up to the one before "Sub-Directories".
constexpr int kBytesTaggedWidth = 17;
constexpr int kMaxPictureText = 20;
constexpr char kTagTriangle = '\x11';
// Columns 45 to 74: the brand text without its check character, or the
// start of the DOS path.
constexpr size_t kInfoWidth = 30;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The picture filled from the right with the digits, commas only between
// digits, the fill character to the left of the number.
std::string FormatPicture(std::string_view digits, std::string_view picture, char fill) {
  size_t firstDigit = digits.size();
  while (firstDigit > 0 && IsDigit(digits[firstDigit - 1])) --firstDigit;
  std::string_view number = digits.substr(firstDigit);
  if (number.empty()) number = "0";

  std::string field(picture.size(), fill);
  int next = static_cast<int>(number.size()) - 1;
  for (int i = static_cast<int>(picture.size()) - 1; i >= 0 && next >= 0; --i) {
    if (picture[i] == '#') {
      field[i] = number[next--];
    } else {
      field[i] = picture[i];
    }
  }
  if (next >= 0) field[0] = '%';  // more digits than the picture has places
  return field;
}

// The overflow mark alone, in the first place of a field: never the lower
// digits of a number that does not fit, which would read as a smaller one.
std::string OverflowMark(size_t width) {
  std::string field(width, ' ');
  field[0] = '%';
  return field;
}

// A size too wide for the grouped picture: its digits whole where the
// column holds them, else the overflow mark (the record's 15 digits never
// fit, and its largest number stands for any larger size).
std::string UngroupedSize(std::string_view digits) {
  if (digits.size() > kSizeWidth) return OverflowMark(kSizeWidth);
  return std::string(kSizeWidth - digits.size(), ' ') + std::string(digits);
}

}  // namespace

int PrintNumberPicture(machine::Machine& pc, uint16_t page, int row, int column,
                       uint16_t attribute, char fill, std::string_view digits,
                       std::string_view picture) {
  if (digits.empty() || digits.size() > kMaxPictureText) return 1;
  if (picture.empty() || picture.size() > kMaxPictureText) return 2;
  ScreenPrint(pc, FormatPicture(digits, picture, fill), page, row, column, attribute);
  return 0;
}

std::string TotalsNumber(int64_t value, int width) {
  std::string text = std::to_string(value < 0 ? -static_cast<uint64_t>(value) : static_cast<uint64_t>(value));
  if (text.size() > static_cast<size_t>(width)) return OverflowMark(static_cast<size_t>(width));
  text.resize(width, ' ');
  return text;
}

void DrawRow(BrowserState& state, int k, int r) {
  FetchRecord(state, k);
  const FileRowView row(state.record);
  const bool tagged = row.Tagged();
  const uint8_t attr = tagged ? state.Colours().TaggedAttr : state.Colours().NormalAttr;
  ScreenPrint(state.pc, row.PaddedName(), 0, r, 2, attr);
  const std::string_view digits = row.SizeDigits();
  if (digits.size() > kGroupedDigits) {
    ScreenPrint(state.pc, UngroupedSize(digits), 0, r, kSizeColumn, attr);
  } else {
    const int status =
        PrintNumberPicture(state.pc, 0, r, kSizeColumn, attr, ' ', digits, kSizePicture);
    if (status != 0) FatalReport(state.pc, "Displaying numbers", status);
  }
  if (state.timeView) {
    ScreenPrint(state.pc, row.TimeText(), 0, r, 31, attr);
  } else {
    ScreenPrint(state.pc, ShownDateText(row.DateText()), 0, r, 31, attr);
  }
  ScreenPrint(state.pc, row.AttributeLetters(), 0, r, 40, attr);
  const std::string_view info = state.pathView ? row.PaddedDirPath() : row.BrandText();
  ScreenPrint(state.pc, info.substr(0, kInfoWidth), 0, r, 45, attr);
  ScreenPrint(state.pc, std::string(1, tagged ? kTagTriangle : ' '), 0, r, 15, attr);
  ScreenPaint(state.pc, 0, r, 2, attr, 78);
}

void WriteCurrentNumber(const BrowserState& state) {
  ScreenPrintKeep(state.pc, TotalsNumber(state.current, 6), 0, 3, 38);
}

void WriteBytesTagged(const BrowserState& state) {
  const std::string text = state.oversizeTagged > 0 ? OverflowMark(kBytesTaggedWidth)
                                                    : TotalsNumber(state.bytesTagged, kBytesTaggedWidth);
  ScreenPrintKeep(state.pc, text, 0, 4, 42);
}

void WriteTaggedCount(const BrowserState& state) {
  ScreenPrintKeep(state.pc, TotalsNumber(state.taggedCount, 4), 0, 3, 52);
}

void DrawHeadsAndTotals(const BrowserState& state) {
  const BrowserSession& session = state.session;
  if (state.pathView) ScreenPrintKeep(state.pc, "    Dos Path     ", 0, 7, 51);
  if (state.timeView) ScreenPrintKeep(state.pc, "Time", 0, 7, 33);
  for (int row = 3; row <= 5; ++row) ScreenPrintKeep(state.pc, std::string(78, ' '), 0, row, 2);
  ScreenPrintKeep(state.pc, "Total Files Found =", 0, 3, 2);
  ScreenPrintKeep(state.pc, TotalsNumber(session.fileCount, 10), 0, 3, 22);
  ScreenPrintKeep(state.pc, "File= ", 0, 3, 32);
  ScreenPrintKeep(state.pc, "Tagged= ", 0, 3, 45);
  ScreenPrintKeep(state.pc, "Bytes on Vol=", 0, 4, 2);
  ScreenPrintKeep(state.pc, TotalsNumber(session.drive.bytesFree, 10), 0, 4, 16);
  ScreenPrintKeep(state.pc, "Bytes Tagged=", 0, 4, 28);
  const std::string& directory = session.drive.currentDirectory;
  std::string tail = directory.size() > 75 ? directory.substr(directory.size() - 75) : directory;
  tail.resize(75, ' ');
  ScreenPrintKeep(state.pc, tail, 0, 5, 2);
  if (session.dirRecordCount > 0) {
    ScreenPrintKeep(state.pc, "Sub-Directories" + MessageNumber(session.dirRecordCount - 1), 0, 4,
                    60);
  }
  ScreenPrintKeep(state.pc, session.recurse ? "Recurse On " : "Recurse Off", 0, 3, 59);
  ScreenPrintKeep(state.pc, session.brandedOnly ? "Only On " : "Only Off", 0, 3, 72);
}

}  // namespace quirval::browser
