/*
 * Checks ScanProgressPrinter on its own, on a test machine whose screen is painted first so any
 * cell or colour it changes shows, and then driven by a real ScanDirectory over temporary drives,
 * where the rows, the Esc handling and the bell are seen at the end of whole scans.
 */
#include "browser/scan_progress.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "catalogue/record_codec.h"
#include "catalogue/record_store.h"
#include "testing/record_store_test_support.h"
#include "machine/keymap.h"
#include "console/console_output.h"
#include "console/screen.h"
#include "testing/temp_drive_test_support.h"
#include "testing/test_machine.h"

namespace quirval::browser {

using catalogue::DirArray;
using catalogue::EncodeNewDirRow;
using catalogue::FileArray;
using catalogue::ScanDirectory;
using catalogue::ScanKind;
using catalogue::ScanOptions;
using catalogue::ScanOutcome;
using catalogue::ScanStep;
using catalogue::kDirCapacity;
using catalogue::kFileCapacity;
using catalogue::kScanDirectoryMode;
using catalogue::kStoreAllocateConventional;
using catalogue::kStoreRelease;
using console::ScreenPrint;
using console::kConsoleAttr;
namespace {

using testing_support::TestMachine;
using testing_support::TempDrives;

constexpr uint8_t kPaint = 0x1E;

// Every cell becomes '#' in kPaint, so text written outside its place, or a colour changed, shows
// in the rows and attributes.
void PaintScreen(machine::Machine& pc) {
  for (int row = 1; row <= machine::kRows; ++row) ScreenPrint(pc, std::string(80, '#'), 0, row, 1, kPaint);
}

// True only when all 80 cells of the row still carry kPaint.
bool RowKeptItsColour(TestMachine& pc, int row) {
  for (int column = 1; column <= 80; ++column) {
    if (pc.machine.Video().Attr(row, column) != kPaint) return false;
  }
  return true;
}

// Row 3 from column 2: the path, a zero byte and blanks to 78 characters,
// over whatever a longer path left; row 4 the count. Both keep the colours
// on the screen, and nothing else on the screen changes.
TEST(ScanProgressPrinterTest, DirectoryAndCountOnRowsThreeAndFour) {
  TestMachine pc;
  PaintScreen(pc);
  ScanProgressPrinter printer(pc);
  // The path plus its zero byte is longer than 78 characters, so it is cut to 78: "C:\" and 75 D's
  // from column 2, with columns 1 and 80 left as '#'.
  printer.DirectoryEntered("C:\\" + std::string(100, 'D') + "\\*.*");
  EXPECT_EQ(pc.Row(3), "#C:\\" + std::string(75, 'D') + "#");
  printer.DirectoryEntered("C:\\SUB\\*.*");
  // "C:\SUB\*.*" is 10 characters; with the zero byte and 67 blanks it fills the same 78 and
  // covers the D's of the longer path.
  EXPECT_EQ(pc.Row(3), "#C:\\SUB\\*.*" + std::string(1, '\0') + std::string(67, ' ') + "#");

  struct Case {
    int count;
    ScanKind kind;
    std::string shown;
  };
  // The largest int gives the longest row, 29 label characters, a blank and 10 digits, which the
  // printer's 48-character row holds.
  const Case cases[] = {
      {6, ScanKind::kFiles, "Total Files Found = 6"},
      {1234, ScanKind::kFiles, "Total Files Found = 1234"},
      {6, ScanKind::kDirectories, "Total Sub-directories Found = 6"},
      {2147483647, ScanKind::kDirectories, "Total Sub-directories Found = 2147483647"},
  };
  for (const Case& c : cases) {
    printer.Counted(c.count, c.kind);
    // The '#' after the row shows that Counted writes no blanks past the count.
    EXPECT_EQ(pc.Row(4).substr(0, c.shown.size() + 2), "#" + c.shown + "#") << c.shown;
  }
  // Both printer calls keep the colours on the screen; rows other than 3 and 4 keep their text
  // too.
  for (int row = 1; row <= machine::kRows; ++row) {
    EXPECT_TRUE(RowKeptItsColour(pc, row)) << row;
    if (row != 3 && row != 4) {
      EXPECT_EQ(pc.Row(row), std::string(80, '#')) << row;
    }
  }
}

TEST(ScanProgressPrinterTest, AFullArrayBeeps) {
  TestMachine pc;
  ScanProgressPrinter printer(pc);
  for (ScanKind kind : {ScanKind::kFiles, ScanKind::kDirectories}) {
    const int bells = pc.host.Bells();
    printer.ArrayFull(kind);
    EXPECT_EQ(pc.host.Bells(), bells + 1);
  }
}

// Esc is a stop request and is taken; any other key is no request and is
// left for the listing.
TEST(ScanProgressPrinterTest, EscIsTakenOtherKeysAreLeft) {
  struct Case {
    const char* what;
    std::vector<machine::KeyPair> keys;
    bool cancel;
    bool keyLeft;
  };
  // Each case starts from a fresh machine and printer, so CancelRequested looks at the keyboard on
  // its first call whatever the clock says.
  const Case cases[] = {
      {"no key", {}, false, false},
      {"Esc", {{27, machine::kScanEsc}}, true, false},
      {"x", {{'x', 45}}, false, true},
  };
  for (const Case& c : cases) {
    TestMachine pc;
    for (const machine::KeyPair& key : c.keys) pc.host.PushKey(key);
    ScanProgressPrinter printer(pc);
    EXPECT_EQ(printer.CancelRequested(), c.cancel) << c.what;
    // The host's queue is empty in every case: Esc is read, while 'x' stays readable through
    // PeekKey.
    EXPECT_EQ(pc.host.Pending(), 0u) << c.what;
    machine::KeyPair key;
    ASSERT_EQ(pc.machine.PeekKey(key), c.keyLeft) << c.what;
    if (c.keyLeft) {
      EXPECT_EQ(key.character, c.keys.front().character) << c.what;
    }
  }
}

TEST(ScanProgressPrinterTest, FailureTexts) {
  struct Case {
    ScanStep step;
    int code;
    const char* text;
  };
  // MessageNumber puts a blank before 10, hence two blanks after "reduction".
  const Case cases[] = {
      {ScanStep::kFind, 277, "Orvendacraft Error in finding files OCLOG 008 Error= 277"},
      {ScanStep::kFind, 11, "Orvendacraft Error in finding files OCLOG 008 Error= 11"},
      {ScanStep::kStoreFile, 3, "Error Storing records OCLOG 006 Error= 3"},
      {ScanStep::kStoreDirectory, 3, "Error storing directory records OCLOG 006 Error= 3"},
      {ScanStep::kReduce, 10, "Error in reduction  10"},
  };
  for (const Case& c : cases) EXPECT_EQ(ScanFailureText(c.step, c.code), c.text) << c.text;
}

// A fatal failure: the cleared screen, an empty line, the text; no wait
// (the program ends next). A record a full array could not give back: the
// same on a screen blanked in the console's colour, then a key is waited
// for, as the scan goes on after it.
TEST(ScanProgressPrinterTest, FailureScreens) {
  struct Case {
    ScanStep step;
    int code;
    const char* text;
    bool waitsForAKey;
  };
  const Case cases[] = {
      {ScanStep::kFind, 277, "Orvendacraft Error in finding files OCLOG 008 Error= 277", false},
      {ScanStep::kStoreDirectory, 3, "Error storing directory records OCLOG 006 Error= 3", false},
      {ScanStep::kReduce, 10, "Error in reduction  10", true},
  };
  for (const Case& c : cases) {
    TestMachine pc;
    PaintScreen(pc);
    // The pushed key is taken only by the reduction failure, which waits for one; the fatal ones
    // leave it pending.
    pc.host.PushKey({'x', 45});
    ScanProgressPrinter printer(pc);
    printer.Failed(c.step, c.code);
    const std::string text = c.text;
    EXPECT_EQ(pc.Row(1), std::string(80, ' ')) << text;
    EXPECT_EQ(pc.Row(2), text + std::string(80 - text.size(), ' ')) << text;
    for (int row = 3; row <= machine::kRows; ++row) EXPECT_EQ(pc.Row(row), std::string(80, ' ')) << text;
    // One cell in the middle of the screen stands for the colour of the whole cleared screen.
    EXPECT_EQ(pc.machine.Video().Attr(12, 40), kConsoleAttr) << text;
    EXPECT_EQ(pc.host.Pending(), c.waitsForAKey ? 0u : 1u) << text;
  }
}

// The printer on a real scan: what rows 3 and 4 show at its end, Esc
// stopping it, another key left alone, the bell of a full array.
class ScanOnScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(rig_.Allocate(kStoreAllocateConventional, FileArray, 200000, kFileCapacity), 0);
    ASSERT_EQ(rig_.Allocate(kStoreAllocateConventional, DirArray, 60000, kDirCapacity), 0);
    // A directory named B.EXE with a deeper one inside, a plain SUB and three files at the top:
    // six files in all, with recurse set.
    for (const char* name : {"B.EXE/INNER.TXT", "B.EXE/DEEP/LAST.COM", "SUB/SKIPPED.EXE", "TOP.EXE",
                             "TOP.TXT", "ZED.EXE"}) {
      std::filesystem::create_directories(drives_.C(name).parent_path());
      TempDrives::Write(drives_.C(name), "x");
    }
    options_.recurse = true;
  }
  ScanOutcome Scan(int mode) {
    count_ = 0;
    // Directory mode starts from a row for "C:\" in element 1, so the subdirectories are stored
    // from element 2.
    if (mode == kScanDirectoryMode) {
      count_ = 1;
      EXPECT_EQ(rig_.Put(DirArray, 1, EncodeNewDirRow("C:\\")), 0);
    }
    return ScanDirectory(drives_.Files(), rig_.store, printer_, options_, "C:\\", "*.*", count_, abort_, mode);
  }

  TestMachine pc_;
  TempDrives drives_;
  testing_support::StoreRig rig_;
  ScanProgressPrinter printer_{pc_};
  ScanOptions options_;
  int count_ = 0;
  int abort_ = 0;
};

TEST_F(ScanOnScreenTest, RowsThreeAndFourAtTheEnd) {
  // Recursing with no filters lists all six files.
  ASSERT_FALSE(Scan(dos::kAttrAllEntries).Failed());
  EXPECT_EQ(count_, 6);
  // The progress line shows the starting path again at the end.
  EXPECT_EQ(pc_.Row(3).substr(1, 7), std::string("C:\\*.*") + '\0');
  EXPECT_EQ(pc_.Row(4).substr(1, 21), "Total Files Found = 6");
  ASSERT_FALSE(Scan(kScanDirectoryMode).Failed());
  // The root row and B.EXE, B.EXE\DEEP and SUB make four.
  EXPECT_EQ(count_, 4);
  EXPECT_EQ(pc_.Row(4).substr(1, 31), "Total Sub-directories Found = 4");
}

TEST_F(ScanOnScreenTest, EscStopsTheScanOtherKeysAreLeft) {
  // Esc is pending before the scan starts, so the first look stops it before any entry: the count
  // stays 0, abort_ becomes 1, and the outcome is still no failure.
  pc_.host.PushKey({27, machine::kScanEsc});
  ASSERT_FALSE(Scan(dos::kAttrAllEntries).Failed());
  EXPECT_EQ(abort_, 1);
  EXPECT_EQ(count_, 0);
  EXPECT_EQ(pc_.host.Pending(), 0u) << "the Esc key was taken";
  pc_.host.PushKey({'x', 45});
  // ScanDirectory returns at once while abort is nonzero, so it is reset first.
  abort_ = 0;
  ASSERT_FALSE(Scan(dos::kAttrAllEntries).Failed());
  EXPECT_EQ(abort_, 0);
  EXPECT_EQ(count_, 6);
  machine::KeyPair key;
  EXPECT_TRUE(pc_.machine.PeekKey(key));
  EXPECT_EQ(key.character, 'x');
}

TEST_F(ScanOnScreenTest, AFullArrayBeepsOnce) {
  ASSERT_EQ(rig_.Control(kStoreRelease, DirArray), 0);
  // Room for two directory rows: the root takes element 1 and the first subdirectory element 2;
  // the next one fills the array, which sets abort_ and beeps, and later directories are only
  // counted, with no more beeps.
  ASSERT_EQ(rig_.Allocate(kStoreAllocateConventional, DirArray, 30000, 2), 0);
  const int bells = pc_.host.Bells();
  ASSERT_FALSE(Scan(kScanDirectoryMode).Failed());
  EXPECT_EQ(abort_, 1);
  EXPECT_EQ(count_, 2);
  EXPECT_EQ(pc_.host.Bells(), bells + 1);
}

}  // namespace
}  // namespace quirval::browser
