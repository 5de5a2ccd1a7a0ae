#include "shell/program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include "brand/brand_block.h"
#include "machine/keymap.h"
#include "shell/command_line.h"
#include "testing/headless.h"
#include "console/screen.h"
#include "testing/temp_drive_test_support.h"
#include "testing/directory_chain_test_support.h"

namespace quirval::shell {

using brand::ScrambleBrand;
using brand::kBrandMarker;
using brand::kBrandTextChars;
using brand::kDefaultScrambleBase;
using console::UpperCaseInPlace;
namespace {

using namespace quirval::dos; using namespace quirval::machine; using namespace quirval::testing_support;
namespace fs = std::filesystem;

// A temporary directory that becomes drive C: of a headless run.
class TempDirectory {
 public:
  TempDirectory() {
    root_ = testing_support::UniqueTempDirectory("program");
    fs::create_directories(root_);
  }
  ~TempDirectory() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  void Write(const std::string& relative, const std::string& content) {
    fs::create_directories((root_ / relative).parent_path());
    std::ofstream(root_ / relative, std::ios::binary) << content;
  }
  void MakeDirectory(const std::string& relative) { fs::create_directories(root_ / relative); }
  DosConfig AsDriveC() const {
    DosConfig config;
    config.drives.push_back({'C', root_.string()});
    return config;
  }
  const fs::path& Root() const { return root_; }

 private:
  fs::path root_;
};

// An executable body followed by a brand block for text, base and password.
std::string Branded(const std::string& body, std::string text, int base, const std::string& password) {
  text.resize(kBrandTextChars, ' ');
  return body + std::string(kBrandMarker) + ScrambleBrand(text, base, password);
}

TEST(ProgramTest, UsageGoesToStandardOutputAndNothingIsDrawn) {
  for (const char* arg : {"?", "--help", "/s?"}) {
    HeadlessRun run({arg});
    run.Start();
    EXPECT_EQ(0, run.Finish()) << arg;
    EXPECT_EQ(UsageText(), run.Host().Stdout()) << arg;
    EXPECT_EQ(0, run.Host().Presents()) << arg;
  }
}

TEST(ProgramTest, VersionLine) {
  HeadlessRun run({"--version"});
  run.Start();
  EXPECT_EQ(0, run.Finish());
  EXPECT_EQ(VersionLine() + "\n", run.Host().Stdout());
}

// A start-up that cannot find its current drive shows the message, waits
// for a key and ends with a failure status.
TEST(ProgramTest, AStartUpWithoutItsDriveEndsWithAFailureStatus) {
  DosConfig config;
  config.drives.push_back({'C', fs::temp_directory_path().string()});
  config.defaultDrive = 'Q';  // not mapped
  HeadlessRun run({}, {}, config);
  run.Start();
  run.Key(CharKey(' '));  // past the start-up panel
  EXPECT_EQ("OCLOG 028 Error Reading Drive!", run.Row(15).substr(30, 30));
  run.Key(CharKey(' '));
  EXPECT_TRUE(run.Ended());
  EXPECT_NE(0, run.Finish());
  EXPECT_TRUE(run.Host().ShutDown());
}

class ScenarioTest : public ::testing::Test {
 protected:
  std::unique_ptr<HeadlessRun> Start(std::vector<std::string> args = {},
                                     VirtualHost::Options options = {}) {
    auto run = std::make_unique<HeadlessRun>(std::move(args), options, dir.AsDriveC());
    run->Start();
    run->Key(CharKey(' '));  // past the start-up panel
    return run;
  }
  static void Quit(HeadlessRun& run) {
    run.Key(CharKey(27));
    run.Key(CharKey('y'));
    EXPECT_TRUE(run.Ended());
    EXPECT_EQ(0, run.Finish());
    EXPECT_TRUE(run.Host().ShutDown());
  }
  TempDirectory dir;
};

// A fatal message ends the program through its normal return: the terminal
// is given back first, then the message goes to the error output, where it
// stays readable.
TEST_F(ScenarioTest, FatalMessageEndsAfterTheTerminalIsBackAndStaysReadable) {
  HeadlessRun run({}, {}, dir.AsDriveC());
  run.SetHeapFreeBytes(20000);  // too little for the file array
  run.Start();
  run.Key(CharKey(' '));  // past the start-up panel
  EXPECT_TRUE(run.Ended());
  EXPECT_NE(0, run.Finish());  // a failure status
  EXPECT_TRUE(run.Host().ShutDown());
  const std::string message = run.Host().Stderr();
  EXPECT_EQ(0u, message.find("Orvendacraft Error Memory OCLOG 005 Error= 7\n"
                             "Allocating in array 1 memory positon 1\n")) << message;
}

TEST_F(ScenarioTest, StartPanelThenTitleBarInEachColourScheme) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool colourDisplay;
    uint8_t title, panel, head;
  };
  const Case cases[] = {
      {"colour", {}, true, 0x1F, 0x17, 0x2F},
      {"/C forces mono", {"/c"}, true, 0x0F, 0x07, 0x70},
      {"mono display", {}, false, 0x0F, 0x07, 0x70},
  };
  for (const auto& c : cases) {
    HeadlessRun run(c.args, VirtualHost::Options{c.colourDisplay, true}, dir.AsDriveC());
    run.Start();
    EXPECT_EQ(VersionLine(), run.Row(10).substr(39 - VersionLine().size() / 2, VersionLine().size()))
        << c.name;
    EXPECT_EQ(1, run.Host().Bells()) << c.name;
    run.Key(CharKey(' '));
    const std::string row = run.Row(1);
    EXPECT_EQ("Quirval 1.0c", row.substr(0, 12)) << c.name;
    EXPECT_EQ("Vol Label=", row.substr(59, 10)) << c.name;
    EXPECT_EQ(c.title, run.Attr(1, 1)) << c.name;
    EXPECT_EQ(c.panel, run.Attr(1, 13)) << c.name;
    EXPECT_EQ(c.head, run.Attr(7, 2)) << c.name;
    Quit(run);
  }
}

// A Linux path on the command line: an existing directory is where the
// listing starts (it becomes C:), and the letters after its slashes and a
// "?" in it are no switches; switches come from the other arguments.
TEST_F(ScenarioTest, PathArgumentStartsTheListingThere) {
  dir.Write("TOP.EXE", "t");
  dir.Write("src/builds/BUILT.EXE", "b");
  dir.Write("src/builds/OUT/DEEP.COM", "d");
  dir.Write("what?/ASKED.ZIP", "a");
  const std::string root = fs::canonical(dir.Root()).string();
  std::string rootLabel = dir.Root().filename().string();
  UpperCaseInPlace(rootLabel);
  struct Case {
    std::vector<std::string> args;
    std::string firstFile, label, flags;  // row 8, the volume label, row 3 switches
  };
  const Case cases[] = {
      {{root + "/src/builds"}, "BUILT.EXE", "BUILDS", "Recurse Off  Only Off"},
      {{root + "/what?"}, "ASKED.ZIP", "WHAT_", "Recurse Off  Only Off"},
      {{"/s", root + "/src/builds"}, "BUILT.EXE", "BUILDS", "Recurse On   Only Off"},
      {{root + "/src/builds", "/B", "/S"}, "", "BUILDS", "Recurse On   Only On "},
      // after "--" every argument names a directory
      {{"/s", "--", root + "/src/builds"}, "BUILT.EXE", "BUILDS", "Recurse On   Only Off"},
  };
  for (const auto& c : cases) {
    HeadlessRun run(c.args, {}, dir.AsDriveC());
    run.Start();
    run.Key(CharKey(' '));
    const std::string tail = CommandTail(c.args);
    ASSERT_FALSE(run.Ended()) << tail;
    std::string label = c.label.substr(0, 11);
    label.resize(11, ' ');
    EXPECT_EQ(label, run.Row(1).substr(69, 11)) << tail;
    EXPECT_EQ(c.flags, run.Row(3).substr(58, 21)) << tail;
    std::string first = c.firstFile;
    first.resize(12, ' ');
    EXPECT_EQ(first, run.Row(8).substr(1, 12)) << tail;
    if (c.flags == "Recurse On   Only Off") {
      EXPECT_EQ("DEEP.COM    ", run.Row(9).substr(1, 12));
    }
    Quit(run);
  }
}

// An unknown long option is a usage error before anything is drawn.
TEST(ProgramTest, UnknownOptionIsAUsageError) {
  for (const char* arg : {"--bogus", "--recurse=/S"}) {
    HeadlessRun run({"/s", arg, "--help"});
    run.Start();
    EXPECT_EQ(2, run.Finish()) << arg;
    EXPECT_EQ(UnknownOptionLine(arg) + "\n" + UsageText(), run.Host().Stderr()) << arg;
    EXPECT_EQ("", run.Host().Stdout()) << arg;
    EXPECT_EQ(0, run.Host().Presents()) << arg;
  }
}

// An argument that names no directory is a usage error before anything is
// drawn, told on standard error, as an unknown option is; "--" ends the
// options and is none.
TEST(ProgramTest, ADirectoryArgumentThatNamesNoDirectoryIsAUsageError) {
  const std::filesystem::path folder = testing_support::UniqueTempDirectory("cmdfile");
  const std::string file = (folder / "plain.txt").string();
  std::ofstream(file) << "x";
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"/no/such/dir"}, "quirval: /no/such/dir: No such directory\n"},
      {{"/s", "no/such/builds", "/b"}, "quirval: no/such/builds: No such directory\n"},
      {{"--", "/S"}, "quirval: /S: No such directory\n"},
      {{"--", "--help"}, "quirval: --help: No such directory\n"},
      {{file}, "quirval: " + file + ": Not a directory\n"},
      {{"/no/such\x1b[2J"}, "quirval: /no/such?[2J: No such directory\n"},
  };
  for (const Case& c : cases) {
    HeadlessRun run(c.args);
    run.Start();
    const std::string tail = CommandTail(c.args);
    EXPECT_EQ(2, run.Finish()) << tail;
    EXPECT_EQ(c.message, run.Host().Stderr()) << tail;
    EXPECT_EQ("", run.Host().Stdout()) << tail;
    EXPECT_EQ(0, run.Host().Presents()) << tail;
  }
  std::filesystem::remove_all(folder);
  // "--" alone, or before switches' end: no complaint.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--"}, {"--", "--version"}}) {
    HeadlessRun run(args);
    run.Start();
    if (args.size() == 1) {
      EXPECT_FALSE(run.Ended());
      EXPECT_EQ(-1, run.Finish());
    } else {
      EXPECT_EQ(2, run.Finish());
    }
    EXPECT_EQ(args.size() == 1 ? "" : "quirval: --version: No such directory\n", run.Host().Stderr());
  }
}

TEST_F(ScenarioTest, ListsBrandedLockedAndPlainFiles) {
  dir.Write("PLAIN.EXE", std::string(100, 'x'));
  dir.Write("OWNED.EXE", Branded(std::string(200, 'y'), "Property of Ada", kDefaultScrambleBase, ""));
  dir.Write("LOCKED.COM", Branded(std::string(50, 'z'), "Secret owner", kDefaultScrambleBase, "pw"));
  dir.Write("notes.txt", "hello");
  auto run = Start();
  EXPECT_EQ("Total Files Found = 4", run->Row(3).substr(1, 21));
  EXPECT_EQ("LOCKED.COM  ", run->Row(8).substr(1, 12));
  EXPECT_EQ("PASSWORD LOCKED", run->Row(8).substr(44, 15));
  EXPECT_EQ("NOTES.TXT   ", run->Row(9).substr(1, 12));
  EXPECT_EQ("              5", run->Row(9).substr(14, 15));
  EXPECT_EQ("OWNED.EXE   ", run->Row(10).substr(1, 12));
  EXPECT_EQ("Property of Ada", run->Row(10).substr(44, 15));
  EXPECT_EQ("            240", run->Row(10).substr(14, 15));
  EXPECT_EQ("PLAIN.EXE   ", run->Row(11).substr(1, 12));
  EXPECT_EQ(0x4F, run->Attr(8, 2));
  Quit(*run);
}

// A scan that fills the list beeps and says on the message line how many
// files it left out; without /E it points to /E. Files out of reach of a
// path are named there too.
TEST_F(ScenarioTest, FullListNamesTheFilesLeftOut) {
  struct Case {
    std::vector<std::string> args;
    int files;
    const char* ending;
    bool outOfReach;  // a file deeper than a path reaches, met first
  };
  const Case cases[] = {
      {{}, 2300, " files not listed; /E lists more.", false},
      {{"/e"}, 3700, " files not listed.", false},
      {{"/s"}, 2300, " files not listed; 1 more: path too long; /E lists more.", true},
  };
  for (const auto& c : cases) {
    TempDirectory many;
    for (int i = 0; i < c.files; ++i) many.Write("F" + std::to_string(10000 + i) + ".TXT", "");
    std::unique_ptr<testing_support::DirectoryChain> deep;
    if (c.outOfReach) {
      many.MakeDirectory("DEEP");
      deep = std::make_unique<testing_support::DirectoryChain>((many.Root() / "DEEP").string(), 17,
                                                               std::string(250, 'n'),
                                                               std::vector<testing_support::DirectoryChain::File>{
                                                                   {17, "far.txt", "f"}});
      ASSERT_TRUE(deep->Made());
    }
    HeadlessRun run(c.args, {}, many.AsDriveC());
    run.Start();
    run.Key(CharKey(' '));
    std::string found = run.Row(3).substr(1, 28);
    ASSERT_EQ(0u, found.find("Total Files Found = ")) << found;
    found.erase(std::remove(found.begin(), found.end(), ','), found.end());
    const int listed = std::stoi(found.substr(20));
    EXPECT_LT(listed, c.files);
    if (c.args.empty()) {
      EXPECT_EQ(1989, listed);  // 2000 less the eleven given back
    }
    std::string expected = "List FULL! " + std::to_string(c.files - listed) + c.ending;
    EXPECT_EQ(expected, run.Row(24).substr(1, expected.size())) << CommandTail(c.args);
    EXPECT_EQ(0x4F, run.Attr(24, 2));
    EXPECT_EQ(2, run.Host().Bells());  // the start-up panel's and the full list's
    Quit(run);
  }
}

// /S keeps to the tree: a link out of it is not followed, and a file deeper
// than a host path reaches is not listed but said on the message line.
TEST_F(ScenarioTest, RecursionKeepsToTheTreeAndSaysWhatItCannotList) {
  dir.Write("E/IN.TXT", "i");
  TempDirectory outside;
  outside.Write("OUT.TXT", "o");
  fs::create_directory_symlink(outside.Root(), dir.Root() / "E" / "LNK");
  dir.MakeDirectory("DEEP");
  const std::string longName(250, 'n');
  testing_support::DirectoryChain chain((dir.Root() / "DEEP").string(), 17, longName, {{17, "far.txt", "f"}});
  ASSERT_TRUE(chain.Made());
  ASSERT_GE(chain.PathLength(17), 4096u);
  auto run = Start({"/s"});
  EXPECT_EQ("Total Files Found = 1 ", run->Row(3).substr(1, 22));
  EXPECT_EQ("IN.TXT      ", run->Row(8).substr(1, 12));
  const std::string said = "1 file not listed: path too long.";
  EXPECT_EQ(said, run->Row(24).substr(1, said.size()));
  EXPECT_EQ(0x4F, run->Attr(24, 2));
  EXPECT_EQ(1, run->Host().Bells());  // only the start-up panel's
  Quit(*run);
}

// A list that holds every file says nothing on the message line.
TEST_F(ScenarioTest, ListThatHoldsEveryFileLeavesTheMessageLineBlank) {
  dir.Write("ONE.EXE", "1");
  auto run = Start();
  EXPECT_EQ(std::string(78, ' '), run->Row(24).substr(1, 78));
  EXPECT_EQ(1, run->Host().Bells());
  Quit(*run);
}

// L shows the Linux name of the file under the bar (a subdirectory's file
// included) on the message line; the next key takes it away.
TEST_F(ScenarioTest, KeyLShowsTheHostNameOfTheFileUnderTheBar) {
  dir.Write("Long Folder/Inner name.com", "i");
  dir.Write("My long report.exe", "m");
  auto run = Start({"/s"});
  const std::string blank(78, ' ');
  EXPECT_EQ(blank, run->Row(24).substr(1, 78));
  run->Key(CharKey('l'));
  const std::string inner = "Linux name: Inner name.com";
  EXPECT_EQ(inner, run->Row(24).substr(1, inner.size()));
  EXPECT_EQ(0x1F, run->Attr(24, 2));
  EXPECT_NE("Inner name", run->Row(8).substr(1, 10));  // the listing keeps its 8.3 names
  run->Key(ScanKey(kScanDown));
  EXPECT_EQ(blank, run->Row(24).substr(1, 78));
  run->Key(CharKey('L'));
  const std::string mine = "Linux name: My long report.exe";
  EXPECT_EQ(mine, run->Row(24).substr(1, mine.size()));
  EXPECT_EQ(1, run->Host().Bells());  // only the start-up panel's
  Quit(*run);
}

TEST_F(ScenarioTest, TagSortAndDirectoryChangeThroughTheTree) {
  dir.Write("B.EXE", "bb");
  dir.Write("A.EXE", "a");
  dir.Write("DOS/INSIDE.COM", "i");
  dir.MakeDirectory("UTIL");
  auto run = Start();
  run->Key(ScanKey(kScanDown));
  run->Key(CharKey(13));  // tags B.EXE
  EXPECT_EQ("Tagged=1", run->Row(3).substr(44, 8));
  run->Key(CharKey('s'));
  EXPECT_EQ("Choose the sorting method desired", run->Row(21).substr(24, 33));
  run->Key(FunctionKey(7));
  EXPECT_EQ("Tagged=1", run->Row(3).substr(44, 8));
  EXPECT_EQ("B.EXE       ", run->Row(9).substr(1, 12));
  EXPECT_EQ('\x11', run->Row(9)[14]);
  run->Key(FunctionKey(10));   // the drive dialog
  run->Key(CharKey(13));       // keeps drive C
  // The tree: root, DOS, UTIL; Down to DOS and Enter lists it.
  run->Key(ScanKey(kScanDown));
  run->Key(CharKey(13));
  EXPECT_EQ("INSIDE.COM  ", run->Row(8).substr(1, 12));
  EXPECT_EQ("C:\\DOS\\", run->Row(5).substr(1, 7));
  EXPECT_EQ("Sub-Directories 2", run->Row(4).substr(59, 17));
  Quit(*run);
}

// A drive with more directories than the tree holds (999 below the root):
// the tree says how many it leaves out, on F10 and on the copy's target
// tree alike.
TEST_F(ScenarioTest, ATreeThatCannotHoldEveryDirectorySaysSo) {
  dir.Write("A.EXE", "a");
  for (int i = 0; i < 1003; ++i) dir.MakeDirectory("D" + std::to_string(1000 + i));
  auto run = Start();
  run->Key(FunctionKey(10));  // the drive dialog
  run->Key(CharKey(13));      // keeps drive C: the tree
  const std::string text = "Tree FULL! 4 directories not shown.";
  EXPECT_EQ(text, run->Row(3).substr(80 - text.size())) << run->Row(3);
  run->Key(CharKey(27));  // back to the listing
  run->Key(CharKey('c'));
  run->Key(CharKey(13));  // drive C: the target tree, built once per drive
  EXPECT_EQ(text, run->Row(3).substr(80 - text.size())) << run->Row(3);
  run->Key(CharKey(27));
  Quit(*run);
}

// Twenty levels make paths far longer than a record buffer of the old
// size: the deepest level must still be listed under its whole path.
TEST_F(ScenarioTest, DeepTreeChosenByEnterListsItsFile) {
  std::string relative;
  for (int level = 0; level < 20; ++level) {
    relative += std::string(level == 0 ? "" : "/") + "DIRNAM" + (level < 10 ? "0" : "") + std::to_string(level);
  }
  dir.Write(relative + "/DEEP.EXE", "d");
  dir.Write(relative.substr(0, relative.rfind('/')) + "/UPPER.EXE", "u");
  auto run = Start();
  run->Key(FunctionKey(10));   // the drive dialog
  run->Key(CharKey(13));       // keeps drive C
  run->Key(ScanKey(kScanEnd)); // the deepest directory
  run->Key(CharKey(13));
  EXPECT_EQ("DEEP.EXE    ", run->Row(8).substr(1, 12));
  EXPECT_EQ("Total Files Found = 1", run->Row(3).substr(1, 21));
  Quit(*run);
}

TEST_F(ScenarioTest, ClickOnARowMovesThenTags) {
  for (int i = 1; i <= 3; ++i) dir.Write("F" + std::to_string(i) + ".EXE", "x");
  auto run = Start();
  run->Click(20, 10);
  EXPECT_EQ(0x4F, run->Attr(10, 2));
  EXPECT_EQ("3     ", run->Row(3).substr(37, 6));
  run->Click(20, 10);
  EXPECT_EQ('\x11', run->Row(10)[14]);
  EXPECT_EQ("1     ", run->Row(4).substr(41, 6));  // Bytes Tagged= follows the click
  Quit(*run);
}

TEST_F(ScenarioTest, EscThenNoKeepsTheList) {
  dir.Write("ONE.EXE", "1");
  auto run = Start();
  run->Key(CharKey(27));
  EXPECT_EQ("exit QUIRVAL (Y/N)", run->Row(14).substr(31, 18));
  run->Key(CharKey('n'));
  EXPECT_FALSE(run->Ended());
  EXPECT_EQ("ONE.EXE     ", run->Row(8).substr(1, 12));
  EXPECT_EQ("\xB3   File     \xB3", run->Row(7).substr(0, 14));
  Quit(*run);
}

TEST_F(ScenarioTest, QuickRereadSeesNewFiles) {
  dir.Write("ONE.EXE", "1");
  auto run = Start();
  dir.Write("TWO.EXE", "2");
  run->Key(CharKey('q'));
  EXPECT_EQ("Total Files Found = 2", run->Row(3).substr(1, 21));
  Quit(*run);
}

// Key I: three pages, each after a key, the password never in clear, and
// the listing back cell for cell afterwards.
TEST_F(ScenarioTest, InformationPagesAndBackToTheListing) {
  dir.Write("ONE.EXE", "1");
  dir.Write("TWO.COM", "22");
  auto run = Start({"/s"});
  run->Key(CharKey('p'));
  run->Text("secret\r");
  const VideoMemory listing = run->Screen();
  EXPECT_EQ("ONE.EXE     ", run->Row(8).substr(1, 12));

  run->Key(CharKey('i'));
  EXPECT_EQ("Today is Thursday, April 1, 1993", run->Row(3).substr(0, 32));
  EXPECT_EQ("Quirval 1.0c", run->Row(1).substr(0, 12));
  run->Key(CharKey(' '));
  EXPECT_EQ("File Memory:", run->Row(3).substr(0, 12));
  run->Key(CharKey(' '));
  EXPECT_EQ("CMOS data is:", run->Row(2).substr(0, 13));
  EXPECT_EQ("Password", run->Row(14).substr(0, 8));
  EXPECT_EQ("********", run->Row(14).substr(40, 8));
  EXPECT_EQ("/s", run->Row(21).substr(14, 2));
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(std::string::npos, run->Row(row).find("secret")) << row;

  run->Key(CharKey(' '));
  EXPECT_FALSE(run->Ended());
  const VideoMemory back = run->Screen();
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(RowText(listing, row), RowText(back, row)) << row;
    for (int column = 1; column <= 80; ++column) {
      EXPECT_EQ(listing.Attr(row, column), back.Attr(row, column)) << row << "," << column;
    }
  }
  EXPECT_EQ(0, run->Host().Bells() - 1);  // only the start-up panel's
  Quit(*run);
}

// Held Shift and Ctrl keys, where the terminal reports them, repeat Down,
// Up and Enter until they are let go: right Shift runs down, left Shift up
// (also with right Shift held beside it: the left one is looked at first),
// Ctrl tags while moving down. The repeat delay and the frames between
// steps pass on the virtual clock.
TEST_F(ScenarioTest, TurboKeysRepeatWhileHeld) {
  for (int i = 1; i <= 12; ++i) dir.Write("F" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".EXE", "x");
  const struct {
    const char* name;
    uint8_t held;
    int downFirst;         // Down keys typed before the key is held
    const char* reaches;   // the file number the bar runs to
    int row;               // the list row that file ends on
  } cases[] = {
      {"right shift scrolls down", kRightShift, 0, "12    ", 18},
      {"right shift from the middle", kRightShift, 5, "12    ", 18},
      {"left shift scrolls up", kLeftShift, 11, "1     ", 8},
      {"both shifts: up", kLeftShift | kRightShift, 11, "1     ", 8},
      {"ctrl tags while moving", kCtrl, 0, "12    ", 18},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto run = Start();
    for (int i = 0; i < c.downFirst; ++i) run->Key(ScanKey(kScanDown));
    run->Host().Push(ShiftKeysEvent(c.held));
    // The program never waits while the key is held: watch the screen until
    // the bar reaches the file at that end.
    for (long looks = 0; run->Row(3).substr(37, 6) != c.reaches; ++looks) {
      ASSERT_LT(looks, 100000000L) << "the bar never reached file " << c.reaches;
      std::this_thread::yield();
    }
    run->Host().Push(ShiftKeysEvent(0));
    run->Host().WaitUntilIdle();
    const std::string file = std::string("F") + (c.row == 8 ? "01" : "12") + ".EXE     ";
    EXPECT_EQ(file, run->Row(c.row).substr(1, 12));
    if (c.held == kCtrl) {
      for (int row = 8; row <= 17; ++row) EXPECT_EQ('\x11', run->Row(row)[14]) << "row " << row;
    }
    Quit(*run);
  }
}

// Shift down, T, Shift up from a terminal that reports modifier keys: the
// T waits in the key buffer, the Shift let go behind it is still seen, the
// turbo stops and T switches to the time column.
TEST_F(ScenarioTest, AKeyTypedWithShiftHeldEndsTheTurboWhenShiftIsLetGo) {
  for (int i = 1; i <= 30; ++i) dir.Write("F" + std::to_string(100 + i) + ".EXE", "x");
  auto run = Start();
  run->Host().PushAll({ShiftKeysEvent(kLeftShift), KeyEvent(CharKey('T'), kLeftShift), ShiftKeysEvent(0)});
  ASSERT_TRUE(run->Host().WaitUntilIdleWithin(1000000)) << "the turbo runs on";
  EXPECT_EQ("Time", run->Row(7).substr(32, 4));
  EXPECT_EQ("1     ", run->Row(3).substr(37, 6)) << "the bar moved: the capital acted elsewhere";
  Quit(*run);
}

}  // namespace
}  // namespace quirval::shell
