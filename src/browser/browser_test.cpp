#include "browser/browser.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "catalogue/memory_reservation.h"
#include "catalogue/record_codec.h"
#include "catalogue/record_store.h"
#include "dos/dos_memory.h"
#include "dos/ems.h"
#include "machine/keymap.h"
#include "testing/temp_drive_test_support.h"
#include "testing/test_machine.h"
#include "browser/main_frame.h"
#include "console/keyboard.h"

namespace quirval::browser {

using catalogue::BrandState;
using catalogue::DecodeFileRow;
using catalogue::EncodeFileRow;
using catalogue::FileArray;
using catalogue::FileRow;
using catalogue::FileRowEditor;
using catalogue::FileRowView;
using catalogue::GetWholeRecord;
using catalogue::RecordStore;
using catalogue::ReserveArrayMemory;
using console::ReadKey;
namespace {

using namespace quirval::dos; using namespace quirval::machine; using namespace quirval::testing_support;

// A machine with the record arrays reserved and n files in the list.
class BrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ReserveArrayMemory(memory, ems, store, false).Ok());
    session.drive.currentDirectory = "C:\\WORK\\";
    session.currentDrive = "C";
    session.mouseButtonCount = 2;
    uint16_t buttons = 0;
    pc.machine.MouseResetDriver();
    (void)buttons;
  }
  void TearDown() override {
  }

  void AddFiles(int n) {
    for (int i = 1; i <= n; ++i) {
      FileRow row;
      row.name = "FILE" + std::to_string(i) + ".EXE";
      row.size = 1000 * i;
      row.date = {3, i % 28 + 1, 1990};
      row.brandPosition = row.size + 1;
      row.dirPath = "C:\\WORK\\";
      int status = 0;
      store.PutRecord(FileArray, i, EncodeFileRow(row), status);
      ASSERT_EQ(0, status);
    }
    session.fileCount = static_cast<int16_t>(n);
  }

  // Runs the browser on the queued input; it must end with Q or Esc Y.
  void Run() {
    DrawMainFrame(pc, theme.colours.NormalAttr, theme.colours.HeadAttr);
    DrawKeyLegend(pc, theme.colours.TitleAttr, theme.colours.PanelAttr, session.drive.volumeLabel);
    exit = Browse(pc, session, options, theme, services, commands);
  }
  void Keys(std::initializer_list<KeyPair> keys) {
    for (const auto& key : keys) pc.host.PushKey(key);
  }
  // The file record of element k.
  FileRow Row(int k) {
    std::string record;
    int status = 0;
    GetWholeRecord(store, FileArray, k, record, status);
    const std::optional<FileRow> row = DecodeFileRow(record);
    EXPECT_TRUE(row) << "element " << k << ": " << record;
    return row.value_or(FileRow{});
  }
  uint8_t Attr(int row, int column) { return pc.machine.Video().Attr(row, column); }
  std::string Cells(int row, int column, int count) { return pc.Row(row).substr(column - 1, count); }

  TestMachine pc;
  BrowserCommands commands;  // what the shell would give the browser
  BrowserExit exit = BrowserExit::kQuit;  // how the last Run ended
  DosMemory memory;
  Ems ems{EmsConfig{}};
  RecordStore store{memory, ems};
  testing_support::TempDrives drives{"browser"};
  BrowserServices services{store, drives.Files(), memory};
  BrowserSession session;
  RunOptions options;
  Theme theme;
};

const KeyPair kDown = ScanKey(kScanDown);
const KeyPair kUp = ScanKey(kScanUp);
const KeyPair kEnter = CharKey(13);
const KeyPair kQ = CharKey('q');

TEST_F(BrowserTest, EmptyListBeepsForRecordKeys) {
  session.fileCount = 0;
  Keys({kDown, kEnter, ScanKey(kScanEnd), CharKey('s'), FunctionKey(1), kQ});
  Run();
  EXPECT_EQ(BrowserExit::kRescan, exit);
  EXPECT_EQ(5, pc.host.Bells());
  EXPECT_EQ(0x4F, Attr(8, 2));  // the bar on row 8
  EXPECT_EQ("File= 0     ", Cells(3, 32, 12));
  EXPECT_EQ("Tagged=0   ", Cells(3, 45, 11));
}

TEST_F(BrowserTest, RowsShowTheRecords) {
  AddFiles(5);
  Keys({kQ});
  Run();
  EXPECT_EQ("FILE1.EXE   ", Cells(8, 2, 12));
  EXPECT_EQ("          1,000", Cells(8, 15, 15));
  EXPECT_EQ("03/02/90", Cells(8, 31, 8));
  EXPECT_EQ("FILE5.EXE   ", Cells(12, 2, 12));
  EXPECT_EQ(std::string(12, ' '), Cells(13, 2, 12));
  EXPECT_EQ("Total Files Found = 5", Cells(3, 2, 21));
  EXPECT_EQ("C:\\WORK\\", Cells(5, 2, 8));
  EXPECT_EQ(0x4F, Attr(8, 40));
  EXPECT_EQ(0x07, Attr(9, 40));
}

// The size column keeps its first column for the tag mark: no size is ever
// shown as a smaller number, tagged or not.
TEST_F(BrowserTest, LargeSizesShowWholeOrAsOverflow) {
  struct Case {
    const char* name;
    uint64_t size;
    std::string shown;      // columns 16 to 29
  };
  const Case cases[] = {
      {"eleven digits grouped", 99999999999, "99,999,999,999"},
      {"twelve digits plain", 123456789012, "  123456789012"},
      {"a terabyte", 1000000000000, " 1000000000000"},
      {"fourteen digits", 99999999999999, "99999999999999"},
      {"fifteen digits", 100000000000000, "%             "},
      {"the record's largest", 999999999999999, "%             "},
  };
  int k = 0;
  for (const Case& c : cases) {
    FileRow row;
    row.name = "BIG" + std::to_string(++k) + ".DAT";
    row.size = c.size;
    row.dirPath = "C:\\WORK\\";
    int status = 0;
    store.PutRecord(FileArray, k, EncodeFileRow(row), status);
    ASSERT_EQ(0, status);
  }
  session.fileCount = static_cast<int16_t>(k);
  // Tag every second row from the second one.
  Keys({kDown, kEnter, kDown, kEnter, kDown, kEnter, kQ});
  Run();
  for (int i = 0; i < k; ++i) {
    const bool tagged = i % 2 == 1;
    EXPECT_EQ(std::string(1, tagged ? '\x11' : ' ') + cases[i].shown, Cells(8 + i, 15, 15)) << cases[i].name;
  }
  // One of the tagged sizes may stand for a larger one: the total is not known.
  EXPECT_EQ("%" + std::string(16, ' '), Cells(4, 42, 17));
}

TEST_F(BrowserTest, BytesTaggedShowsTotalsWhole) {
  const int64_t sixGiB = int64_t{6} << 30;
  for (int i = 1; i <= 2; ++i) {
    FileRow row;
    row.name = "DISK" + std::to_string(i) + ".IMG";
    row.size = static_cast<uint64_t>(sixGiB);
    row.dirPath = "C:\\WORK\\";
    int status = 0;
    store.PutRecord(FileArray, i, EncodeFileRow(row), status);
    ASSERT_EQ(0, status);
  }
  session.fileCount = 2;
  Keys({kEnter, kEnter, kQ});
  Run();
  EXPECT_EQ(std::to_string(2 * sixGiB) + std::string(6, ' '), Cells(4, 42, 17));
}

TEST_F(BrowserTest, EndAndPagingPositions) {
  struct Case {
    const char* name;
    int files;
    std::vector<KeyPair> keys;
    int cursorRow;
    std::string fileNumber;  // "File= " counter
    std::string firstRowName;
  };
  const Case cases[] = {
      {"end with 5", 5, {ScanKey(kScanEnd)}, 12, "5     ", "FILE1.EXE   "},
      {"pgdn from 1 with 5", 5, {ScanKey(kScanPgDn)}, 12, "5     ", "FILE1.EXE   "},
      {"end with 100", 100, {ScanKey(kScanEnd)}, 18, "100   ", "FILE90.EXE  "},
      {"pgdn with 100", 100, {ScanKey(kScanPgDn)}, 8, "16    ", "FILE16.EXE  "},
      {"pgdn pgdn pgup", 100, {ScanKey(kScanPgDn), ScanKey(kScanPgDn), ScanKey(kScanPgUp)}, 8, "16    ",
       "FILE16.EXE  "},
      {"pgdn pgup from 16", 100, {ScanKey(kScanPgDn), ScanKey(kScanPgUp)}, 8, "1     ", "FILE1.EXE   "},
      {"end then pgup from 100", 100, {ScanKey(kScanEnd), ScanKey(kScanPgUp)}, 8, "85    ", "FILE85.EXE  "},
      {"down past the window scrolls", 100, std::vector<KeyPair>(11, kDown), 18, "12    ", "FILE2.EXE   "},
      {"up on first changes nothing", 5, {kUp}, 8, "1     ", "FILE1.EXE   "},
      {"down on last changes nothing", 5, {ScanKey(kScanEnd), kDown}, 12, "5     ", "FILE1.EXE   "},
      {"home", 100, {ScanKey(kScanEnd), ScanKey(kScanHome)}, 8, "1     ", "FILE1.EXE   "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestMachine fresh;
    fresh.machine.MouseResetDriver();
    AddFiles(c.files);
    for (const auto& key : c.keys) fresh.host.PushKey(key);
    fresh.host.PushKey(kQ);
    DrawMainFrame(fresh, theme.colours.NormalAttr, theme.colours.HeadAttr);
    Browse(fresh, session, options, theme, services);
    EXPECT_EQ(c.fileNumber, fresh.Row(3).substr(37, 6));
    EXPECT_EQ(c.firstRowName, fresh.Row(8).substr(1, 12));
    EXPECT_EQ(0x4F, fresh.machine.Video().Attr(c.cursorRow, 2));
  }
}

TEST_F(BrowserTest, PageUpFromFortyAndThirty) {
  for (const auto& [downs, expectedCurrent, expectedFirst] :
       std::vector<std::tuple<int, std::string, std::string>>{{39, "25    ", "FILE25.EXE  "},
                                                              {29, "1     ", "FILE1.EXE   "}}) {
    TestMachine fresh;
    AddFiles(100);
    for (int i = 0; i < downs; ++i) fresh.host.PushKey(kDown);
    fresh.host.PushKey(ScanKey(kScanPgUp));
    fresh.host.PushKey(kQ);
    Browse(fresh, session, options, theme, services);
    EXPECT_EQ(expectedCurrent, fresh.Row(3).substr(37, 6));
    EXPECT_EQ(expectedFirst, fresh.Row(8).substr(1, 12));
  }
}

TEST_F(BrowserTest, EnterTagsAndMovesDown) {
  AddFiles(3);
  Keys({kEnter, kEnter, kUp, kEnter, ScanKey(kScanEnd), kEnter, kQ});
  Run();
  EXPECT_TRUE(Row(1).tagged);
  EXPECT_FALSE(Row(2).tagged);  // tagged then untagged
  EXPECT_TRUE(Row(3).tagged);   // Enter on the last stays there
  EXPECT_EQ("Tagged=2   ", Cells(3, 45, 11));
  // The last Enter moved nothing, but the byte total follows the tag too.
  EXPECT_EQ("4000      ", Cells(4, 42, 10));
  EXPECT_EQ(0x4F, Attr(10, 2));
  EXPECT_EQ(0x30, Attr(8, 2));  // tagged row
  EXPECT_EQ("\x11", Cells(8, 15, 1));
  EXPECT_EQ(0x07, Attr(9, 2));
}

// A directory path longer than the record buffer's 68 characters for it
// survives tagging and untagging whole.
TEST_F(BrowserTest, TaggingKeepsALongDirectoryPathWhole) {
  std::string path = "C:\\";
  for (int level = 0; level < 12; ++level) path += "DIRNAM" + std::to_string(10 + level) + "\\";
  FileRow row;
  row.name = "DEEP.EXE";
  row.brandPosition = 1;
  row.dirPath = path;
  int status = 0;
  store.PutRecord(FileArray, 1, EncodeFileRow(row), status);
  ASSERT_EQ(0, status);
  session.fileCount = 1;
  Keys({kEnter, kQ});
  Run();
  EXPECT_TRUE(Row(1).tagged);
  EXPECT_EQ(path, Row(1).dirPath);
}

TEST_F(BrowserTest, SelectionFollowsTaggingOrder) {
  AddFiles(10);
  BrowserState state(pc, session, options, theme, services);
  state.visibleRows = 10;
  for (int k : {7, 3, 9}) {
    state.current = k;
    state.cursorRow = 8;
    FetchRecord(state, k);
    FileRowEditor(state.record).SetTagged(true);
    StoreRecord(state, k, "test");
    state.tags.Append(k);
    ++state.taggedCount;
  }
  state.tags.Remove(3);
  --state.taggedCount;
  std::vector<int> order;
  ForEachSelected(state, "step", [&](BrowserState&, int k) {
    order.push_back(k);
    return true;
  });
  EXPECT_EQ((std::vector<int>{7, 9}), order);
  EXPECT_FALSE(Row(7).tagged);
  EXPECT_EQ(0, state.taggedCount);
  EXPECT_TRUE(state.tags.Empty());
}

TEST_F(BrowserTest, NoTagsSelectsTheCurrentRecordWithoutMarkingIt) {
  AddFiles(4);
  BrowserState state(pc, session, options, theme, services);
  state.current = 2;
  std::vector<int> order;
  ForEachSelected(state, "step", [&](BrowserState& s, int k) {
    order.push_back(k);
    EXPECT_FALSE(FileRowView(s.record).Tagged());
    return true;
  });
  EXPECT_EQ((std::vector<int>{2}), order);
}

TEST_F(BrowserTest, EscDuringASelectionStopsTheWork) {
  AddFiles(4);
  BrowserState state(pc, session, options, theme, services);
  for (int k : {1, 2, 3}) {
    state.tags.Append(k);
    ++state.taggedCount;
  }
  pc.host.PushKey(CharKey(27));
  std::vector<int> order;
  ForEachSelected(state, "step", [&](BrowserState&, int k) {
    order.push_back(k);
    return true;
  });
  EXPECT_EQ((std::vector<int>{1}), order);
  uint16_t scan = 0, character = 0;
  ReadKey(pc, scan, character);
  EXPECT_EQ(27, character);  // the Esc is still waiting
}

TEST_F(BrowserTest, UntagAllClearsMarks) {
  AddFiles(3);
  Keys({kEnter, kEnter, FunctionKey(1), kQ});
  Run();
  EXPECT_FALSE(Row(1).tagged);
  EXPECT_FALSE(Row(2).tagged);
  EXPECT_EQ("Tagged=0   ", Cells(3, 45, 11));
  EXPECT_EQ(std::string(20, ' '), Cells(1, 35, 20));
}

TEST_F(BrowserTest, EscAsksAndYQuits) {
  AddFiles(2);
  Keys({CharKey(27), CharKey('n'), CharKey(27), CharKey('y')});
  Run();
  EXPECT_EQ(BrowserExit::kQuit, exit);
  EXPECT_EQ("Are you SURE you want to", Cells(13, 28, 24));
  EXPECT_EQ("exit QUIRVAL (Y/N)", Cells(14, 32, 18));
  EXPECT_EQ(0x4F, Attr(14, 32));
}

TEST_F(BrowserTest, ClickOnYesOfTheExitBox) {
  AddFiles(2);
  Keys({CharKey(27)});
  pc.host.PushClick(46, 14);
  Run();
  EXPECT_EQ(BrowserExit::kQuit, exit);
}

TEST_F(BrowserTest, MouseOnRowsArrowsAndLegend) {
  AddFiles(20);
  pc.host.PushClick(30, 12);  // row 12: record 5 becomes current
  pc.host.PushClick(30, 12);  // again: tags it without moving
  pc.host.PushClick(80, 18);  // scroll arrow down
  pc.host.PushClick(5, 19);   // bottom row: down
  pc.host.PushClick(30, 16);  // beyond? no, record 9
  pc.host.PushClick(13, 21);  // a legend gap: bell
  pc.host.PushClick(73, 22);  // Q
  Run();
  EXPECT_EQ(BrowserExit::kRescan, exit);
  EXPECT_TRUE(Row(5).tagged);
  EXPECT_EQ("9     ", Cells(3, 38, 6));
  EXPECT_EQ(1, pc.host.Bells());
}

// A press on the scroll arrow whose release comes a little later (as a
// terminal sends them) is one click: one row. A button held on the arrow
// repeats once the repeat delay has passed.
TEST_F(BrowserTest, ScrollArrowClickStepsOnceAndAHeldButtonRepeats) {
  AddFiles(40);
  struct Case {
    int pausesHeld;
    int lowest, highest;  // where the bar may end
  };
  const Case cases[] = {
      {1, 2, 2},
      {3, 2, 2},  // a slow click, still shorter than the repeat delay
      {30, 10, 40},
  };
  for (const auto& c : cases) {
    HostEvent press;
    press.kind = HostEvent::kMousePress;
    press.column = 79;  // column 80, row 18: the down arrow
    press.row = 17;
    HostEvent release = press;
    release.kind = HostEvent::kMouseRelease;
    pc.host.Push(press);
    for (int i = 0; i < c.pausesHeld; ++i) pc.host.PushPause();
    pc.host.Push(release);
    Keys({kQ});
    Run();
    const int current = std::stoi(Cells(3, 38, 6));
    EXPECT_GE(current, c.lowest) << c.pausesHeld;
    EXPECT_LE(current, c.highest) << c.pausesHeld;
  }
}

// Keys whose commands live above the browser reach them through the table
// the shell gives; a key without one rings the bell.
TEST_F(BrowserTest, CommandsFromAboveAreCalledByKey) {
  AddFiles(3);
  std::vector<std::string> calls;
  int redraws = 0;
  commands[0x17] = [&](BrowserState& s) {  // I
    calls.push_back("I on " + std::to_string(s.current));
    return ++redraws == 1 ? CommandResult::kRedrawList : CommandResult::kRescan;
  };
  Keys({kDown, CharKey('i'), CharKey('z'), CharKey('i')});
  Run();
  EXPECT_EQ((std::vector<std::string>{"I on 2", "I on 2"}), calls);
  EXPECT_EQ(BrowserExit::kRescan, exit);
  EXPECT_EQ(1, pc.host.Bells());  // Z has no command
}

TEST_F(BrowserTest, ClickBelowTheLastRecordDoesNothing) {
  AddFiles(3);
  pc.host.PushClick(30, 15);
  Keys({kQ});
  Run();
  EXPECT_EQ("1     ", Cells(3, 38, 6));
  EXPECT_EQ(0, pc.host.Bells());
}

TEST_F(BrowserTest, ViewSwitches) {
  AddFiles(2);
  Keys({CharKey('t'), ScanKey(kScanRight), ScanKey(kScanRight), kQ});
  Run();
  EXPECT_EQ("Time", Cells(7, 33, 4));
  EXPECT_EQ("    Dos Path     ", Cells(7, 51, 17));
  EXPECT_EQ("00:00:00", Cells(8, 31, 8));
  EXPECT_EQ("C:\\WORK\\", Cells(8, 45, 8));
  EXPECT_EQ(1, pc.host.Bells());  // the second Right
}

TEST_F(BrowserTest, RecursionNeedsTheFullMask) {
  AddFiles(1);
  session.maskExt = "EXE";
  Keys({CharKey('r'), kQ});
  Run();
  EXPECT_EQ("Invalid-F9!", Cells(3, 59, 11));
  EXPECT_FALSE(session.recurse);
}

TEST_F(BrowserTest, OnlyBrandedSwitchRescans) {
  AddFiles(1);
  Keys({CharKey('o')});
  Run();
  EXPECT_EQ(BrowserExit::kRescan, exit);
  EXPECT_TRUE(session.brandedOnly);
}

TEST_F(BrowserTest, SortKeepsTagsAndEscLeavesTheList) {
  AddFiles(12);  // FILE1, FILE10, FILE11, FILE12, FILE2, ... by name
  Keys({kDown, kEnter, CharKey('s'), CharKey(27), CharKey('s'), FunctionKey(7), kQ});
  Run();
  EXPECT_EQ("FILE10.EXE", Row(2).name);
  EXPECT_TRUE(Row(5).tagged);  // FILE2 moved to 5
  EXPECT_EQ("Tagged=1   ", Cells(3, 45, 11));
  EXPECT_EQ("1     ", Cells(3, 38, 6));
}

TEST_F(BrowserTest, PurgeTakesOutDeletedRecords) {
  AddFiles(5);
  BrowserState state(pc, session, options, theme, services);
  state.visibleRows = 5;
  for (int k : {2, 4}) {
    FetchRecord(state, k);
    FileRowEditor(state.record).SetBrand(BrandState::kDeleted);
    StoreRecord(state, k, "test");
  }
  PurgeDeletedRecords(state, 2, true);
  EXPECT_EQ("Updating = 2        ", pc.Row(1).substr(34, 20));  // stopped at the second
  EXPECT_EQ(3, session.fileCount);
  EXPECT_EQ("FILE3.EXE", Row(2).name);
  EXPECT_EQ(3, state.visibleRows);
  EXPECT_EQ(1, state.current);
}

}  // namespace
}  // namespace quirval::browser

namespace quirval::browser {
namespace {

TEST_F(BrowserTest, RefreshSqueezesOutDeletedFilesWithE) {
  AddFiles(10);
  options.emsRequested = true;
  BrowserState marker(pc, session, options, theme, services);
  for (int k : {2, 5}) {
    FetchRecord(marker, k);
    FileRowEditor(marker.record).SetBrand(BrandState::kDeleted);
    StoreRecord(marker, k, "test");
  }
  Keys({ScanKey(kScanEnd), kEnter, CharKey('f'), kQ});  // tags FILE10, then refresh
  Run();
  EXPECT_EQ("Total Files Found = 8", Cells(3, 2, 21));
  EXPECT_EQ("FILE3.EXE", Row(2).name);
  EXPECT_EQ("FILE10.EXE", Row(8).name);
  EXPECT_TRUE(Row(8).tagged);
  EXPECT_EQ("Tagged=1", Cells(3, 45, 8));
  EXPECT_EQ("1     ", Cells(3, 38, 6));
  EXPECT_EQ(std::string(12, ' '), Cells(16, 2, 12));
}

TEST_F(BrowserTest, RefreshNeedsE) {
  AddFiles(2);
  Keys({CharKey('f'), kQ});
  Run();
  EXPECT_EQ(1, pc.host.Bells());
}

TEST_F(BrowserTest, ErrorReportCarriesOnOrEnds) {
  AddFiles(1);
  BrowserState state(pc, session, options, theme, services);
  pc.host.PushKey(machine::CharKey(' '));
  FetchRecord(state, 9999);  // beyond the array
  EXPECT_EQ("Function :Error fetching a record", pc.Row(2).substr(0, 33));
  EXPECT_EQ("OCLOG 026 Error = 8", pc.Row(3).substr(0, 19));
  EXPECT_FALSE(pc.machine.EndRequested());
  pc.host.PushKey(machine::CharKey(27));
  FetchRecord(state, 9999);  // Esc: the call comes back, the end is requested
  EXPECT_TRUE(pc.machine.EndRequested());
  EXPECT_NE(0, pc.machine.EndStatus());  // it ends on an error
  EXPECT_EQ("Function :Error fetching a record\nOCLOG 026 Error = 8\n", pc.machine.EndMessage());
  FetchRecord(state, 9999);  // ending already: no second report, no key taken
  EXPECT_EQ(0u, pc.host.Pending());
  EXPECT_EQ("Function :Error fetching a record\nOCLOG 026 Error = 8\n", pc.machine.EndMessage());
}

// Esc on an error report in the middle of a selection: the file in hand is
// finished and stored, no other file is worked on, every tag is taken off,
// and the browser returns instead of waiting for the next key.
TEST_F(BrowserTest, EndRequestedDuringASelectionFinishesTheStepAndReturns) {
  AddFiles(4);
  BrowserState state(pc, session, options, theme, services);
  for (int k : {1, 2, 3}) {
    state.tags.Append(k);
    ++state.taggedCount;
  }
  std::vector<int> order;
  bool finishedAfterReport = false;
  ForEachSelected(state, "step", [&](BrowserState& s, int k) {
    order.push_back(k);
    pc.host.PushKey(CharKey(27));
    FatalReport(pc, "A step", 5);
    finishedAfterReport = true;  // the step goes on after the report
    FileRowEditor(s.record).SetBrand(BrandState::kReadable);
    return true;
  });
  EXPECT_EQ((std::vector<int>{1}), order);
  EXPECT_TRUE(finishedAfterReport);
  EXPECT_EQ(BrandState::kReadable, Row(1).brandState);  // stored
  for (int k : {1, 2, 3}) EXPECT_FALSE(Row(k).tagged) << k;
  EXPECT_EQ(0, state.taggedCount);

  Keys({kDown, kDown});  // never read: the browser returns at once
  Run();
  EXPECT_EQ(2u, pc.host.Pending());
}

}  // namespace
}  // namespace quirval::browser
