#include "dialogs/directory_tree.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/directory_scanner.h"
#include "catalogue/record_codec.h"
#include "catalogue/record_store.h"
#include "testing/record_store_test_support.h"
#include "testing/recording_scan_status_test_support.h"
#include "dos/host_dos_files.h"
#include "machine/keymap.h"
#include "testing/test_machine.h"

namespace quirval::dialogs {

using catalogue::DecodeDirRow;
using catalogue::DirArray;
using catalogue::DirRow;
using catalogue::DirRowView;
using catalogue::EncodeNewDirRow;
using catalogue::RecordStore;
using catalogue::ScanDirectory;
using catalogue::ScanOptions;
using catalogue::TreeLabelPlace;
using catalogue::kDirCapacity;
using catalogue::kScanDirectoryMode;
using catalogue::kStoreAllocateConventional;
namespace {

using machine::CharKey;
using machine::KeyPair;
using machine::ScanKey;

constexpr uint8_t kNormal = 0x07;
constexpr uint8_t kHighlight = 0x4F;
constexpr uint8_t kPathColour = 0x0F;

const KeyPair kEscKey = CharKey(27);
const KeyPair kEnterKey = CharKey(13);
const KeyPair kUp = ScanKey(machine::kScanUp);
const KeyPair kDown = ScanKey(machine::kScanDown);
const KeyPair kLeft = ScanKey(machine::kScanLeft);
const KeyPair kRight = ScanKey(machine::kScanRight);
const KeyPair kHome = ScanKey(machine::kScanHome);
const KeyPair kEnd = ScanKey(machine::kScanEnd);

// A screen row of the tree written the way the tests read it: the
// characters of the row, then spaces to column 80.
std::string Line(std::string text) {
  text.resize(80, ' ');
  return text;
}

std::string Repeat(char c, int count) { return std::string(static_cast<size_t>(count), c); }

// C:\ with DOS and WINDOWS, UTIL inside DOS.
const std::vector<std::string> kSmallDrive = {"C:\\", "C:\\DOS", "C:\\DOS\\UTIL", "C:\\WINDOWS"};

// Where the tree drew a directory's name, and the tree line it gave it.
struct Placed {
  std::optional<TreeLabelPlace> label;
  std::optional<int> line;
  bool operator==(const Placed&) const = default;
};

Placed PlacementOf(const std::string& record) {
  const DirRowView view(record);
  return {view.Label(), view.TreeLine()};
}

class DirectoryTreeTest : public ::testing::Test {
 protected:
  DirectoryTreeTest() {
    EXPECT_EQ(rig_.Allocate(kStoreAllocateConventional, DirArray, 120000, kDirCapacity), 0);
    figures_.volumeLabel = "MYDISK";
  }

  void Fill(const std::vector<std::string>& paths) {
    for (size_t i = 0; i < paths.size(); ++i) {
      ASSERT_EQ(rig_.Put(DirArray, static_cast<int>(i) + 1, EncodeNewDirRow(paths[i])), 0);
    }
    count_ = static_cast<int>(paths.size());
  }

  // Queues the keys and runs the tree until it returns; the choice becomes
  // the current directory, as the listing takes it.
  std::string Run(const std::vector<KeyPair>& keys, uint16_t mouse = 0) {
    for (const KeyPair& key : keys) pc_.host.PushKey(key);
    current_ = DirectoryTree(pc_, rig_.store, current_, figures_, mouse, kNormal, kHighlight, kPathColour, count_);
    return current_;
  }

  std::string Record(int element) { return rig_.Text(DirArray, element); }
  Placed Placement(int element) { return PlacementOf(Record(element)); }
  std::string Row(int row) { return pc_.Row(row); }
  char Cell(int row, int column) { return static_cast<char>(pc_.machine.Video().Char(row, column)); }
  uint8_t Attr(int row, int column) { return pc_.machine.Video().Attr(row, column); }
  // Columns of a row painted in the highlight colour.
  std::vector<int> HighlightedColumns(int row) {
    std::vector<int> columns;
    for (int column = 1; column <= 80; ++column) {
      if (Attr(row, column) == kHighlight) columns.push_back(column);
    }
    return columns;
  }
  std::vector<int> Span(int first, int length) {
    std::vector<int> columns;
    for (int i = 0; i < length; ++i) columns.push_back(first + i);
    return columns;
  }

  testing_support::TestMachine pc_;
  testing_support::StoreRig rig_;
  std::string current_ = "C:\\";
  TreeFigures figures_;
  int count_ = 0;
};

TEST(PathHelpersTest, TailAfterTheNthBackslash) {
  const struct {
    const char* text;
    int n;
    const char* tail;
  } cases[] = {
      {"C:\\DOS\\UTIL", 1, "DOS\\UTIL"},
      {"C:\\DOS\\UTIL", 2, "UTIL"},
      {"C:\\DOS\\UTIL", 3, ""},   // fewer backslashes than n
      {"C:\\DOS\\UTIL", 0, ""},
      {"C:\\DOS\\UTIL", -1, ""},
      {"C:\\", 1, ""},            // the root's label is empty
      {"C:\\DOS\\", 2, ""},       // a backslash at the very end
      {"", 1, ""},
      {"\\\\X", 2, "X"},
  };
  for (const auto& c : cases) EXPECT_EQ(PathTail(c.text, c.n), c.tail) << c.text << " " << c.n;
}

TEST_F(DirectoryTreeTest, DrawsTheSmallDriveWithTheRootWordAndLineCharacters) {
  Fill(kSmallDrive);
  EXPECT_EQ(Run({kEscKey}), "C:\\");
  EXPECT_EQ(Row(1).substr(69), "MYDISK     ");
  EXPECT_EQ(Row(2), Line("C:\\"));
  EXPECT_EQ(Attr(2, 1), kPathColour);
  EXPECT_EQ(Attr(2, 10), 0);
  EXPECT_EQ(Row(3), Line("R"));
  EXPECT_EQ(Row(4), Line("o\xBF"));
  EXPECT_EQ(Row(5), Line("o\xC3" "DOS" + Repeat('\xC4', 9) + "\x10" "UTIL"));
  EXPECT_EQ(Row(6), Line("t\xC0" "WINDOWS"));
  for (int row = 7; row <= 25; ++row) EXPECT_EQ(Row(row), Line("")) << row;
  // The root's highlight is the word Root.
  for (int row = 3; row <= 6; ++row) EXPECT_EQ(HighlightedColumns(row), std::vector<int>{1}) << row;
  EXPECT_EQ(Attr(5, 3), kNormal);

  EXPECT_EQ(Placement(1), (Placed{TreeLabelPlace{4, 3, 0}, 2}));
  EXPECT_EQ(Placement(2), (Placed{TreeLabelPlace{5, 3, 3}, 3}));
  EXPECT_EQ(Placement(3), (Placed{TreeLabelPlace{5, 16, 4}, 3}));
  EXPECT_EQ(Placement(4), (Placed{TreeLabelPlace{6, 3, 7}, 4}));
  EXPECT_EQ(DecodeDirRow(Record(3)), (DirRow{TreeLabelPlace{5, 16, 4}, 3, "C:\\DOS\\UTIL"}));
  EXPECT_EQ(current_, "C:\\");
}

struct KeyCase {
  const char* name;
  const char* currentDirectory;
  std::vector<KeyPair> keys;
  const char* result;
  int bells;
};

TEST_F(DirectoryTreeTest, KeysMoveTheHighlightThroughTheSmallDrive) {
  const KeyCase cases[] = {
      {"enter on the root", "C:\\", {kEnterKey}, "C:\\", 0},
      {"down from the root", "C:\\", {kDown, kEnterKey}, "C:\\DOS\\", 0},
      {"down twice", "C:\\", {kDown, kDown, kEnterKey}, "C:\\WINDOWS\\", 0},
      {"down past the last", "C:\\", {kDown, kDown, kDown, kEnterKey}, "C:\\WINDOWS\\", 1},
      {"up on the root", "C:\\", {kUp, kEnterKey}, "C:\\", 1},
      {"up back to the root", "C:\\", {kDown, kUp, kEnterKey}, "C:\\", 0},
      {"right into a subdirectory", "C:\\", {kDown, kRight, kEnterKey}, "C:\\DOS\\UTIL\\", 0},
      {"right on the root acts as down", "C:\\", {kRight, kEnterKey}, "C:\\DOS\\", 0},
      {"right without subdirectories", "C:\\", {kEnd, kRight, kEnterKey}, "C:\\WINDOWS\\", 0},
      {"left back to the parent", "C:\\", {kDown, kRight, kLeft, kEnterKey}, "C:\\DOS\\", 0},
      {"left on the second record acts as up", "C:\\", {kDown, kLeft, kEnterKey}, "C:\\", 0},
      {"up on the first of a level", "C:\\", {kDown, kRight, kUp, kEnterKey}, "C:\\DOS\\UTIL\\", 1},
      {"down on the last of a level", "C:\\", {kDown, kRight, kDown, kEnterKey}, "C:\\DOS\\UTIL\\", 1},
      {"end", "C:\\", {kEnd, kEnterKey}, "C:\\WINDOWS\\", 0},
      {"home after end", "C:\\", {kEnd, kHome, kEnterKey}, "C:\\", 0},
      {"a letter changes nothing", "C:\\", {CharKey('x'), kEnterKey}, "C:\\", 0},
      {"starts on the current directory", "C:\\DOS\\", {kEnterKey}, "C:\\DOS\\", 0},
      {"starts deep and goes up", "C:\\WINDOWS\\", {kUp, kEnterKey}, "C:\\DOS\\", 0},
      {"esc keeps the current directory", "C:\\DOS\\UTIL\\", {kDown, kEscKey}, "C:\\DOS\\UTIL\\", 1},
      {"esc after moving", "C:\\WINDOWS\\", {kHome, kEscKey}, "C:\\WINDOWS\\", 0},
  };
  Fill(kSmallDrive);
  for (const KeyCase& c : cases) {
    current_ = c.currentDirectory;
    const int bellsBefore = pc_.host.Bells();
    EXPECT_EQ(Run(c.keys), c.result) << c.name;
    EXPECT_EQ(current_, c.result) << c.name;
    EXPECT_EQ(pc_.host.Bells() - bellsBefore, c.bells) << c.name;
  }
}

TEST_F(DirectoryTreeTest, DownFromTheRootRedrawsWithoutTheRootAndUpBringsItBack) {
  Fill(kSmallDrive);
  Run({kDown, kEscKey});
  EXPECT_EQ(Row(2), Line("C:\\DOS"));
  EXPECT_EQ(Row(3), Line(""));
  // DOS is the first line now; the up arrow says the level goes on above.
  EXPECT_EQ(Row(4), Line(" \x18" "DOS" + Repeat('\xC4', 9) + "\x10" "UTIL"));
  EXPECT_EQ(Row(5), Line(" \xC0" "WINDOWS"));
  EXPECT_EQ(HighlightedColumns(4), Span(3, 3));
  EXPECT_EQ(Placement(2), (Placed{TreeLabelPlace{4, 3, 3}, 3}));

  Run({kDown, kUp, kEscKey});
  EXPECT_EQ(Row(3), Line("R"));
  EXPECT_EQ(Row(4), Line("o\xBF"));
  for (int row = 3; row <= 6; ++row) EXPECT_EQ(HighlightedColumns(row), std::vector<int>{1}) << row;
}

TEST_F(DirectoryTreeTest, MovingTheHighlightRepaintsTheOldOne) {
  Fill(kSmallDrive);
  current_ = "C:\\DOS\\";
  // From DOS, drawn first with the root above the screen, down to WINDOWS
  // on the next row.
  Run({kDown, kEscKey});
  EXPECT_EQ(Row(2), Line("C:\\WINDOWS"));
  EXPECT_EQ(HighlightedColumns(4), std::vector<int>{});
  EXPECT_EQ(HighlightedColumns(5), Span(3, 7));

  current_ = "C:\\";
  Run({kDown, kRight, kEscKey});
  EXPECT_EQ(Row(2), Line("C:\\DOS\\UTIL"));
  EXPECT_EQ(HighlightedColumns(4), Span(16, 4));
}

TEST_F(DirectoryTreeTest, OpensOnASubdirectoryWithAnUpArrowAtItsLevel) {
  Fill(kSmallDrive);
  current_ = "C:\\DOS\\UTIL\\";
  Run({kEscKey});
  EXPECT_EQ(Row(2), Line("C:\\DOS\\UTIL"));
  EXPECT_EQ(Row(3), Line(""));
  // The up arrows: UTIL's level and the top level both go on above.
  EXPECT_EQ(Row(4), Line(" \x18" + Repeat(' ', 12) + "\x18" "UTIL"));
  EXPECT_EQ(Row(5), Line(" \xC0" "WINDOWS"));
  EXPECT_EQ(HighlightedColumns(4), Span(16, 4));
  EXPECT_EQ(Placement(3), (Placed{TreeLabelPlace{4, 16, 4}, 3}));
}

// C:\A\B\C\D\E\F\G: G lies seven levels deep.
const std::vector<std::string> kDeepDrive = {
    "C:\\",
    "C:\\A",
    "C:\\A\\B",
    "C:\\A\\B\\C",
    "C:\\A\\B\\C\\D",
    "C:\\A\\B\\C\\D\\E",
    "C:\\A\\B\\C\\D\\E\\F",
    "C:\\A\\B\\C\\D\\E\\F\\G",
    "C:\\Z",
};

TEST_F(DirectoryTreeTest, SeventhLevelIsShownWithTheWindowShiftedBySix) {
  Fill(kDeepDrive);
  current_ = "C:\\A\\B\\C\\D\\E\\F\\G\\";
  EXPECT_EQ(Run({kEnterKey}), "C:\\A\\B\\C\\D\\E\\F\\G\\");
  EXPECT_EQ(Row(2), Line("C:\\A\\B\\C\\D\\E\\F\\G"));
  EXPECT_EQ(Row(4), Line("\x11\xC4G"));
  EXPECT_EQ(Row(5), Line(""));
  EXPECT_EQ(HighlightedColumns(4), Span(3, 1));
  for (int element = 2; element <= 7; ++element) EXPECT_EQ(Placement(element).label, std::nullopt) << element;
  EXPECT_EQ(Placement(8), (Placed{TreeLabelPlace{4, 3, 1}, 3}));
}

TEST_F(DirectoryTreeTest, RightAndLeftShiftTheWindowAcrossTheSixthLevel) {
  Fill(kDeepDrive);
  // From the root: A is drawn on its own line with F at the sixth level and
  // a run to the right edge for G.
  Run({kEscKey});
  EXPECT_EQ(Row(5), Line("o\xC3" "A" + Repeat('\xC4', 11) + "\x10" "B" + Repeat('\xC4', 11) + "\x10" "C" +
                         Repeat('\xC4', 11) + "\x10" "D" + Repeat('\xC4', 11) + "\x10" "E" +
                         Repeat('\xC4', 11) + "\x10" "F" + Repeat('\xC4', 10) + "\x10"));
  EXPECT_EQ(Row(6), Line("t\xC0Z"));

  const std::vector<KeyPair> toG = {kDown, kRight, kRight, kRight, kRight, kRight, kRight};
  std::vector<KeyPair> keys = toG;
  keys.push_back(kEscKey);
  Run(keys);
  EXPECT_EQ(Row(2), Line("C:\\A\\B\\C\\D\\E\\F\\G"));
  EXPECT_EQ(Row(4), Line("\x11\xC4G"));
  EXPECT_EQ(HighlightedColumns(4), Span(3, 1));

  keys = toG;
  keys.push_back(kLeft);
  keys.push_back(kEnterKey);
  EXPECT_EQ(Run(keys), "C:\\A\\B\\C\\D\\E\\F\\");
  // Back at offset 0, the screen starts with A's line.
  EXPECT_EQ(Row(4).substr(0, 4), " \x18" "A\xC4");
  EXPECT_EQ(Cell(4, 68), 'F');
  EXPECT_EQ(Cell(4, 79), '\x10');
  EXPECT_EQ(HighlightedColumns(4), Span(68, 1));
  EXPECT_EQ(Row(5), Line(" \xC0Z"));
}

TEST_F(DirectoryTreeTest, EndReachesADirectoryDeeperThanTwelveLevels) {
  std::vector<std::string> paths = {"C:\\"};
  std::string path = "C:";
  for (char name = 'A'; name <= 'M'; ++name) {  // 13 levels
    path += "\\";
    path += name;
    paths.push_back(path);
  }
  Fill(paths);
  EXPECT_EQ(Run({kEnd, kEnterKey}), path + "\\");
  // Level 13 is the first level of the window shifted by twelve.
  EXPECT_EQ(Row(4), Line("\x11\xC4M"));
  EXPECT_EQ(HighlightedColumns(4), Span(3, 1));
}

TEST_F(DirectoryTreeTest, LeftFromAShiftedWindowStartsWithTheLineOfTheParent) {
  std::vector<std::string> paths = {"C:\\"};
  std::string path = "C:";
  for (char name = 'A'; name <= 'N'; ++name) {  // 14 levels
    path += "\\";
    path += name;
    paths.push_back(path);
  }
  Fill(paths);
  current_ = "C:\\A\\B\\C\\D\\E\\F\\G\\H\\I\\J\\K\\L\\M\\";
  EXPECT_EQ(Run({kLeft, kEnterKey}), "C:\\A\\B\\C\\D\\E\\F\\G\\H\\I\\J\\K\\L\\");
  // Levels 7 to 12, G first; M goes on to the right.
  EXPECT_EQ(Row(4).substr(0, 4), "\x11\xC4G\xC4");
  EXPECT_EQ(Cell(4, 16), 'H');
  EXPECT_EQ(Cell(4, 68), 'L');
  EXPECT_EQ(Cell(4, 79), '\x10');
  EXPECT_EQ(HighlightedColumns(4), Span(68, 1));
}

// The root, A with 25 subdirectories, and B.
std::vector<std::string> CrowdedDrive() {
  std::vector<std::string> paths = {"C:\\", "C:\\A"};
  for (int i = 1; i <= 25; ++i) {
    char name[16];
    snprintf(name, sizeof name, "C:\\A\\X%02d", i);
    paths.emplace_back(name);
  }
  paths.emplace_back("C:\\B");
  return paths;
}

TEST_F(DirectoryTreeTest, DownArrowsMarkTheLevelsThatGoOnBelowTheScreen) {
  Fill(CrowdedDrive());
  Run({kEscKey});
  EXPECT_EQ(Row(4), Line("o\xBF"));
  EXPECT_EQ(Row(5), Line("o\xC3" "A" + Repeat('\xC4', 11) + "\x10" "X01"));
  EXPECT_EQ(Row(6), Line("t\xB3" + Repeat(' ', 12) + "\xC3" "X02"));
  EXPECT_EQ(Row(22), Line(" \xB3" + Repeat(' ', 12) + "\xC3" "X18"));
  EXPECT_EQ(Row(23), Line(" \xB3" + Repeat(' ', 12) + "\xC3" "X19"));
  EXPECT_EQ(Row(24), Line(" \x19" + Repeat(' ', 12) + "\x19"));
  EXPECT_EQ(Placement(21), (Placed{TreeLabelPlace{23, 16, 3}, 21}));   // X19, the last drawn
  EXPECT_EQ(Placement(22).label, std::nullopt);  // X20 did not fit
}

TEST(TreeFullTextTest, CountsTheDirectoriesLeftOut) {
  EXPECT_EQ(TreeFullText(0, false), "");
  EXPECT_EQ(TreeFullText(1, false), "Tree FULL! 1 directory not shown.");
  EXPECT_EQ(TreeFullText(12, false), "Tree FULL! 12 directories not shown.");
  EXPECT_EQ(TreeFullText(1, true), "Tree FULL! 1 or more directories not shown.");
  EXPECT_EQ(TreeFullText(40, true), "Tree FULL! 40 or more directories not shown.");
}

// A tree whose array could not hold every directory says so at the right of
// row 3, on every drawing, and the tree below it is drawn as before.
TEST_F(DirectoryTreeTest, AFullTreeSaysHowManyDirectoriesItLeavesOut) {
  Fill(CrowdedDrive());
  figures_.leftOut = 12;
  const std::string text = "Tree FULL! 12 directories not shown.";
  std::vector<KeyPair> keys = {kDown, kRight};
  for (int i = 0; i < 20; ++i) keys.push_back(kDown);
  keys.push_back(kEnterKey);
  EXPECT_EQ(Run(keys), "C:\\A\\X21\\");  // scrolled: drawn again
  EXPECT_EQ(Row(3), Line(std::string(80 - text.size(), ' ') + text));
  for (int column = 81 - static_cast<int>(text.size()); column <= 80; ++column) {
    EXPECT_EQ(Attr(3, column), kHighlight) << column;
  }
  EXPECT_EQ(Row(4), Line(" \x18" + Repeat(' ', 12) + "\x18" "X21"));
  // From the top: the R of Root stays beside it.
  current_ = "C:\\";
  Run({kEscKey});
  EXPECT_EQ(Row(3), Line("R" + std::string(79 - text.size(), ' ') + text));
  EXPECT_EQ(Row(24), Line(" \x19" + Repeat(' ', 12) + "\x19"));

  figures_.leftOut = 0;
  Run({kEscKey});
  EXPECT_EQ(Row(3), Line("R"));
}

TEST_F(DirectoryTreeTest, DownBelowTheScreenUpAndEndScrollTheList) {
  Fill(CrowdedDrive());
  // From A's line at the top, X20 is on row 23 and X21 below the screen.
  std::vector<KeyPair> keys = {kDown, kRight};
  for (int i = 0; i < 20; ++i) keys.push_back(kDown);
  keys.push_back(kEnterKey);
  EXPECT_EQ(Run(keys), "C:\\A\\X21\\");
  EXPECT_EQ(Row(4), Line(" \x18" + Repeat(' ', 12) + "\x18" "X21"));
  EXPECT_EQ(Row(5), Line(" \xB3" + Repeat(' ', 12) + "\xC3" "X22"));
  EXPECT_EQ(Row(8), Line(" \xB3" + Repeat(' ', 12) + "\xC0" "X25"));
  EXPECT_EQ(Row(9), Line(" \xC0" "B"));
  EXPECT_EQ(HighlightedColumns(4), Span(16, 3));

  // Up from a top line: the screen starts again with A's line.
  current_ = "C:\\A\\X10\\";
  EXPECT_EQ(Run({kUp, kEnterKey}), "C:\\A\\X09\\");
  EXPECT_EQ(Row(4), Line(" \x18" "A" + Repeat('\xC4', 11) + "\x10" "X01"));
  EXPECT_EQ(Row(12), Line(" \xB3" + Repeat(' ', 12) + "\xC3" "X09"));
  EXPECT_EQ(HighlightedColumns(12), Span(16, 3));

  // End: B with as many lines above it as fit.
  EXPECT_EQ(Run({kEnd, kEnterKey}), "C:\\B\\");
  EXPECT_EQ(Row(4), Line(" \x18" + Repeat(' ', 12) + "\x18" "X08"));
  EXPECT_EQ(Row(21), Line(" \xB3" + Repeat(' ', 12) + "\xC0" "X25"));
  EXPECT_EQ(Row(22), Line(" \xC0" "B"));
  EXPECT_EQ(HighlightedColumns(22), Span(3, 1));
}

struct ClickCase {
  const char* name;
  int column;
  int row;
  const char* result;
};

TEST_F(DirectoryTreeTest, RightClickChoosesTheDirectoryUnderThePointer) {
  const ClickCase cases[] = {
      {"on UTIL", 17, 5, "C:\\DOS\\UTIL\\"},
      {"first letter of WINDOWS", 3, 6, "C:\\WINDOWS\\"},
      {"last letter of DOS", 5, 5, "C:\\DOS\\"},
      {"on the word Root", 1, 4, "C:\\"},
      {"on an empty cell", 40, 12, "C:\\WINDOWS\\"},
      {"just after a label", 6, 5, "C:\\WINDOWS\\"},
  };
  Fill(kSmallDrive);
  for (const ClickCase& c : cases) {
    // End puts the cursor on WINDOWS with every label on the screen; the
    // key is taken before the click.
    pc_.host.PushKey(kEnd);
    pc_.host.PushClick(c.column, c.row, 1);
    const std::string result =
        DirectoryTree(pc_, rig_.store, current_, figures_, 1, kNormal, kHighlight, kPathColour, count_);
    EXPECT_EQ(result, c.result) << c.name;
  }
}

// Runs the tree in a thread of its own, so the test can give one input at
// a time and look at the screen in between.
class TreeSession {
 public:
  TreeSession(testing_support::TestMachine& pc, RecordStore& records, const std::string& currentDirectory,
              const TreeFigures& figures, int count, uint16_t mouse)
      : pc_(pc) {
    pc_.host.SetInteractive(true);
    thread_ = std::thread([this, &records, &currentDirectory, &figures, count, mouse] {
      try {
        result_ = DirectoryTree(pc_, records, currentDirectory, figures, mouse, kNormal, kHighlight, kPathColour,
                                count);
      } catch (const testing_support::ScriptEnded&) {
        result_ = "script ended";
      }
      pc_.host.MarkProgramEnded();
    });
    pc_.host.WaitUntilIdle();
  }
  ~TreeSession() { Finish(); }

  void Give(const std::function<void(testing_support::VirtualHost&)>& input) {
    input(pc_.host);
    pc_.host.WaitUntilIdle();
  }
  std::string Finish() {
    if (thread_.joinable()) {
      pc_.host.Close();
      thread_.join();
    }
    return result_;
  }
  std::string ShownRow(int row) { return testing_support::RowText(pc_.host.Shown(), row); }
  uint8_t ShownAttr(int row, int column) { return pc_.host.Shown().Attr(row, column); }

 private:
  testing_support::TestMachine& pc_;
  std::thread thread_;
  std::string result_;
};

TEST_F(DirectoryTreeTest, LeftClicksMoveTheHighlightAndArrowsActAsKeys) {
  Fill(kSmallDrive);
  TreeSession session(pc_, rig_.store, current_, figures_, count_, 1);
  // A left click on UTIL moves the highlight there.
  session.Give([](testing_support::VirtualHost& host) { host.PushClick(16, 5, 0); });
  EXPECT_EQ(session.ShownRow(2), Line("C:\\DOS\\UTIL"));
  EXPECT_EQ(session.ShownAttr(5, 16), kHighlight);
  EXPECT_EQ(session.ShownAttr(3, 1), kNormal);
  // A left click on the arrow in front of UTIL acts as Right: UTIL has no
  // subdirectory, nothing changes.
  session.Give([](testing_support::VirtualHost& host) { host.PushClick(15, 5, 0); });
  EXPECT_EQ(session.ShownRow(2), Line("C:\\DOS\\UTIL"));
  // A click on a label's line character does not select.
  session.Give([](testing_support::VirtualHost& host) { host.PushClick(2, 6, 0); });
  EXPECT_EQ(session.ShownRow(2), Line("C:\\DOS\\UTIL"));
  // The root is selected by a click on the word Root.
  session.Give([](testing_support::VirtualHost& host) { host.PushClick(1, 6, 0); });
  EXPECT_EQ(session.ShownRow(2), Line("C:\\"));
  EXPECT_EQ(session.ShownAttr(5, 16), kNormal);
  EXPECT_EQ(session.ShownAttr(6, 1), kHighlight);
  session.Give([](testing_support::VirtualHost& host) { host.PushKey(kEnterKey); });
  EXPECT_EQ(session.Finish(), "C:\\");
}

TEST_F(DirectoryTreeTest, ClickOnADownArrowActsAsDown) {
  Fill(CrowdedDrive());
  current_ = "C:\\A\\X19\\";
  TreeSession session(pc_, rig_.store, current_, figures_, count_, 1);
  EXPECT_EQ(session.ShownRow(4), Line(" \x18" + Repeat(' ', 12) + "\x18" "X19"));
  session.Give([](testing_support::VirtualHost& host) { host.PushKey(kHome); });
  EXPECT_EQ(session.ShownRow(24).substr(0, 16), " \x19" + Repeat(' ', 12) + "\x19 ");
  session.Give([](testing_support::VirtualHost& host) { host.PushClick(16, 22, 0); });  // X18
  EXPECT_EQ(session.ShownRow(2), Line("C:\\A\\X18"));
  session.Give([](testing_support::VirtualHost& host) { host.PushClick(15, 24, 0); });  // the arrow
  EXPECT_EQ(session.ShownRow(2), Line("C:\\A\\X19"));
  EXPECT_EQ(session.ShownAttr(23, 16), kHighlight);
  // Once more, with the right button: an arrow acts as its key only.
  session.Give([](testing_support::VirtualHost& host) { host.PushClick(15, 24, 1); });
  EXPECT_EQ(session.ShownRow(2), Line("C:\\A\\X20"));
  EXPECT_EQ(session.ShownRow(4), Line(" \x18" + Repeat(' ', 12) + "\x18" "X20"));
  session.Give([](testing_support::VirtualHost& host) { host.PushKey(kEnterKey); });
  EXPECT_EQ(session.Finish(), "C:\\A\\X20\\");
}

TEST_F(DirectoryTreeTest, ARecordThatCannotBeReadIsReportedAndTheTreeGoesOn) {
  // An array of three elements asked for a fourth: element 4 lies beyond
  // its capacity.
  testing_support::StoreRig small;
  ASSERT_EQ(small.Allocate(kStoreAllocateConventional, DirArray, 4000, 3), 0);
  ASSERT_EQ(small.Put(DirArray, 1, EncodeNewDirRow("C:\\")), 0);
  ASSERT_EQ(small.Put(DirArray, 2, EncodeNewDirRow("C:\\DOS")), 0);
  ASSERT_EQ(small.Put(DirArray, 3, EncodeNewDirRow("C:\\WINDOWS")), 0);
  {
    TreeSession session(pc_, small.store, current_, figures_, 4, 0);
    EXPECT_EQ(session.ShownRow(2), Line("OCLOG 025 Error = 8"));
    // The read and the store of the layout pass, then of the drawing, each
    // report and wait for a key.
    for (int i = 0; i < 4; ++i) {
      session.Give([](testing_support::VirtualHost& host) { host.PushKey(CharKey(' ')); });
    }
    EXPECT_EQ(session.ShownRow(2), Line("C:\\"));
    session.Give([](testing_support::VirtualHost& host) { host.PushKey(kEscKey); });
    EXPECT_EQ(session.Finish(), "C:\\");
  }
  EXPECT_EQ(PlacementOf(small.Text(DirArray, 2)), (Placed{TreeLabelPlace{5, 3, 3}, 3}));
  EXPECT_EQ(PlacementOf(small.Text(DirArray, 3)), (Placed{TreeLabelPlace{6, 3, 7}, 4}));
}

TEST_F(DirectoryTreeTest, ShowsTheTreeTheScannerBuildsFromADrive) {
  namespace fs = std::filesystem;
  char pattern[] = "/tmp/quirval_tree_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string root = pattern;
  fs::create_directories(root + "/windows");
  fs::create_directories(root + "/Dos/util");
  dos::DosConfig config;
  config.drives = {{'C', root}};
  dos::HostDosFiles dos(config);

  ASSERT_EQ(rig_.Put(DirArray, 1, EncodeNewDirRow("C:\\")), 0);
  int count = 1;
  int abort = 0;
  ScanOptions scanOptions;
  scanOptions.recurse = true;
  testing_support::RecordingScanStatus status;
  EXPECT_FALSE(ScanDirectory(dos, rig_.store, status, scanOptions, "C:\\", "*.*", count, abort,
                             kScanDirectoryMode)
                   .Failed());
  count_ = count;
  EXPECT_EQ(count_, 4);
  EXPECT_EQ(Run({kDown, kRight, kEnterKey}), "C:\\DOS\\UTIL\\");
  EXPECT_EQ(Row(4), Line(" \x18" "DOS" + Repeat('\xC4', 9) + "\x10" "UTIL"));
  EXPECT_EQ(Row(5), Line(" \xC0" "WINDOWS"));

  std::error_code ignored;
  fs::remove_all(root, ignored);
}

TEST_F(DirectoryTreeTest, AKeyScriptThatEndsEarlyFailsInsteadOfHanging) {
  Fill(kSmallDrive);
  EXPECT_THROW(Run({kDown}), testing_support::ScriptEnded);
}

}  // namespace
}  // namespace quirval::dialogs
