// C, M, D, N and A in the whole program on the virtual machine, on
// temporary directories as drives: the keys, the dialogs, the list and the
// files on disk.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "machine/keymap.h"
#include "testing/headless.h"
#include "testing/temp_drive_test_support.h"

namespace quirval::shell {
namespace {

using namespace quirval::dos; using namespace quirval::machine; using namespace quirval::testing_support;
namespace fs = std::filesystem;

const KeyPair kEnter = CharKey(13);
const KeyPair kEsc = CharKey(27);
const KeyPair kDown = ScanKey(kScanDown);
const KeyPair kUp = ScanKey(kScanUp);

class FileCommandTest : public ::testing::Test {
 protected:
  FileCommandTest() {
    root_ = testing_support::UniqueTempDirectory("filecmd");
    fs::create_directories(root_ / "c");
    fs::create_directories(root_ / "d");
  }
  ~FileCommandTest() override {
    run_.reset();
    std::error_code ignored;
    for (auto& entry : fs::recursive_directory_iterator(root_, ignored)) {
      fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(root_, ignored);
  }

  fs::path C(const std::string& name = "") { return root_ / "c" / name; }
  fs::path D(const std::string& name = "") { return root_ / "d" / name; }
  static void Write(const fs::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
  }
  static std::string Content(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  static std::vector<std::string> Names(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
      if (!entry.is_directory()) names.push_back(entry.path().filename());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  HeadlessRun& Start(std::vector<std::string> args = {}) {
    DosConfig config;
    config.drives.push_back({'C', C().string()});
    config.drives.push_back({'D', D().string()});
    run_ = std::make_unique<HeadlessRun>(std::move(args), VirtualHost::Options{}, config);
    run_->Start();
    run_->Key(CharKey(' '));  // past the start-up panel
    return *run_;
  }
  void Quit() {
    run_->Key(kEsc);
    run_->Key(CharKey('y'));
    EXPECT_EQ(run_->Finish(), 0);
  }
  // The name column of a list row.
  std::string NameAt(int row) { return run_->Row(row).substr(1, 12); }
  std::string TotalLine() { return run_->Row(3).substr(1, 22); }
  // Through the drive question (drive letter typed) and the tree: downs
  // steps below the highlighted directory; kNoTree for a drive with only
  // its root, where no tree is shown.
  static constexpr int kNoTree = -1;
  void Target(char drive, int downs) {
    run_->Key(CharKey(drive));
    run_->Key(kEnter);
    if (downs == kNoTree) return;
    for (int i = 0; i < downs; ++i) run_->Key(kDown);
    run_->Key(kEnter);
  }

  fs::path root_;
  std::unique_ptr<HeadlessRun> run_;
};

TEST_F(FileCommandTest, CopiesTheTaggedFilesToADirectoryChosenInTheTree) {
  fs::create_directory(C("OUT"));
  Write(C("A.TXT"), "alpha");
  Write(C("B.TXT"), "bravo");
  Write(C("C.TXT"), "charlie");
  Write(C("OUT/B.TXT"), "old bravo");
  auto& run = Start();
  ASSERT_EQ(NameAt(8), "A.TXT       ");
  run.Key(kEnter);  // tag A and B
  run.Key(kEnter);
  run.Key(CharKey('c'));
  EXPECT_EQ(run.Row(11).substr(26, 35), "Enter NEW drive letter below. Press");
  Target('C', 1);
  EXPECT_EQ(Names(C("OUT")), (std::vector<std::string>{"A.TXT", "B.TXT"}));
  EXPECT_EQ(Content(C("OUT/A.TXT")), "alpha");
  EXPECT_EQ(Content(C("OUT/B.TXT")), "bravo");
  // The list is as it was, untagged, with frame, heads and legend back.
  EXPECT_EQ(TotalLine().substr(0, 21), "Total Files Found = 3");
  EXPECT_EQ(run.Row(3).substr(44, 10), "Tagged=0  ");
  EXPECT_EQ(NameAt(9), "B.TXT       ");
  EXPECT_EQ(run.Row(23).substr(1, 8), "Password");
  EXPECT_EQ(run.Row(1).substr(34, 20), std::string(20, ' '));
  Quit();
}

TEST_F(FileCommandTest, NoTargetDriveLeavesTheSelectionAsItWas) {
  Write(C("A.TXT"), "alpha");
  Write(C("B.TXT"), "bravo");
  auto& run = Start();
  run.Key(CharKey('c'));
  run.Key(kEsc);  // no drive
  EXPECT_EQ(run.Row(3).substr(44, 10), "Tagged=0  ");
  // Nothing is left selected: Enter tags A afresh.
  run.Key(kEnter);
  EXPECT_EQ(run.Row(3).substr(44, 10), "Tagged=1  ");
  EXPECT_EQ(Names(C()), (std::vector<std::string>{"A.TXT", "B.TXT"}));
  Quit();
}

// Into its own directory: error 5 for that file with the bell, and the
// next file is still copied.
TEST_F(FileCommandTest, ACopyIntoItsOwnDirectoryFailsAndTheNextFileGoesOn) {
  fs::create_directory(C("OUT"));
  Write(C("A.TXT"), "alpha");
  Write(C("OUT/Z.TXT"), "zulu");
  auto& run = Start();
  run.Key(CharKey('r'));  // with subdirectories
  run.Key(CharKey('q'));
  ASSERT_EQ(TotalLine().substr(0, 21), "Total Files Found = 2");
  const int bells = run.Host().Bells();
  run.Key(kDown);   // Z first, then A
  run.Key(kEnter);
  run.Key(ScanKey(kScanHome));
  run.Key(kEnter);
  run.Key(CharKey('c'));
  Target('C', 1);
  EXPECT_EQ(run.Host().Bells(), bells + 1);
  EXPECT_EQ(Names(C("OUT")), (std::vector<std::string>{"A.TXT", "Z.TXT"}));
  EXPECT_EQ(Content(C("OUT/Z.TXT")), "zulu");
  Quit();
}

// Esc during a copy of several chunks: the copy stops with 499, the partial
// copy goes, an old destination stays, and the other files are skipped.
TEST_F(FileCommandTest, EscDuringACopyKeepsTheOldDestinationAndSkipsTheRest) {
  fs::create_directory(C("OUT"));
  const std::string big(200000, 'b');
  Write(C("BIG.DAT"), big);
  Write(C("SMALL.DAT"), "small");
  Write(C("OUT/BIG.DAT"), "old big");
  auto& run = Start();
  run.Key(kEnter);
  run.Key(kEnter);
  run.Key(CharKey('c'));
  run.Key(CharKey('C'));
  run.Key(kEnter);
  run.Key(kDown);
  // Enter takes the directory, and Esc waits before the first chunk is done:
  // both arrive together, however quickly the program takes the Enter.
  run.Host().PushAll({KeyEvent(kEnter), KeyEvent(kEsc)});
  run.Host().WaitUntilIdle();
  EXPECT_EQ(Names(C("OUT")), std::vector<std::string>{"BIG.DAT"});
  EXPECT_EQ(Content(C("OUT/BIG.DAT")), "old big");
  // The Esc left in the buffer opens the exit question.
  EXPECT_NE(run.Row(14).find("exit QUIRVAL (Y/N)"), std::string::npos);
  run.Key(CharKey('n'));
  Quit();
}

TEST_F(FileCommandTest, MoveRenamesWithinADriveAndCopiesAcrossDrives) {
  fs::create_directory(C("OUT"));
  Write(C("A.TXT"), "alpha");
  Write(C("B.TXT"), "bravo");
  Write(C("Long Name Kept.txt"), "long");
  auto& run = Start();
  ASSERT_EQ(TotalLine().substr(0, 21), "Total Files Found = 3");
  run.Key(CharKey('m'));  // A alone
  Target('C', 1);
  EXPECT_EQ(Names(C()), (std::vector<std::string>{"B.TXT", "Long Name Kept.txt"}));
  EXPECT_EQ(Content(C("OUT/A.TXT")), "alpha");
  // The moved file leaves the list at once.
  EXPECT_EQ(TotalLine().substr(0, 21), "Total Files Found = 2");
  EXPECT_EQ(NameAt(8), "B.TXT       ");
  run.Key(kEnter);  // tag B and the long name
  run.Key(kEnter);
  run.Key(CharKey('m'));
  Target('D', kNoTree);
  EXPECT_EQ(Names(D()), (std::vector<std::string>{"B.TXT", "Long Name Kept.txt"}));
  EXPECT_EQ(Content(D("Long Name Kept.txt")), "long");
  EXPECT_EQ(Names(C()), std::vector<std::string>{});
  EXPECT_EQ(TotalLine().substr(0, 21), "Total Files Found = 0");
  Quit();
}

// With "/E" a moved file stays in the list, marked, until F; the file
// copied over to another drive raises nothing but the target's content.
TEST_F(FileCommandTest, WithEMovedFilesStayMarkedUntilF) {
  Write(C("A.TXT"), "alpha");
  Write(C("B.TXT"), "bravo");
  auto& run = Start({"/E"});
  run.Key(CharKey('m'));
  Target('D', kNoTree);
  EXPECT_EQ(Names(C()), std::vector<std::string>{"B.TXT"});
  EXPECT_EQ(Content(D("A.TXT")), "alpha");
  EXPECT_EQ(TotalLine().substr(0, 21), "Total Files Found = 2");
  EXPECT_EQ(run.Row(8).substr(44, 22), "File has been deleted!");
  // A marked file is not worked on again: a second move leaves it alone.
  EXPECT_EQ(run.Row(3).substr(31, 8), "File= 1 ");
  run.Key(CharKey('m'));
  Target('D', kNoTree);
  EXPECT_EQ(Names(D()), std::vector<std::string>{"A.TXT"});
  run.Key(CharKey('f'));
  EXPECT_EQ(TotalLine().substr(0, 21), "Total Files Found = 1");
  EXPECT_EQ(NameAt(8), "B.TXT       ");
  Quit();
}

TEST_F(FileCommandTest, DeleteAsksWithTheRightWordAndNOrAClickElsewhereKeepsTheFiles) {
  Write(C("A.TXT"), "alpha");
  Write(C("B.TXT"), "bravo");
  Write(C("C.TXT"), "charlie");
  auto& run = Start();
  run.Key(CharKey('d'));
  EXPECT_EQ(run.Row(13).substr(27, 23), "You are about to delete");
  EXPECT_EQ(run.Row(14).substr(25, 22), " 1 file continue (Y/N)");
  run.Key(CharKey('n'));
  run.Key(kEnter);  // one tag: the plural word
  run.Key(ScanKey(kScanHome));
  run.Key(CharKey('d'));
  EXPECT_EQ(run.Row(14).substr(25, 23), " 1 files continue (Y/N)");
  run.Click(30, 14);  // on the box, not on the Y
  EXPECT_EQ(Names(C()), (std::vector<std::string>{"A.TXT", "B.TXT", "C.TXT"}));
  EXPECT_EQ(run.Row(3).substr(44, 10), "Tagged=1  ");
  run.Key(CharKey('d'));
  run.Click(45, 14);  // the Y of (Y/N)
  EXPECT_EQ(Names(C()), (std::vector<std::string>{"B.TXT", "C.TXT"}));
  EXPECT_EQ(TotalLine().substr(0, 21), "Total Files Found = 2");
  EXPECT_EQ(NameAt(8), "B.TXT       ");
  EXPECT_EQ(run.Row(3).substr(44, 10), "Tagged=0  ");
  Quit();
}

TEST_F(FileCommandTest, DeleteTakesReadOnlyFilesAndWithEKeepsThemMarkedUntilF) {
  Write(C("A.TXT"), "alpha");
  Write(C("B.TXT"), "bravo");
  Write(C("C.TXT"), "charlie");
  chmod(C("A.TXT").c_str(), 0444);
  auto& run = Start({"/E"});
  run.Key(kEnter);  // A and B
  run.Key(kEnter);
  run.Key(CharKey('d'));
  EXPECT_EQ(run.Row(14).substr(25, 23), " 2 files continue (Y/N)");
  run.Key(CharKey('y'));
  EXPECT_EQ(Names(C()), std::vector<std::string>{"C.TXT"});
  EXPECT_EQ(TotalLine().substr(0, 21), "Total Files Found = 3");
  EXPECT_EQ(run.Row(8).substr(44, 22), "File has been deleted!");
  EXPECT_EQ(run.Row(9).substr(44, 22), "File has been deleted!");
  run.Key(CharKey('f'));
  EXPECT_EQ(TotalLine().substr(0, 21), "Total Files Found = 1");
  EXPECT_EQ(NameAt(8), "C.TXT       ");
  Quit();
}

TEST_F(FileCommandTest, RenameUpperCasesAndRefusesATakenName) {
  Write(C("PROG.EXE"), "prog");
  Write(C("TAKEN.COM"), "taken");
  auto& run = Start();
  run.Key(CharKey('n'));
  EXPECT_EQ(run.Row(11).substr(34, 19), "Enter NEW file NAME");
  EXPECT_EQ(run.Row(12).substr(26, 34), "\"\x11\xD9\" for no change, \"Esc\" to stop.");
  run.Key(kEnter);  // the same name: nothing happens
  EXPECT_EQ(Names(C()), (std::vector<std::string>{"PROG.EXE", "TAKEN.COM"}));

  run.Key(CharKey('n'));
  run.Key(ScanKey(kScanCtrlEnd));
  run.Text("prog.com");
  run.Key(kEnter);
  // The new host name keeps the case style of the old one: upper case.
  EXPECT_EQ(Names(C()), (std::vector<std::string>{"PROG.COM", "TAKEN.COM"}));
  EXPECT_EQ(NameAt(8), "PROG.COM    ");

  const int bells = run.Host().Bells();
  run.Key(CharKey('n'));
  run.Key(ScanKey(kScanCtrlEnd));
  run.Text("taken.com");
  run.Key(kEnter);
  EXPECT_EQ(run.Host().Bells(), bells + 1);
  EXPECT_EQ(Content(C("TAKEN.COM")), "taken");
  EXPECT_EQ(Content(C("PROG.COM")), "prog");
  EXPECT_EQ(NameAt(8), "PROG.COM    ");

  // A host name in lower case stays in lower case.
  Write(C("f00000.txt"), "f");
  run.Key(CharKey('q'));
  EXPECT_EQ(NameAt(8), "F00000.TXT  ");
  run.Key(CharKey('n'));
  run.Key(ScanKey(kScanCtrlEnd));
  run.Text("F00001.TXT");
  run.Key(kEnter);
  EXPECT_EQ(Names(C()), (std::vector<std::string>{"PROG.COM", "TAKEN.COM", "f00001.txt"}));
  EXPECT_EQ(NameAt(8), "F00001.TXT  ");
  Quit();
}

TEST_F(FileCommandTest, AttributeDialogKeys) {
  Write(C("A.TXT"), "alpha");
  auto& run = Start();
  run.Key(CharKey('a'));
  EXPECT_EQ(run.Row(11).substr(28, 25), "Enter NEW file attributes");
  EXPECT_EQ(run.Row(13).substr(26, 35), "Read only Off Hidden Off System Off");
  EXPECT_EQ(run.Row(15).substr(36, 3), "Off");
  run.Key(kUp);  // Off becomes On and the field stays
  EXPECT_EQ(run.Row(15).substr(36, 3), "On ");
  run.Key(ScanKey(kScanCtrlEnd));
  run.Text("on");
  run.Key(kEnter);  // set, on to hidden
  run.Key(kEsc);
  EXPECT_EQ(run.Row(16).substr(28, 30), "Make changes (Y/N) Esc=Abort ?");
  run.Key(ScanKey(kScanCtrlEnd));
  run.Text("n");
  run.Key(kEnter);
  EXPECT_EQ(fs::status(C("A.TXT")).permissions() & fs::perms::owner_write, fs::perms::owner_write);
  EXPECT_EQ(run.Row(8).substr(39, 4), "...A");

  // Read only and hidden on, answered Y.
  run.Key(CharKey('a'));
  run.Key(kUp);
  run.Key(kEnter);
  run.Key(kDown);
  run.Key(kEsc);
  run.Key(kEnter);  // "Y" as offered
  EXPECT_EQ(fs::status(C("A.TXT")).permissions() & fs::perms::owner_write, fs::perms::none);
  char value[32] = {};
  const ssize_t got = getxattr(C("A.TXT").c_str(), "user.DOSATTRIB", value, sizeof value - 1);
  if (got > 0) {
    EXPECT_EQ(std::string(value, got).substr(0, 4), "0x23");
  }
  EXPECT_EQ(run.Row(8).substr(39, 4), "RH.A");

  // Typed over the state as it stands: ON over "Off" (the field then holds
  // "ONf") sets it, OFF over "On " clears it; other text changes nothing.
  run.Key(CharKey('a'));
  run.Text("off");  // read only: OFF over "On "
  run.Key(kEnter);
  run.Text("xy");   // hidden: "XYn" is no state, it stays On
  run.Key(kEnter);
  run.Text("on");   // system: ON over "Off"
  run.Key(kEsc);
  EXPECT_EQ(run.Row(15).substr(26, 36), "Read only Off Hidden On  System On  ");
  EXPECT_EQ(run.Row(16).substr(28, 30), "Make changes (Y/N) Esc=Abort ?");
  run.Key(kEnter);  // "Y" as offered
  EXPECT_EQ(fs::status(C("A.TXT")).permissions() & fs::perms::owner_write, fs::perms::owner_write);
  EXPECT_EQ(run.Row(8).substr(39, 4), ".HSA");
  Quit();
}

}  // namespace
}  // namespace quirval::shell
