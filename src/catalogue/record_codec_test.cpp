/*
 * Checks the file and directory record codec against the column layout written out by hand, apart
 * from the codec. Records are built from typed rows, compared as whole texts, decoded back, read
 * through the views and changed through the editors. Many checks run twice: once on a record
 * exactly as encoded and once padded to the store's buffer length, since views and decoders must
 * read both alike. Case tables pair a change with the expected result, and every case starts from
 * SampleFile, so each one differs from the plain record in a single field.
 */
#include "catalogue/record_codec.h"

#include <gtest/gtest.h>

#include <string>

#include "catalogue/records.h"

namespace quirval::catalogue {
namespace {

// A record as the store hands it out: padded with spaces to the buffer's
// 164 characters, never cut.
std::string Buffered(std::string record) {
  // Only pads, never cuts: a record longer than the buffer, such as one with a 300-character path,
  // comes back unchanged.
  if (record.size() < kRecordBufferLength) record.resize(kRecordBufferLength, ' ');
  return record;
}

FileRow SampleFile() {
  FileRow row;
  row.name = "TOOL.EXE";
  row.size = 12345;
  row.date = {1, 5, 1993};
  row.time = {14, 7, 58};
  // The position is size + 1, the value a file without a brand keeps, which matches the state left
  // at kNone.
  row.brandPosition = 12346;
  row.attributes = kAttributeArchive;
  row.dirPath = "C:\\DOS\\UTIL\\";
  return row;
}

// Resize also cuts a longer text to width, so a Columns field given too much text would be cut
// here rather than shift the later columns.
std::string Padded(std::string text, size_t width) {
  text.resize(width, ' ');
  return text;
}

// The fields of SampleFile's record as texts, written out one after the
// other: the layout as this test knows it, apart from the codec.
struct Columns {
  // The defaults spell out SampleFile's record; cases change only the texts they expect to differ.
  std::string name = "TOOL.EXE", size = "12345", date = "01/05/93", time = "14:07:58", position = "12346";
  std::string state = "N", tag = " ", attributes = "...A", brandText, dirPath = "C:\\DOS\\UTIL\\";
  std::string Text() const {
    // Widths 12+15+8+8+15+1+1+1+4+31 put the path at column 96 (0-based): state at 58, tag at 59,
    // attributes at 61–64, brand text at 65–95.
    return Padded(name, 12) + Padded(size, 15) + date + time + Padded(position, 15) + state + tag + " " +
           attributes + Padded(brandText, 31) + dirPath;
  }
};

// The whole text of a record, column by column: a field out of place shows
// here first.
TEST(FileRowCodecTest, RecordTextColumnByColumn) {
  FileRow row = SampleFile();
  row.brandState = BrandState::kReadable;
  row.brandText = "Owner";
  row.tagged = true;
  Columns expected;
  expected.state = "Y";
  expected.tag = "T";
  expected.brandText = "Owner";
  EXPECT_EQ(EncodeFileRow(row), expected.Text());
  // The scanner's length for a record must match what the encoder writes, or it would reserve the
  // wrong space in the store.
  EXPECT_EQ(FileRecordLength(row.dirPath.size()), expected.Text().size());
  // 96 is the fixed part ahead of the path, so a 12-character path gives a 108-character record.
  EXPECT_EQ(expected.Text().size(), 96u + row.dirPath.size());
}

TEST(FileRowCodecTest, EdgeRowsAsTheirFieldsHoldThem) {
  struct Case {
    const char* what;
    void (*change)(FileRow&);
    void (*expect)(Columns&);
  };
  // 0x27 is read-only, hidden, system and archive together, giving "RHSA". A year of 2026 makes a
  // year field of 126, whose tens digit 12 is written as the character '0'+12, '<', then '6'.
  // 10^15 has 16 digits, so it is kept as fifteen nines, not cut to its leading digits.
  const Case cases[] = {
      {"an empty file", [](FileRow& r) { r.size = 0; r.brandPosition = 1; },
       [](Columns& c) { c.size = "0"; c.position = "1"; }},
      {"a name without extension", [](FileRow& r) { r.name = "A"; }, [](Columns& c) { c.name = "A"; }},
      {"every attribute", [](FileRow& r) { r.attributes = 0x27; }, [](Columns& c) { c.attributes = "RHSA"; }},
      {"the directory bit is not listed", [](FileRow& r) { r.attributes = 0x10; },
       [](Columns& c) { c.attributes = "...."; }},
      {"brand text cut to 31", [](FileRow& r) { r.brandText = std::string(40, 'x'); },
       [](Columns& c) { c.brandText = std::string(31, 'x'); }},
      {"a size past 32 bits", [](FileRow& r) { r.size = 4294967296; }, [](Columns& c) { c.size = "4294967296"; }},
      {"the date of DOS date word 0", [](FileRow& r) { r.date = RecordDate{}; r.time = RecordTime{}; },
       [](Columns& c) { c.date = "00/00/80"; c.time = "00:00:00"; }},
      {"a year field past 99", [](FileRow& r) { r.date = {12, 13, 2026}; }, [](Columns& c) { c.date = "12/13/<6"; }},
      {"the widest size", [](FileRow& r) { r.size = 999999999999999; },
       [](Columns& c) { c.size = "999999999999999"; }},
      {"a size too wide: the largest the field holds", [](FileRow& r) { r.size = 1000000000000000; },
       [](Columns& c) { c.size = "999999999999999"; }},
  };
  for (const Case& c : cases) {
    FileRow row = SampleFile();
    c.change(row);
    Columns expected;
    c.expect(expected);
    // The case name is printed on failure, so a column slip can be traced to its case.
    EXPECT_EQ(EncodeFileRow(row), expected.Text()) << c.what;
  }
}

// Every row the scanner or a command may write comes back as it went in,
// through the whole record and through the view.
TEST(FileRowCodecTest, RoundTrips) {
  struct Case {
    const char* what;
    FileRow row;
  };
  auto with = [](auto change) {
    FileRow row = SampleFile();
    change(row);
    return row;
  };
  // Each case must survive encode and decode exactly, so it uses only values the codec keeps:
  // names up to 12 characters, brand texts without trailing spaces, even seconds and numbers up to
  // fifteen digits.
  const Case cases[] = {
      {"a plain file", SampleFile()},
      {"an empty file", with([](FileRow& r) { r.size = 0; r.brandPosition = 1; })},
      {"a name without extension", with([](FileRow& r) { r.name = "A"; })},
      {"the widest name", with([](FileRow& r) { r.name = "ABCDEFGH.EXE"; })},
      {"the widest size and position",
       with([](FileRow& r) { r.size = 999999999999999; r.brandPosition = 999999999999999; })},
      {"a size past 32 bits", with([](FileRow& r) { r.size = 4294967296; r.brandPosition = 4294967297; })},
      {"every attribute", with([](FileRow& r) { r.attributes = 0x27; })},
      {"no attribute", with([](FileRow& r) { r.attributes = 0; })},
      {"tagged", with([](FileRow& r) { r.tagged = true; })},
      {"a readable brand", with([](FileRow& r) { r.brandState = BrandState::kReadable; r.brandText = "ACME Corp"; })},
      {"a locked brand", with([](FileRow& r) { r.brandState = BrandState::kLocked; r.brandText = "PASSWORD LOCKED"; })},
      {"a file that is gone", with([](FileRow& r) { r.brandState = BrandState::kDeleted; })},
      {"the widest brand text", with([](FileRow& r) { r.brandText = std::string(31, 'x'); })},
      {"the last year DOS holds", with([](FileRow& r) { r.date = {12, 31, 2107}; })},
      {"a year before DOS", with([](FileRow& r) { r.date = {5, 22, 1975}; })},
      {"a year after DOS", with([](FileRow& r) { r.date = {7, 4, 2150}; })},
      {"the last second of a day", with([](FileRow& r) { r.time = {23, 59, 58}; })},
      {"the root", with([](FileRow& r) { r.dirPath = "C:\\"; })},
      {"a deep path", with([](FileRow& r) { r.dirPath = "C:\\" + std::string(300, 'D') + "\\"; })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string record = EncodeFileRow(c.row);
    // Decoding the unpadded record shows that fields which end at the record's end read correctly.
    EXPECT_EQ(DecodeFileRow(record), c.row);
    // A record read into a buffer is padded with spaces.
    EXPECT_EQ(DecodeFileRow(Buffered(record)), c.row);
    const FileRowView view(record);
    EXPECT_EQ(view.Name(), c.row.name);
    // The view's signed 64-bit size always holds a fifteen-digit value, so the cast loses nothing.
    EXPECT_EQ(view.Size(), static_cast<int64_t>(c.row.size));
    EXPECT_EQ(view.BrandPosition(), static_cast<int64_t>(c.row.brandPosition));
    EXPECT_EQ(view.Brand(), c.row.brandState);
    EXPECT_EQ(view.Tagged(), c.row.tagged);
    EXPECT_EQ(view.Attributes(), c.row.attributes);
    EXPECT_EQ(view.DirPath(), c.row.dirPath);
  }
}

// What a field cannot hold is cut or kept as its largest number, never as
// a part that would read back as something else.
TEST(FileRowCodecTest, ValuesTooWideForTheirFields) {
  // Every field here is past its width at once, so each limit is checked with the others present.
  FileRow row = SampleFile();
  row.name = "AVERYLONGNAME.TXT";
  row.size = 1000000000000000;  // 16 digits
  // Even the largest 64-bit position is stored as fifteen nines, not a wrapped or cut number.
  row.brandPosition = UINT64_MAX;
  row.brandText = std::string(40, 'x');
  row.attributes = 0x10 | kAttributeReadOnly;  // the directory bit is not kept
  const std::string record = EncodeFileRow(row);
  EXPECT_EQ(record.size(), FileRecordLength(row.dirPath.size()));
  const FileRowView view(record);
  EXPECT_EQ(view.Name(), "AVERYLONGNAM");
  EXPECT_EQ(view.Size(), 999999999999999);
  // SizeAtLimit only says the field is all nines; the line below shows an ordinary size reports
  // false.
  EXPECT_TRUE(view.SizeAtLimit());
  EXPECT_EQ(view.BrandPosition(), 999999999999999);
  EXPECT_EQ(view.BrandText(), std::string(31, 'x'));
  EXPECT_EQ(view.AttributeLetters(), "R...");
  EXPECT_FALSE(FileRowView(EncodeFileRow(SampleFile())).SizeAtLimit());
}

TEST(FileRowCodecTest, RecordsTheCodecDidNotWriteAreNotRows) {
  // Working on the padded record means each case differs from a decodable record in exactly one
  // byte.
  const std::string good = Buffered(EncodeFileRow(SampleFile()));
  struct Case {
    const char* what;
    size_t at;
    char put;
  };
  // Offsets are 0-based: 29 is the first '/' of the date, 37 the first ':' of the time, 58 the
  // state, 59 the tag mark, 61 the read-only place, where 'A' is a real letter put in the wrong
  // place.
  const Case cases[] = {
      {"a date without separators", 29, '-'},
      {"a time without separators", 37, '.'},
      {"an unknown brand state", 58, 'Q'},
      {"an unknown tag mark", 59, 'X'},
      {"an unknown attribute letter", 61, 'Z'},
      {"an attribute letter out of its place", 61, 'A'},
  };
  for (const Case& c : cases) {
    std::string bad = good;
    bad[c.at] = c.put;
    EXPECT_EQ(DecodeFileRow(bad), std::nullopt) << c.what;
  }
  // Missing characters read as spaces, and spaces are not a date, so too short a record is no row.
  EXPECT_EQ(DecodeFileRow(""), std::nullopt);
  EXPECT_EQ(DecodeFileRow("ABC"), std::nullopt);
}

TEST(FileRowCodecTest, ViewOfPaddedAndShortRecords) {
  const std::string record = EncodeFileRow(SampleFile());
  const std::string buffer = Buffered(record);
  const FileRowView view(buffer);
  EXPECT_EQ(view.PaddedName(), "TOOL.EXE    ");
  EXPECT_EQ(view.SizeDigits(), "12345");
  EXPECT_EQ(view.DateText(), "01/05/93");
  EXPECT_EQ(view.TimeText(), "14:07:58");
  EXPECT_EQ(view.BrandText(), std::string(31, ' '));
  EXPECT_EQ(view.DirPath(), "C:\\DOS\\UTIL\\");
  // 164 − 96 − 12 leaves 56 spaces after the path in a full buffer.
  EXPECT_EQ(view.PaddedDirPath(), "C:\\DOS\\UTIL\\" + std::string(164 - 96 - 12, ' '));
  // A record that ends early has empty fields past its end: no state, no
  // tag, and attributes it cannot show count as set.
  const FileRowView cut(std::string_view(record).substr(0, 20));
  EXPECT_EQ(cut.Name(), "TOOL.EXE");
  EXPECT_EQ(cut.Size(), 12345);
  EXPECT_EQ(cut.DateText(), "");
  EXPECT_EQ(cut.Brand(), BrandState::kNone);
  EXPECT_FALSE(cut.Tagged());
  // The attribute places are missing, and a place that is not "." counts as set, so the cut record
  // counts as protected.
  EXPECT_TRUE(cut.Protected());
  EXPECT_EQ(cut.DirPath(), "");
}

TEST(FileRowCodecTest, ProtectedIsReadOnlyHiddenOrSystem) {
  struct Case {
    uint8_t attributes;
    bool protectedFile;
  };
  // Archive alone does not protect a file; any one of read-only, hidden or system does.
  const Case cases[] = {{0, false}, {kAttributeArchive, false}, {kAttributeReadOnly, true},
                        {kAttributeHidden, true}, {kAttributeSystem | kAttributeArchive, true}};
  for (const Case& c : cases) {
    FileRow row = SampleFile();
    row.attributes = c.attributes;
    EXPECT_EQ(FileRowView(EncodeFileRow(row)).Protected(), c.protectedFile) << int{c.attributes};
  }
}

TEST(FileRowCodecTest, EditorChangesOneFieldAndNeverTheLength) {
  const FileRow before = SampleFile();
  struct Case {
    const char* what;
    void (*edit)(FileRowEditor&);
    void (*expect)(FileRow&);
  };
  const Case cases[] = {
      {"tag", [](FileRowEditor& e) { e.SetTagged(true); }, [](FileRow& r) { r.tagged = true; }},
      {"name", [](FileRowEditor& e) { e.SetName("NEW.COM"); }, [](FileRow& r) { r.name = "NEW.COM"; }},
      {"size", [](FileRowEditor& e) { e.SetSize(7); }, [](FileRow& r) { r.size = 7; }},
      {"position", [](FileRowEditor& e) { e.SetBrandPosition(99); }, [](FileRow& r) { r.brandPosition = 99; }},
      {"state", [](FileRowEditor& e) { e.SetBrand(BrandState::kLocked); },
       [](FileRow& r) { r.brandState = BrandState::kLocked; }},
      {"attributes", [](FileRowEditor& e) { e.SetAttributes(kAttributeHidden); },
       [](FileRow& r) { r.attributes = kAttributeHidden; }},
      {"brand text cut to its field",
       [](FileRowEditor& e) { e.SetBrandText("new owner text that is much longer than the field"); },
       [](FileRow& r) { r.brandText = "new owner text that is much lon"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a fresh 164-character buffer, as the store hands it out.
    std::string record = Buffered(EncodeFileRow(before));
    FileRowEditor editor(record);
    c.edit(editor);
    // Editors write in place and never resize, so the record keeps the slot it has in the store.
    EXPECT_EQ(record.size(), 164u);
    FileRow expected = before;
    c.expect(expected);
    // Decoding the whole row shows that the edit left every other field as it was, including the
    // padding after a shorter name.
    EXPECT_EQ(DecodeFileRow(record), expected);
  }
  // Past the end of a short record nothing is written.
  std::string shortRecord = "ABC";
  // Both fields start past the end of three characters (tag at 59, brand text at 65), so both
  // calls must leave the text untouched.
  FileRowEditor(shortRecord).SetBrandText("owner");
  FileRowEditor(shortRecord).SetTagged(true);
  EXPECT_EQ(shortRecord, "ABC");
  EXPECT_EQ(FileRowView(shortRecord).DirPath(), "");
}

// A file that is gone shows the notice in place of its brand; the last
// character of the brand field is left as it was.
TEST(FileRowCodecTest, MarkDeleted) {
  FileRow row = SampleFile();
  row.brandState = BrandState::kReadable;
  row.brandText = std::string(31, 'o');
  // An unpadded record, so MarkDeleted is shown to work within the encoded length alone.
  std::string record = EncodeFileRow(row);
  FileRowEditor(record).MarkDeleted();
  const FileRowView view(record);
  EXPECT_TRUE(view.Deleted());
  // "File has been deleted!" plus eight spaces fills 30 places; the 31st keeps the 'o' of the old
  // brand text.
  EXPECT_EQ(view.BrandText(), "File has been deleted!        o");
  EXPECT_EQ(view.DirPath(), row.dirPath);
}

TEST(BrandStateTest, LettersOfTheBrandCode) {
  // Each letter must map both ways, so a state written by the listing reads back as the same
  // state.
  const std::pair<char, BrandState> known[] = {{'Y', BrandState::kReadable},
                                               {'P', BrandState::kLocked},
                                               {'N', BrandState::kNone},
                                               {'D', BrandState::kDeleted}};
  for (const auto& [letter, state] : known) {
    EXPECT_EQ(BrandStateOfLetter(letter), state) << letter;
    EXPECT_EQ(LetterOfBrandState(state), letter);
  }
  // A space is what a missing state reads as, so a short record has no brand.
  EXPECT_EQ(BrandStateOfLetter('?'), BrandState::kNone);
  EXPECT_EQ(BrandStateOfLetter(' '), BrandState::kNone);
}

TEST(DirRowCodecTest, RoundTrips) {
  struct Case {
    const char* what;
    DirRow row;
    std::string record;
  };
  const Case cases[] = {
      {"a new record", {std::nullopt, std::nullopt, "C:\\"}, "XXYYLLLRRRRC:\\"},
      {"laid out, not on the screen", {std::nullopt, 12, "C:\\DOS\\UTIL"}, "XXYYLLL0012C:\\DOS\\UTIL"},
      {"a new record below the root", {std::nullopt, std::nullopt, "C:\\DOS\\UTIL"}, "XXYYLLLRRRRC:\\DOS\\UTIL"},
      {"drawn", {TreeLabelPlace{5, 3, 3}, 3, "C:\\DOS"}, "05030030003C:\\DOS"},
      {"the widest place and line", {TreeLabelPlace{99, 99, 999}, 9999, "C:\\A"}, "99999999999C:\\A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(EncodeDirRow(c.row), c.record);
    EXPECT_EQ(DecodeDirRow(c.record), c.row);
    EXPECT_EQ(DecodeDirRow(Buffered(c.record)), c.row);
    // A directory record is 11 characters plus its path.
    EXPECT_EQ(DirRecordLength(c.row.path.size()), c.record.size());
  }
  EXPECT_EQ(EncodeNewDirRow("C:\\DOS"), EncodeDirRow({std::nullopt, std::nullopt, "C:\\DOS"}));
  // A tree line must be all digits or all "RRRR", and a label all digits or all "XXYYLLL"; a mix
  // reads as no row.
  EXPECT_EQ(DecodeDirRow("XXYYLLL12RRC:\\"), std::nullopt);
  EXPECT_EQ(DecodeDirRow("0503XXX0003C:\\"), std::nullopt);
}

TEST(DirRowCodecTest, DepthCountsTheBackslashesOfThePath) {
  const struct {
    const char* path;
    int depth;
  } cases[] = {
      {"", 0}, {"C:", 0}, {"C:\\", 1}, {"C:\\DOS", 1}, {"C:\\DOS\\UTIL", 2}, {"\\\\\\", 3},
  };
  for (const auto& c : cases) {
    // The padded form must give the same depth, since trailing spaces hold no backslash.
    EXPECT_EQ(DirRowView(EncodeNewDirRow(c.path)).Depth(), c.depth) << c.path;
    EXPECT_EQ(DirRowView(Buffered(EncodeNewDirRow(c.path))).Depth(), c.depth) << c.path;
  }
  // The root and the directories right below it both have depth 1.
  EXPECT_EQ(DirRowView("XXYYLLLRRRRC:\\DOS\\UTIL").Depth(), 2);
  EXPECT_EQ(DirRowView("05030030003C:\\DOS").Depth(), 1);
}

TEST(DirRowCodecTest, ViewAndEditor) {
  // Starts with neither label nor tree line, so both editor calls have to replace placeholders.
  std::string record = Buffered(EncodeDirRow({std::nullopt, std::nullopt, "C:\\DOS\\UTIL"}));
  EXPECT_EQ(DirRowView(record).Path(), "C:\\DOS\\UTIL");
  EXPECT_EQ(DirRowView(record).Depth(), 2);
  EXPECT_EQ(DirRowView(EncodeDirRow({std::nullopt, std::nullopt, "C:\\"})).Depth(), 1);
  EXPECT_EQ(DirRowView(record).TreeLine(), std::nullopt);  // "RRRR" has no digits
  EXPECT_EQ(DirRowView(record).Label(), std::nullopt);
  DirRowEditor editor(record);
  editor.SetTreeLine(12);
  editor.SetLabel(TreeLabelPlace{4, 16, 4});
  // Each setter writes only its own columns, whichever order they run in: label "0416004", then
  // line "0012".
  EXPECT_EQ(record.substr(0, 11), "04160040012");
  EXPECT_EQ(DirRowView(record).Label(), (TreeLabelPlace{4, 16, 4}));
  EXPECT_EQ(DirRowView(record).TreeLine(), 12);
  // Clearing the label writes its placeholder back without moving the tree line or the path.
  editor.SetLabel(std::nullopt);
  EXPECT_EQ(DirRowView(record).Label(), std::nullopt);
  EXPECT_EQ(DirRowView(record).Path(), "C:\\DOS\\UTIL");
  EXPECT_EQ(record.size(), 164u);
}

}  // namespace
}  // namespace quirval::catalogue
