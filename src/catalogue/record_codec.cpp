/*
 * Converts file and directory rows to and from fixed-column text records, and reads or edits
 * single fields in place. Encoding appends the fields in column order, fitting each to its width,
 * and appends the path whole at the end. Decoding pads a short record, checks the brand letter,
 * tag mark, attribute letters, date and time strictly, and returns no row on any mismatch. The
 * views read fields from whatever the record holds, and the editors overwrite a field without
 * changing the record's length. static_asserts tie the columns to FileRowOrder's sort runs and to
 * the append order.
 */
#include "catalogue/record_codec.h"

#include <algorithm>
#include <charconv>
#include <iterator>

#include "catalogue/records.h"

namespace quirval::catalogue {

namespace {

// A field: 0-based start and width in characters. Width 0 marks the
// field that runs to the end of the record.
struct Column {
  size_t start;
  size_t width;
};

// The file record's columns.
constexpr Column kName{0, 12};
constexpr Column kSize{12, 15};
constexpr Column kDate{27, 8};
constexpr Column kTime{35, 8};
constexpr Column kBrandPosition{43, 15};
constexpr Column kBrandState{58, 1};
constexpr Column kTagMark{59, 1};
constexpr Column kSpare{60, 1};
constexpr Column kAttributes{61, 4};
constexpr Column kBrandText{65, 31};
// The directory path runs from column 96 to the record's end, so a file record is 96 characters
// plus the path.
constexpr Column kDirPath{96, 0};
constexpr size_t kFileFixedLength = 96;

// The directory record's columns.
constexpr Column kLabelRow{0, 2};
constexpr Column kLabelColumn{2, 2};
constexpr Column kLabelLength{4, 3};
constexpr Column kTreeLine{7, 4};
constexpr Column kPath{11, 0};
constexpr size_t kDirFixedLength = 11;
// These placeholders are not digits, so DirRowView's Label and TreeLine read them as absent.
constexpr std::string_view kNoLabel = "XXYYLLL";
constexpr std::string_view kNoTreeLine = "RRRR";

// The date's two-character parts inside its field.
constexpr size_t kMonthOffset = 0, kDayOffset = 3, kYearOffset = 6;

// RecordRun starts are 1-based, hence the + 1: the date's year run starts at 27 + 6 + 1 = 34 and
// is 2 long.
constexpr bool RunIs(RecordRun run, Column column, size_t offset, size_t width) {
  return run.start == static_cast<int>(column.start + offset + 1) && run.length == static_cast<int>(width);
}
static_assert(RunIs(FileRowOrder::kName, kName, 0, kName.width));
static_assert(RunIs(FileRowOrder::kTime, kTime, 0, kTime.width));
static_assert(RunIs(FileRowOrder::kDateYear, kDate, kYearOffset, 2));
static_assert(RunIs(FileRowOrder::kDateMonth, kDate, kMonthOffset, 2));
static_assert(RunIs(FileRowOrder::kDateDay, kDate, kDayOffset, 2));
// The path is ordered by its first 66 characters.
static_assert(RunIs(FileRowOrder::kDirPath, kDirPath, 0, 66));
// Each field starts where the one before it ends: EncodeFileRow appends them.
constexpr bool Follows(Column next, Column previous) { return next.start == previous.start + previous.width; }
static_assert(Follows(kSize, kName) && Follows(kDate, kSize) && Follows(kTime, kDate) &&
              Follows(kBrandPosition, kTime) && Follows(kBrandState, kBrandPosition) &&
              Follows(kTagMark, kBrandState) && Follows(kSpare, kTagMark) && Follows(kAttributes, kSpare) &&
              Follows(kBrandText, kAttributes) && Follows(kDirPath, kBrandText));
static_assert(kFileFixedLength == kDirPath.start);
static_assert(Follows(kLabelColumn, kLabelRow) && Follows(kLabelLength, kLabelColumn) &&
              Follows(kTreeLine, kLabelLength) && Follows(kPath, kTreeLine));
static_assert(kDirFixedLength == kPath.start);
// The label placeholder covers the row, column and length fields (2 + 2 + 3), and the tree-line
// placeholder is exactly the tree line's width.
static_assert(kNoLabel.size() == kTreeLine.start && kNoTreeLine.size() == kTreeLine.width);

constexpr char kTagged = 'T';
// The attributes in the order of their letters.
constexpr uint8_t kAttributeBits[] = {kAttributeReadOnly, kAttributeHidden, kAttributeSystem,
                                      kAttributeArchive};
// What a file that is gone shows over its brand text.
constexpr std::string_view kDeletedNotice = "File has been deleted!        ";

// The characters of a field that the record holds.
std::string_view Text(std::string_view record, Column column) {
  // A field past the record's end is empty, and one the record only partly holds is cut short,
  // since substr clamps to the end.
  if (column.start >= record.size()) return {};
  if (column.width == 0) return record.substr(column.start);
  return record.substr(column.start, column.width);
}

std::string_view WithoutTrailingSpaces(std::string_view text) {
  const size_t end = text.find_last_not_of(' ');
  // A text of only spaces becomes empty.
  return end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1);
}

// The decimal number at the start of a text: its leading digits, 0 when
// there are none.
int64_t LeadingNumber(std::string_view text) {
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    // Stops before value * 10 + 9 could pass INT64_MAX; a leading space or sign ends the number at
    // once, so " 5" gives 0.
    if (value > (INT64_MAX - 9) / 10) break;  // more digits than a size has
    value = value * 10 + (c - '0');
  }
  return value;
}

bool AllDigits(std::string_view text) {
  // An empty field, as a short record yields, is not a number.
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Writes value over a field, cut or padded with spaces to the field's
// width; the record keeps its length.
void Overwrite(std::string& record, Column column, std::string_view value) {
  if (column.start >= record.size()) return;
  const size_t room = record.size() - column.start;
  // A width-0 field takes all the room left and any other is clipped to the record's end, so the
  // length never changes: a 100-character record gives the path field 4 characters.
  const size_t width = column.width == 0 ? room : std::min(room, column.width);
  const size_t copied = std::min(width, value.size());
  std::copy_n(value.begin(), copied, record.begin() + static_cast<ptrdiff_t>(column.start));
  // Whatever the value does not fill is blanked, so a shorter value leaves no old characters
  // behind.
  std::fill_n(record.begin() + static_cast<ptrdiff_t>(column.start + copied), width - copied, ' ');
}

void AppendFitted(std::string& record, std::string_view text, size_t width) {
  // Longer text is cut to the width and shorter text padded with spaces, so each fixed field keeps
  // its column.
  const size_t kept = std::min(text.size(), width);
  record.append(text.substr(0, kept));
  record.append(width - kept, ' ');
}

// The text of a number as its field holds it (15 characters at most: it
// fits in a string's own storage, so making it allocates nothing).
std::string NumberText(uint64_t value, size_t width) { return DecimalField(value, static_cast<int>(width)); }

// The attribute bits of letters: a place that is not "." (or is missing)
// counts as set.
uint8_t AttributesOfLetters(std::string_view letters) {
  uint8_t attributes = 0;
  for (size_t i = 0; i < std::size(kAttributeBits); ++i) {
    // Any character but '.' counts as set, as does a letter the text is too short to hold: "...."
    // gives 0 and an empty text all four bits.
    if (i >= letters.size() || letters[i] != '.') attributes |= kAttributeBits[i];
  }
  return attributes;
}

// The attribute bits of exactly the letters the codec writes; none for any
// other text.
std::optional<uint8_t> StrictAttributes(std::string_view letters) {
  const uint8_t attributes = AttributesOfLetters(letters);
  // Only the text those same bits would be written as passes, so a stray character in a letter's
  // place is refused instead of read as set.
  if (AttributesText(attributes) != letters) return std::nullopt;
  return attributes;
}

std::optional<BrandState> StrictBrandState(std::string_view letter) {
  if (letter.size() != 1) return std::nullopt;
  const BrandState state = BrandStateOfLetter(letter[0]);
  // A letter passes only when its state converts back to that same letter.
  if (LetterOfBrandState(state) != letter[0]) return std::nullopt;
  return state;
}

// A decoded record is read as its buffer holds it: padded with spaces.
std::string_view Padded(std::string_view record, size_t length, std::string& storage) {
  // A record at least length long is used as it is; a shorter one is copied into storage and
  // padded, so the returned view lives only as long as storage.
  if (record.size() >= length) return record;
  storage.assign(record);
  storage.resize(length, ' ');
  return storage;
}

// The last width digits of a number (0 for a negative one), zero-padded.
void AppendZeroPadded(std::string& record, int value, size_t width) {
  char digits[16];
  const auto length =
      static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, std::max(value, 0)).ptr - digits);
  if (length < width) record.append(width - length, '0');
  const size_t kept = std::min(width, length);
  // Keeps the rightmost width digits: 12345 in width 3 gives 345, 7 in width 2 gives 07.
  record.append(digits + length - kept, kept);
}

void AppendLabel(std::string& record, const std::optional<TreeLabelPlace>& place) {
  if (!place) {
    record += kNoLabel;
    return;
  }
  // Row, column and length in 2, 2 and 3 digits: row 5, column 12, length 8 give 0512008.
  AppendZeroPadded(record, place->row, kLabelRow.width);
  AppendZeroPadded(record, place->column, kLabelColumn.width);
  AppendZeroPadded(record, place->length, kLabelLength.width);
}

void AppendTreeLine(std::string& record, const std::optional<int>& line) {
  if (line) {
    AppendZeroPadded(record, *line, kTreeLine.width);
  } else {
    record += kNoTreeLine;
  }
}

}  // namespace

BrandState BrandStateOfLetter(char letter) {
  switch (letter) {
    case 'Y': return BrandState::kReadable;
    case 'P': return BrandState::kLocked;
    case 'D': return BrandState::kDeleted;
    // Any other letter, the space included, reads as no brand.
    default: return BrandState::kNone;
  }
}

// The state's value is its letter, so this is a cast; BrandStateOfLetter goes the other way.
char LetterOfBrandState(BrandState state) { return static_cast<char>(state); }

void EncodeFileRow(const FileRow& row, std::string& record) {
  record.clear();
  // Reserves the final length at once: 96 fixed characters plus the path.
  record.reserve(FileRecordLength(row.dirPath.size()));
  AppendFitted(record, row.name, kName.width);
  AppendDecimalField(record, row.size, static_cast<int>(kSize.width));
  AppendDateText(record, row.date.month, row.date.day, row.date.year);
  AppendTimeText(record, row.time.hour, row.time.minute, row.time.second);
  AppendDecimalField(record, row.brandPosition, static_cast<int>(kBrandPosition.width));
  record += LetterOfBrandState(row.brandState);
  // The tag mark is 'T' or a space, and the spare column is always a space.
  record += row.tagged ? kTagged : ' ';
  record.append(kSpare.width, ' ');
  AppendAttributesText(record, row.attributes);
  AppendFitted(record, row.brandText, kBrandText.width);
  // The path is appended whole, not fitted, as the open-ended last field.
  record += row.dirPath;
}

std::string EncodeFileRow(const FileRow& row) {
  std::string record;
  EncodeFileRow(row, record);
  return record;
}

namespace {

std::string EncodeDirRecord(const std::optional<TreeLabelPlace>& label, const std::optional<int>& treeLine,
                            std::string_view path) {
  std::string record;
  record.reserve(DirRecordLength(path.size()));
  AppendLabel(record, label);
  AppendTreeLine(record, treeLine);
  record += path;
  return record;
}

}  // namespace

std::string EncodeDirRow(const DirRow& row) { return EncodeDirRecord(row.label, row.treeLine, row.path); }

// A new directory has neither label nor tree line, so both placeholders are written.
std::string EncodeNewDirRow(std::string_view path) { return EncodeDirRecord(std::nullopt, std::nullopt, path); }

std::optional<FileRow> DecodeFileRow(std::string_view record) {
  std::string storage;
  // A short record is padded to the fixed fields' length so every fixed field below has its full
  // width; text may point into storage, which outlives it here.
  const std::string_view text = Padded(record, kFileFixedLength, storage);
  const FileRowView view(text);
  FileRow row;
  const std::optional<BrandState> state = StrictBrandState(Text(text, kBrandState));
  const std::optional<uint8_t> attributes = StrictAttributes(view.AttributeLetters());
  const std::string_view tag = Text(text, kTagMark);
  // Brand state, attributes and tag must each be exactly what the encoder writes; the padding
  // guarantees the tag has one character.
  if (!state || !attributes || (tag != " " && tag[0] != kTagged)) return std::nullopt;
  // A date or time the parsers refuse makes the whole record undecodable.
  if (!ParseDateText(view.DateText(), row.date.month, row.date.day, row.date.year) ||
      !ParseTimeText(view.TimeText(), row.time.hour, row.time.minute, row.time.second)) {
    return std::nullopt;
  }
  row.name = view.Name();
  row.size = static_cast<uint64_t>(view.Size());
  row.brandPosition = static_cast<uint64_t>(view.BrandPosition());
  row.brandState = *state;
  row.tagged = tag[0] == kTagged;
  row.attributes = *attributes;
  // Trailing spaces of the brand text and of the path are dropped, so the decoded row holds the
  // trimmed texts.
  row.brandText = WithoutTrailingSpaces(view.BrandText());
  row.dirPath = view.DirPath();
  return row;
}

std::optional<DirRow> DecodeDirRow(std::string_view record) {
  std::string storage;
  const std::string_view text = Padded(record, kDirFixedLength, storage);
  const DirRowView view(text);
  DirRow row;
  row.label = view.Label();
  row.treeLine = view.TreeLine();
  // An absent label is accepted only when the exact placeholder is there: "XXYY123" has no valid
  // label and is not the placeholder either, so it is refused.
  if (!row.label && Text(text, Column{0, kNoLabel.size()}) != kNoLabel) return std::nullopt;
  if (!row.treeLine && Text(text, kTreeLine) != kNoTreeLine) return std::nullopt;
  row.path = view.Path();
  return row;
}

size_t FileRecordLength(size_t dirPathLength) { return kFileFixedLength + dirPathLength; }
size_t DirRecordLength(size_t pathLength) { return kDirFixedLength + pathLength; }

std::string_view FileRowView::Name() const { return WithoutTrailingSpaces(PaddedName()); }
std::string_view FileRowView::PaddedName() const { return Text(record_, kName); }
// The size is read leniently: its leading digits, 0 when the field starts with anything else.
int64_t FileRowView::Size() const { return LeadingNumber(Text(record_, kSize)); }
std::string_view FileRowView::SizeDigits() const { return WithoutTrailingSpaces(Text(record_, kSize)); }
// True when the size is at or above the largest number LargestFieldNumber gives for the
// 15-character field.
bool FileRowView::SizeAtLimit() const { return Size() >= LargestFieldNumber(static_cast<int>(kSize.width)); }
std::string_view FileRowView::DateText() const { return Text(record_, kDate); }
std::string_view FileRowView::TimeText() const { return Text(record_, kTime); }
int64_t FileRowView::BrandPosition() const { return LeadingNumber(Text(record_, kBrandPosition)); }

BrandState FileRowView::Brand() const {
  const std::string_view letter = Text(record_, kBrandState);
  // A record too short for the brand column reads as kNone.
  return letter.empty() ? BrandState::kNone : BrandStateOfLetter(letter[0]);
}

// Only a 'T' tags; a space or a missing column does not.
bool FileRowView::Tagged() const { return Text(record_, kTagMark) == std::string_view(&kTagged, 1); }

// Lenient, unlike decoding: any character that is not '.' reads as set, even one the encoder never
// writes.
uint8_t FileRowView::Attributes() const { return AttributesOfLetters(AttributeLetters()); }

std::string_view FileRowView::AttributeLetters() const { return Text(record_, kAttributes); }
std::string_view FileRowView::BrandText() const { return Text(record_, kBrandText); }
std::string_view FileRowView::DirPath() const { return WithoutTrailingSpaces(PaddedDirPath()); }
std::string_view FileRowView::PaddedDirPath() const { return Text(record_, kDirPath); }

void FileRowEditor::SetName(std::string_view name) { Overwrite(record_, kName, name); }
// Numbers get the same field text as encoding, then are clipped or padded to the field.
void FileRowEditor::SetSize(uint64_t size) { Overwrite(record_, kSize, NumberText(size, kSize.width)); }

void FileRowEditor::SetBrandPosition(uint64_t position) {
  Overwrite(record_, kBrandPosition, NumberText(position, kBrandPosition.width));
}

void FileRowEditor::SetBrand(BrandState state) {
  const char letter = LetterOfBrandState(state);
  Overwrite(record_, kBrandState, std::string_view(&letter, 1));
}

void FileRowEditor::SetTagged(bool tagged) { Overwrite(record_, kTagMark, tagged ? "T" : " "); }

void FileRowEditor::SetAttributes(uint8_t attributes) { Overwrite(record_, kAttributes, AttributesText(attributes)); }

void FileRowEditor::SetBrandText(std::string_view text) { Overwrite(record_, kBrandText, text); }

void FileRowEditor::MarkDeleted() {
  SetBrand(BrandState::kDeleted);
  // Only the notice's own length of the brand text is overwritten; any brand-text character beyond
  // it stays as it was.
  Overwrite(record_, Column{kBrandText.start, kDeletedNotice.size()}, kDeletedNotice);
}

std::optional<TreeLabelPlace> DirRowView::Label() const {
  const std::string_view row = Text(record_, kLabelRow);
  const std::string_view column = Text(record_, kLabelColumn);
  const std::string_view length = Text(record_, kLabelLength);
  // All three fields must be digits, so a placeholder character in any of them makes the label
  // absent.
  if (!AllDigits(row) || !AllDigits(column) || !AllDigits(length)) return std::nullopt;
  return TreeLabelPlace{static_cast<int>(LeadingNumber(row)), static_cast<int>(LeadingNumber(column)),
                        static_cast<int>(LeadingNumber(length))};
}

std::optional<int> DirRowView::TreeLine() const {
  const std::string_view line = Text(record_, kTreeLine);
  if (!AllDigits(line)) return std::nullopt;
  // The field has four characters, so the line read is at most 9999.
  return static_cast<int>(LeadingNumber(line));
}

std::string_view DirRowView::Path() const { return WithoutTrailingSpaces(Text(record_, kPath)); }

int DirRowView::Depth() const {
  const std::string_view path = Text(record_, kPath);
  // Depth is the count of backslashes in the path as stored: C:\A\B has depth 2.
  return static_cast<int>(std::count(path.begin(), path.end(), '\\'));
}

void DirRowEditor::SetLabel(const std::optional<TreeLabelPlace>& place) {
  std::string text;
  AppendLabel(text, place);
  // The label's 7 characters go over the row, column and length fields in one write.
  Overwrite(record_, Column{0, kNoLabel.size()}, text);
}

void DirRowEditor::SetTreeLine(const std::optional<int>& line) {
  std::string text;
  AppendTreeLine(text, line);
  // A line above 9999 keeps only its last four digits, as AppendZeroPadded cuts it.
  Overwrite(record_, kTreeLine, text);
}

}  // namespace quirval::catalogue
