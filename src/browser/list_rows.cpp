#include "browser/list_rows.h"

#include <string>

#include "catalogue/records.h"
#include "terminal/screen.h"

namespace quirval {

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

int PrintNumberPicture(uint16_t page, int row, int column, uint16_t attribute, char fill,
                       std::string_view digits, std::string_view picture) {
  if (digits.empty() || digits.size() > kMaxPictureText) return 1;
  if (picture.empty() || picture.size() > kMaxPictureText) return 2;
  ScreenPrint(platform::Pc(), FormatPicture(digits, picture, fill), page, row, column, attribute);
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
  const std::string& record = state.record;
  const bool tagged = FieldText(record, FileRecord::tagMark) == "T";
  const uint8_t attr = tagged ? state.Colours().TaggedAttr : state.Colours().NormalAttr;
  ScreenPrint(platform::Pc(), FieldText(record, FileRecord::name), 0, r, 2, attr);
  const std::string digits = FieldTrimmed(record, FileRecord::size);
  if (digits.size() > kGroupedDigits) {
    ScreenPrint(platform::Pc(), UngroupedSize(digits), 0, r, kSizeColumn, attr);
  } else {
    const int status = PrintNumberPicture(0, r, kSizeColumn, attr, ' ', digits, kSizePicture);
    if (status != 0) FatalReport("Displaying numbers", status);
  }
  ScreenPrint(platform::Pc(), FieldText(record, state.timeView ? FileRecord::time : FileRecord::date), 0, r, 31, attr);
  ScreenPrint(platform::Pc(), FieldText(record, FileRecord::attrs), 0, r, 40, attr);
  const std::string_view info = state.pathView ? std::string_view(record).substr(96, 30)
                                               : std::string_view(record).substr(65, 30);
  ScreenPrint(platform::Pc(), info, 0, r, 45, attr);
  ScreenPrint(platform::Pc(), std::string(1, tagged ? kTagTriangle : ' '), 0, r, 15, attr);
  ScreenPaint(platform::Pc(), 0, r, 2, attr, 78);
}

void WriteCurrentNumber(const BrowserState& state) {
  ScreenPrintKeep(platform::Pc(), TotalsNumber(state.current, 6), 0, 3, 38);
}

void WriteBytesTagged(const BrowserState& state) {
  const std::string text = state.oversizeTagged > 0 ? OverflowMark(kBytesTaggedWidth)
                                                    : TotalsNumber(state.bytesTagged, kBytesTaggedWidth);
  ScreenPrintKeep(platform::Pc(), text, 0, 4, 42);
}

void WriteTaggedCount(const BrowserState& state) {
  ScreenPrintKeep(platform::Pc(), TotalsNumber(state.taggedCount, 4), 0, 3, 52);
}

void DrawHeadsAndTotals(const BrowserState& state) {
  const Settings& settings = state.settings;
  if (state.pathView) ScreenPrintKeep(platform::Pc(), "    Dos Path     ", 0, 7, 51);
  if (state.timeView) ScreenPrintKeep(platform::Pc(), "Time", 0, 7, 33);
  for (int row = 3; row <= 5; ++row) ScreenPrintKeep(platform::Pc(), std::string(78, ' '), 0, row, 2);
  ScreenPrintKeep(platform::Pc(), "Total Files Found =", 0, 3, 2);
  ScreenPrintKeep(platform::Pc(), TotalsNumber(settings.FileCount, 10), 0, 3, 22);
  ScreenPrintKeep(platform::Pc(), "File= ", 0, 3, 32);
  ScreenPrintKeep(platform::Pc(), "Tagged= ", 0, 3, 45);
  ScreenPrintKeep(platform::Pc(), "Bytes on Vol=", 0, 4, 2);
  ScreenPrintKeep(platform::Pc(), TotalsNumber(settings.BytesFree, 10), 0, 4, 16);
  ScreenPrintKeep(platform::Pc(), "Bytes Tagged=", 0, 4, 28);
  const std::string& directory = settings.CurrentDirectory;
  std::string tail = directory.size() > 75 ? directory.substr(directory.size() - 75) : directory;
  tail.resize(75, ' ');
  ScreenPrintKeep(platform::Pc(), tail, 0, 5, 2);
  if (settings.DirRecordCount > 0) {
    ScreenPrintKeep(platform::Pc(), "Sub-Directories" + MessageNumber(settings.DirRecordCount - 1), 0, 4, 60);
  }
  ScreenPrintKeep(platform::Pc(), settings.NoRecursion == 1 ? "Recurse Off" : "Recurse On ", 0, 3, 59);
  ScreenPrintKeep(platform::Pc(), settings.BrandedOnly == 1 ? "Only On " : "Only Off", 0, 3, 72);
}

}  // namespace quirval
