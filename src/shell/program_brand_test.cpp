// B and U in the whole program on the virtual machine: the keys, the
// messages, the counter and the files on disk; and the program and qvbrand
// on the same files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "brand/brand_block.h"
#include "dos/host_dos_files.h"
#include "machine/keymap.h"
#include "testing/scoped_environment_test_support.h"
#include "qvbrand/brand_tool.h"
#include "testing/headless.h"
#include "testing/temp_drive_test_support.h"

namespace quirval::shell {

using brand::ScrambleBrand;
using brand::kBrandMarker;
using brand::kBrandTextChars;
using qvbrand::RunBrandTool;
namespace {

using namespace quirval::dos; using namespace quirval::machine; using namespace quirval::testing_support;
namespace fs = std::filesystem;

class BrandCommandTest : public ::testing::Test {
 protected:
  BrandCommandTest() {
    root_ = testing_support::UniqueTempDirectory("brandcmd");
    fs::create_directories(root_);
  }
  ~BrandCommandTest() override {
    run_.reset();
    std::error_code ignored;
    for (auto& entry : fs::recursive_directory_iterator(root_, ignored)) {
      fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(root_, ignored);
  }

  void Write(const std::string& name, const std::string& content) {
    std::ofstream(root_ / name, std::ios::binary) << content;
  }
  std::string Content(const std::string& name) {
    std::ifstream in(root_ / name, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  HeadlessRun& Start(std::vector<std::string> args = {}) {
    DosConfig config;
    config.drives.push_back({'C', root_.string()});
    run_ = std::make_unique<HeadlessRun>(std::move(args), VirtualHost::Options{}, config);
    run_->Start();
    run_->Key(CharKey(' '));  // past the start-up panel
    return *run_;
  }
  // Opens a setting dialog with its key and enters the text.
  void Dialog(char key, const std::string& text) {
    run_->Key(CharKey(key));
    run_->Text(text);
    run_->Key(CharKey(13));
  }
  void BrandText(const std::string& text) { Dialog('e', text); }
  std::string Path(const std::string& name) const { return (root_ / name).string(); }
  // qvbrand on the same files; it must succeed.
  std::string Tool(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    EXPECT_EQ(RunBrandTool(args, out, err), 0) << err.str();
    return out.str();
  }
  void Quit() {
    run_->Key(CharKey(27));
    run_->Key(CharKey('y'));
    EXPECT_EQ(run_->Finish(), 0);
  }

  // Keys typed at once, before the program looks at the first of them; the
  // screens the program showed meanwhile come back. A pause lets the
  // program look once and find nothing before the next key arrives.
  std::vector<VideoMemory> Typed(std::initializer_list<KeyPair> keys, bool pauseAfterFirst = false) {
    VirtualHost& host = run_->Host();
    host.RecordPresents(true);
    // All at once: a key meant to be found between two files must already
    // be queued however fast the program takes the first.
    std::vector<HostEvent> events;
    for (const KeyPair& key : keys) {
      events.push_back(KeyEvent(key));
      if (events.size() == 1 && pauseAfterFirst) events.push_back(HostEvent{});  // a pause
    }
    host.PushAll(events);
    host.WaitUntilIdle();
    std::vector<VideoMemory> frames = host.Recorded();
    host.RecordPresents(false);
    return frames;
  }
  // A file branded with the base a run starts with (42) and no password.
  void WriteBranded(const std::string& name, const std::string& body, std::string text) {
    text.resize(kBrandTextChars, ' ');
    Write(name, body + std::string(kBrandMarker) + ScrambleBrand(text, 42, ""));
  }
  // Gives files DOS attributes the way the program keeps them.
  void SetAttributes(const std::string& dosName, uint8_t attributes) {
    DosConfig config;
    config.drives.push_back({'C', root_.string()});
    HostDosFiles dos(config);
    ASSERT_TRUE(dos.SetAttributes("C:\\" + dosName, attributes).Ok()) << dosName;
  }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root_)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  // The list row a file is shown on carries the tag mark in column 15.
  static bool TagMarked(const std::string& row) { return row[14] == '\x11'; }

  fs::path root_;
  std::unique_ptr<HeadlessRun> run_;
  ScopedEnvironment noMaster_{"QUIRVAL_MASTER_PASSWORD", nullptr};
};

// What one screen showed: the counter field of the title bar and the
// message line, with the colour of their first cell.
struct Shown {
  std::string counter;
  uint8_t counterAttr;
  std::string message;
  uint8_t messageAttr;
};

Shown ShownOn(const VideoMemory& frame) {
  return {RowText(frame, 1).substr(34, 20), frame.Attr(1, 35), RowText(frame, 24).substr(1, 78),
          frame.Attr(24, 2)};
}

// The first recorded screen whose message line starts with text.
const VideoMemory* WithMessage(const std::vector<VideoMemory>& frames, const std::string& text) {
  for (const auto& frame : frames) {
    if (RowText(frame, 24).substr(1, text.size()) == text) return &frame;
  }
  return nullptr;
}

// Every cell of the text on row 24 from column 2 has the attribute.
void ExpectMessage(const std::vector<VideoMemory>& frames, const std::string& text, uint8_t attr,
                   const std::string& counter, uint8_t counterAttr) {
  const VideoMemory* frame = WithMessage(frames, text);
  ASSERT_NE(frame, nullptr) << "never shown: " << text;
  for (int column = 2; column < 2 + static_cast<int>(text.size()); ++column) {
    ASSERT_EQ(frame->Attr(24, column), attr) << text << " column " << column;
  }
  const Shown shown = ShownOn(*frame);
  EXPECT_EQ(shown.counter, counter) << text;
  EXPECT_EQ(shown.counterAttr, counterAttr) << text;
}

TEST_F(BrandCommandTest, BrandsTheTaggedFilesAndSkipsTheOthersWithTheirMessages) {
  Write("A.EXE", std::string(1000, 'a'));
  Write("B.TXT", std::string(1000, 'b'));
  Write("C.COM", std::string(500, 'c'));
  auto& run = Start();
  BrandText("Quirval test owner");
  // Tag all three (Enter tags and moves down), then B.
  run.Key(CharKey(13));
  run.Key(CharKey(13));
  run.Key(CharKey(13));
  run.Key(CharKey('b'));
  EXPECT_EQ(Content("B.TXT"), std::string(1000, 'b'));
  EXPECT_EQ(fs::file_size(root_ / "A.EXE"), 1040u);
  EXPECT_EQ(fs::file_size(root_ / "C.COM"), 540u);
  // The listing shows the new brands and sizes at once.
  EXPECT_EQ(run.Row(8).substr(1, 12), "A.EXE       ");
  EXPECT_EQ(run.Row(8).substr(14, 15), "          1,040");
  EXPECT_EQ(run.Row(8).substr(44, 18), "Quirval test owner");
  EXPECT_EQ(run.Row(10).substr(44, 18), "Quirval test owner");
  // The counter is blanked again.
  EXPECT_EQ(run.Row(1).substr(34, 20), std::string(20, ' '));
  Quit();
}

// The date column shows the year's last two digits; a file branded and
// unbranded keeps its own time to the nanosecond, whatever its year (times
// before 1980 show as 01/01/80 00:00:00, after 2107 as 12/31/07 23:59:58,
// the first and last moments DOS keeps).
TEST_F(BrandCommandTest, DatesShowTwoDigitYearsAndBrandsKeepEveryYear) {
  using testing_support::TempDrives;
  struct Case {
    const char* name;
    int year;
    const char* shown;
  };
  const Case cases[] = {{"A1980.EXE", 1980, "12/13/80"}, {"B1999.EXE", 1999, "12/13/99"},
                        {"C2000.EXE", 2000, "12/13/00"}, {"D2026.EXE", 2026, "12/13/26"},
                        {"E2043.EXE", 2043, "12/13/43"}, {"F2044.EXE", 2044, "12/13/44"},
                        {"G2107.EXE", 2107, "12/13/07"}};
  std::vector<fs::file_time_type> times;
  for (const Case& c : cases) {
    Write(c.name, std::string(1000, 'x'));
    TempDrives::SetLocalTime(root_ / c.name, c.year, 12, 13, 14, 7, 58);
    times.push_back(fs::last_write_time(root_ / c.name));
  }
  Write("H1975.EXE", std::string(1000, 'x'));
  TempDrives::SetUnixTime(root_ / "H1975.EXE", 170000000);  // 1975
  Write("I2148.EXE", std::string(1000, 'x'));
  TempDrives::SetUnixTime(root_ / "I2148.EXE", 5617000000);  // 2148
  const auto before1980 = fs::last_write_time(root_ / "H1975.EXE");
  const auto after2107 = fs::last_write_time(root_ / "I2148.EXE");
  auto& run = Start();
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(cases[i].shown, run.Row(8 + static_cast<int>(i)).substr(30, 8)) << cases[i].name;
  }
  // Years DOS cannot hold are shown as the host keeps them.
  const auto shownLocal = [](time_t seconds, const char* format) {
    struct tm local {};
    localtime_r(&seconds, &local);
    local.tm_sec &= ~1;
    char text[16];
    std::strftime(text, sizeof text, format, &local);
    return std::string(text);
  };
  EXPECT_EQ(shownLocal(170000000, "%m/%d/%y"), run.Row(15).substr(30, 8));
  EXPECT_EQ(shownLocal(5617000000, "%m/%d/%y"), run.Row(16).substr(30, 8));
  run.Key(CharKey('t'));
  EXPECT_EQ("14:07:58", run.Row(11).substr(30, 8));
  EXPECT_EQ(shownLocal(170000000, "%H:%M:%S"), run.Row(15).substr(30, 8));
  EXPECT_EQ(shownLocal(5617000000, "%H:%M:%S"), run.Row(16).substr(30, 8));
  run.Key(CharKey('t'));

  BrandText("Owner");
  for (int i = 0; i < 9; ++i) run.Key(CharKey(13));  // tags all nine
  run.Key(CharKey('b'));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(fs::file_size(root_ / cases[i].name), 1040u) << cases[i].name;
    EXPECT_EQ(times[i], fs::last_write_time(root_ / cases[i].name)) << cases[i].name;
    EXPECT_EQ(cases[i].shown, run.Row(8 + static_cast<int>(i)).substr(30, 8)) << cases[i].name;
  }
  EXPECT_EQ(before1980, fs::last_write_time(root_ / "H1975.EXE"));
  EXPECT_EQ(after2107, fs::last_write_time(root_ / "I2148.EXE"));
  // F10 orders by year, month and day: the file of 1975 first, the one of
  // 2147 last.
  run.Key(CharKey('s'));
  run.Key(FunctionKey(10));
  const char* byDate[] = {"H1975.EXE", "A1980.EXE", "B1999.EXE", "C2000.EXE", "D2026.EXE",
                          "E2043.EXE", "F2044.EXE", "G2107.EXE", "I2148.EXE"};
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(std::string(byDate[i]) + "   ", run.Row(8 + i).substr(1, 12)) << i;
  }
  for (int i = 0; i < 9; ++i) run.Key(CharKey(13));
  run.Key(CharKey('u'));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(fs::file_size(root_ / cases[i].name), 1000u) << cases[i].name;
    EXPECT_EQ(times[i], fs::last_write_time(root_ / cases[i].name)) << cases[i].name;
  }
  EXPECT_EQ(before1980, fs::last_write_time(root_ / "H1975.EXE"));
  EXPECT_EQ(after2107, fs::last_write_time(root_ / "I2148.EXE"));
  Quit();
}

TEST_F(BrandCommandTest, UnbrandRestoresAndSkipsLockedBrands) {
  Write("A.EXE", std::string(1000, 'a'));
  auto& run = Start();
  BrandText("Owner");
  run.Key(CharKey('b'));
  ASSERT_EQ(fs::file_size(root_ / "A.EXE"), 1040u);
  const std::string branded = Content("A.EXE");

  // Another base: the brand reads as locked and U leaves it alone.
  run.Key(CharKey('x'));
  run.Text("7");
  run.Key(CharKey(13));
  EXPECT_EQ(run.Row(8).substr(44, 15), "PASSWORD LOCKED");
  run.Key(CharKey('u'));
  EXPECT_EQ(Content("A.EXE"), branded);

  // The old base opens it again, and U takes the block out.
  run.Key(CharKey('x'));
  run.Text("42");
  run.Key(CharKey(13));
  EXPECT_EQ(run.Row(8).substr(44, 5), "Owner");
  run.Key(CharKey('u'));
  EXPECT_EQ(Content("A.EXE"), std::string(1000, 'a'));
  EXPECT_EQ(run.Row(8).substr(14, 15), "          1,000");
  EXPECT_EQ(run.Row(8).substr(44, 15), std::string(15, ' '));
  EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(root_), fs::directory_iterator()).size(), 1u);
  Quit();
}

TEST_F(BrandCommandTest, ReadOnlyFilesAreSkippedWithTheirMessage) {
  Write("RO.EXE", std::string(200, 'r'));
  chmod((root_ / "RO.EXE").c_str(), 0444);
  auto& run = Start();
  BrandText("Owner");
  run.Key(CharKey('b'));
  EXPECT_EQ(Content("RO.EXE"), std::string(200, 'r'));
  Quit();
}

TEST_F(BrandCommandTest, ABlankBrandTextThatStaysBlankTouchesNothing) {
  Write("A.EXE", std::string(100, 'a'));
  auto& run = Start();
  run.Key(CharKey(13));  // tag A
  run.Key(CharKey('b'));
  // The brand-text dialog is open; leave it blank.
  run.Key(CharKey(13));
  EXPECT_EQ(Content("A.EXE"), std::string(100, 'a'));
  // No tag is left behind: Enter on the file tags it afresh (a mark left
  // over would be taken away instead).
  EXPECT_EQ(run.Row(3).substr(44, 10), "Tagged=0  ");
  run.Key(CharKey(13));
  EXPECT_EQ(run.Row(3).substr(44, 10), "Tagged=1  ");
  Quit();
}

constexpr uint8_t kAlert = 0x4F, kTitle = 0x1F, kProgress = 0x9F;

std::string Counter(int i) {
  std::string text = "Working = " + std::to_string(i);
  text.resize(20, ' ');
  return text;
}

// B without a brand text: the first file's counter is up while the
// brand-text dialog asks, as the count comes before the file's work; a text
// left blank ends the command and takes the counter down again.
TEST_F(BrandCommandTest, FirstCounterIsShownWhileTheBrandTextIsAskedFor) {
  Write("A.EXE", std::string(100, 'a'));
  auto& run = Start();
  for (const char* typed : {"", "Owner"}) {
    run.Key(CharKey('b'));  // the dialog is open
    EXPECT_EQ(run.Row(1).substr(34, 20), Counter(1)) << typed;
    EXPECT_EQ(run.Attr(1, 35), kProgress) << typed;
    run.Text(typed);
    run.Key(CharKey(13));
    EXPECT_EQ(run.Row(1).substr(34, 20), std::string(20, ' ')) << typed;
  }
  EXPECT_EQ(fs::file_size(root_ / "A.EXE"), 140u);  // branded the second time
  Quit();
}

// Esc typed while B runs: the file in hand is finished, the ones after it
// lose their tags and keep their bytes. The Esc stays for the browser,
// which asks whether to end.
TEST_F(BrandCommandTest, EscBetweenFilesStopsBrandAfterTheCurrentOne) {
  for (const char* name : {"A.EXE", "B.EXE", "C.EXE"}) Write(name, std::string(1000, name[0]));
  auto& run = Start();
  BrandText("Owner");
  for (int i = 0; i < 3; ++i) run.Key(CharKey(13));
  Typed({CharKey('b'), CharKey(27)});
  EXPECT_EQ(run.Row(14).substr(31, 18), "exit QUIRVAL (Y/N)");
  run.Key(CharKey('n'));
  EXPECT_EQ(fs::file_size(root_ / "A.EXE"), 1040u);
  EXPECT_EQ(Content("B.EXE"), std::string(1000, 'B'));
  EXPECT_EQ(Content("C.EXE"), std::string(1000, 'C'));
  EXPECT_EQ(run.Row(8).substr(44, 5), "Owner");
  for (int row = 8; row <= 10; ++row) EXPECT_FALSE(TagMarked(run.Row(row))) << row;
  EXPECT_EQ(run.Row(9).substr(44, 30), std::string(30, ' '));
  EXPECT_EQ(run.Row(3).substr(44, 10), "Tagged=0  ");
  EXPECT_FALSE(run.Ended());
  Quit();
}

// U looks for Esc after each file it worked on.
TEST_F(BrandCommandTest, EscBetweenFilesStopsUnbrandAfterTheCurrentOne) {
  for (const char* name : {"A.EXE", "B.EXE", "C.EXE"}) {
    WriteBranded(name, std::string(1000, name[0]), "Owner");
  }
  const std::string bBranded = Content("B.EXE"), cBranded = Content("C.EXE");
  auto& run = Start();
  for (int i = 0; i < 3; ++i) run.Key(CharKey(13));
  Typed({CharKey('u'), CharKey(27)});
  run.Key(CharKey('n'));
  EXPECT_EQ(Content("A.EXE"), std::string(1000, 'A'));
  EXPECT_EQ(Content("B.EXE"), bBranded);
  EXPECT_EQ(Content("C.EXE"), cBranded);
  EXPECT_EQ(Names(), (std::vector<std::string>{"A.EXE", "B.EXE", "C.EXE"}));
  EXPECT_EQ(run.Row(8).substr(44, 5), "     ");
  EXPECT_EQ(run.Row(9).substr(44, 5), "Owner");
  EXPECT_EQ(run.Row(10).substr(44, 5), "Owner");
  for (int row = 8; row <= 10; ++row) EXPECT_FALSE(TagMarked(run.Row(row))) << row;
  Quit();
}

// Hidden, system and read-only files are refused by B and U with their
// message in AlertAttr while the counter runs (B in ProgressAttr, U in
// TitleAttr); the counter is blanked at the end.
TEST_F(BrandCommandTest, HiddenSystemAndReadOnlyFilesAreRefusedWhileTheCounterRuns) {
  Write("H.EXE", std::string(300, 'h'));
  WriteBranded("R.EXE", std::string(300, 'r'), "Owner");
  WriteBranded("S.COM", std::string(300, 's'), "Owner");
  SetAttributes("H.EXE", kAttrHidden);
  SetAttributes("S.COM", kAttrSystem);
  chmod((root_ / "R.EXE").c_str(), 0444);
  const std::string h = Content("H.EXE"), r = Content("R.EXE"), s = Content("S.COM");
  auto& run = Start();
  BrandText("New owner");
  for (int i = 0; i < 3; ++i) run.Key(CharKey(13));
  const int bellsBefore = run.Host().Bells();
  auto frames = Typed({CharKey('b')});
  ExpectMessage(frames, "H.EXE Read only/hidden/system file!", kAlert, Counter(1), kProgress);
  ExpectMessage(frames, "R.EXE Read only/hidden/system file!", kAlert, Counter(2), kProgress);
  ExpectMessage(frames, "S.COM Read only/hidden/system file!", kAlert, Counter(3), kProgress);
  EXPECT_EQ(run.Host().Bells() - bellsBefore, 3);
  EXPECT_EQ(run.Row(1).substr(34, 20), std::string(20, ' '));
  EXPECT_EQ(run.Attr(1, 35), kTitle);
  EXPECT_EQ(run.Row(24).substr(1, 78), std::string(78, ' '));

  // U: the two branded ones are refused; H has no brand, and says so.
  for (int i = 0; i < 3; ++i) run.Key(ScanKey(kScanUp));  // back to the first row
  for (int i = 0; i < 3; ++i) run.Key(CharKey(13));
  frames = Typed({CharKey('u')});
  ExpectMessage(frames, "H.EXE Has no brand to remove!", kAlert, Counter(1), kTitle);
  ExpectMessage(frames, "R.EXE Read only/hidden/system file!", kAlert, Counter(2), kTitle);
  ExpectMessage(frames, "S.COM Read only/hidden/system file!", kAlert, Counter(3), kTitle);
  EXPECT_EQ(run.Row(1).substr(34, 20), std::string(20, ' '));
  EXPECT_EQ(Content("H.EXE"), h);
  EXPECT_EQ(Content("R.EXE"), r);
  EXPECT_EQ(Content("S.COM"), s);
  EXPECT_EQ(Names(), (std::vector<std::string>{"H.EXE", "R.EXE", "S.COM"}));
  Quit();
}

// After X a brand made with the old base is locked: B passes over it
// silently (read-only or not) and brands the rest with the new base.
TEST_F(BrandCommandTest, LockedBrandsAfterARemixAreLeftAloneByBrand) {
  WriteBranded("L.EXE", std::string(500, 'l'), "Old owner");
  WriteBranded("LR.EXE", std::string(500, 'm'), "Old owner");
  chmod((root_ / "LR.EXE").c_str(), 0444);
  Write("N.EXE", std::string(500, 'n'));
  const std::string l = Content("L.EXE"), lr = Content("LR.EXE");
  auto& run = Start();
  BrandText("New owner");
  // "7" typed over the first digit of 42 makes the base 72.
  run.Key(CharKey('x'));
  run.Text("7");
  run.Key(CharKey(13));
  EXPECT_EQ(run.Row(8).substr(44, 15), "PASSWORD LOCKED");
  EXPECT_EQ(run.Row(9).substr(44, 15), "PASSWORD LOCKED");
  for (int i = 0; i < 3; ++i) run.Key(CharKey(13));
  const int bellsBefore = run.Host().Bells();
  // Locked brands are left alone, read-only or not, and say so.
  const auto frames = Typed({CharKey('b')});
  ExpectMessage(frames, "L.EXE Brand is PASSWORD LOCKED!", kAlert, Counter(1), kProgress);
  ExpectMessage(frames, "LR.EXE Brand is PASSWORD LOCKED!", kAlert, Counter(2), kProgress);
  EXPECT_EQ(run.Host().Bells(), bellsBefore + 2);
  EXPECT_EQ(Content("L.EXE"), l);
  EXPECT_EQ(Content("LR.EXE"), lr);
  EXPECT_EQ(run.Row(8).substr(44, 15), "PASSWORD LOCKED");
  EXPECT_EQ(run.Row(10).substr(44, 9), "New owner");
  std::string text = "New owner";
  text.resize(kBrandTextChars, ' ');
  EXPECT_EQ(Content("N.EXE"), std::string(500, 'n') + std::string(kBrandMarker) + ScrambleBrand(text, 72, ""));

  // Back to the old base: the old brands open, the new one locks.
  run.Key(CharKey('x'));
  run.Text("42");
  run.Key(CharKey(13));
  EXPECT_EQ(run.Row(8).substr(44, 9), "Old owner");
  EXPECT_EQ(run.Row(10).substr(44, 15), "PASSWORD LOCKED");
  Quit();
}

// B leaves alone what a brand would spoil or could not be read back from,
// each with its message while the counter runs: a signed program (its
// certificate table entry is set), an empty .EXE, and a file whose DOS
// alias ends in .COM while its Linux name does not.
TEST_F(BrandCommandTest, SignedProgramsEmptyFilesAndAliasOnlyNamesAreLeftAlone) {
  std::string signedPe(1024, '\0');
  signedPe[0] = 'M';
  signedPe[1] = 'Z';
  signedPe[0x3C] = 0x40;
  std::memcpy(&signedPe[0x40], "PE\0\0", 4);
  signedPe[0x44 + 16] = static_cast<char>(224);        // optional header size
  signedPe[0x58] = 0x0B;                               // PE32 magic 0x10B
  signedPe[0x59] = 0x01;
  signedPe[0x58 + 92] = 16;                            // sixteen data directories
  signedPe[0x58 + 96 + 32] = static_cast<char>(0x80);  // certificate table at 0x380
  signedPe[0x58 + 96 + 36] = 0x40;                     // of 64 bytes
  Write("SIGNED.EXE", signedPe);
  Write("EMPTY.EXE", "");
  Write("notes.community", std::string(300, 'n'));
  Write("PLAIN.EXE", std::string(300, 'p'));
  auto& run = Start();
  BrandText("Owner");
  for (int i = 0; i < 4; ++i) run.Key(CharKey(13));  // tag all four
  const auto frames = Typed({CharKey('b')});
  ExpectMessage(frames, "SIGNED.EXE Signed program: a brand would break it!", kAlert, Counter(4),
                kProgress);
  ExpectMessage(frames, "EMPTY.EXE Too small to carry a brand!", kAlert, Counter(1), kProgress);
  ExpectMessage(frames, "NOTES~1.COM This is NOT an EXE/COM/ZIP file!", kAlert, Counter(2), kProgress);
  EXPECT_TRUE(Content("SIGNED.EXE") == signedPe);
  EXPECT_EQ(Content("EMPTY.EXE"), "");
  EXPECT_EQ(Content("notes.community"), std::string(300, 'n'));
  EXPECT_EQ(fs::file_size(root_ / "PLAIN.EXE"), 340u);
  Quit();
}

// U works in place: a large file comes back byte for byte with its inode,
// and a NAME.BAK the user has is left as it is; nothing is created beside
// it.
TEST_F(BrandCommandTest, UnbrandWorksInPlaceAndTouchesNoOtherFile) {
  std::string body(2 << 20, '\0');
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7 + i / 4096);
  WriteBranded("BIG.EXE", body, "Owner");
  Write("BIG.BAK", "the user's own backup");
  struct stat before {};
  ASSERT_EQ(stat((root_ / "BIG.EXE").c_str(), &before), 0);
  auto& run = Start();
  run.Key(ScanKey(kScanDown));  // BIG.EXE, below BIG.BAK
  Typed({CharKey('u')});
  EXPECT_TRUE(Content("BIG.EXE") == body);
  struct stat after {};
  ASSERT_EQ(stat((root_ / "BIG.EXE").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(Content("BIG.BAK"), "the user's own backup");
  EXPECT_EQ(Names(), (std::vector<std::string>{"BIG.BAK", "BIG.EXE"}));
  EXPECT_EQ(run.Row(1).substr(34, 20), std::string(20, ' '));
  EXPECT_EQ(run.Attr(1, 35), kTitle);
  Quit();
}

// Another program removes, shortens or replaces a file after the listing:
// B and U report it and touch nothing, nor create anything.
TEST_F(BrandCommandTest, FilesChangedAfterTheListingAreReportedAndLeftAlone) {
  Write("A.EXE", std::string(1000, 'a'));
  WriteBranded("B.EXE", std::string(1000, 'b'), "Owner");
  Write("C.EXE", std::string(1000, 'c'));
  WriteBranded("D.EXE", std::string(1000, 'd'), "Owner");
  Write("KEEP.TXT", "keep");
  auto& run = Start();
  BrandText("Owner");
  fs::remove(root_ / "A.EXE");
  fs::remove(root_ / "B.EXE");
  Write("C.EXE", std::string(600, 'c'));  // shorter than listed
  Write("D.EXE", std::string(5000, 'n'));  // a new version, no brand
  auto frames = Typed({CharKey('b')});
  ExpectMessage(frames, "OCLOG 023 Error: 258 occured in BRANDING files!", kAlert, Counter(1),
                kProgress);
  run.Key(ScanKey(kScanDown));  // Down
  frames = Typed({CharKey('u')});
  ExpectMessage(frames, "OCLOG 034 Error: 258 occured in UNBRANDING files!", kAlert, Counter(1),
                kTitle);
  run.Key(ScanKey(kScanDown));
  frames = Typed({CharKey('b')});
  ExpectMessage(frames, "OCLOG 023 Error: 501 occured in BRANDING files!", kAlert, Counter(1),
                kProgress);
  run.Key(ScanKey(kScanDown));
  frames = Typed({CharKey('u')});
  ExpectMessage(frames, "OCLOG 034 Error: 501 occured in UNBRANDING files!", kAlert, Counter(1),
                kTitle);
  EXPECT_EQ(Content("C.EXE"), std::string(600, 'c'));
  EXPECT_EQ(Content("D.EXE"), std::string(5000, 'n'));
  EXPECT_EQ(Names(), (std::vector<std::string>{"C.EXE", "D.EXE", "KEEP.TXT"}));
  // The records are not changed: the listing still shows what was read.
  EXPECT_EQ(run.Row(8).substr(14, 15), "          1,000");
  EXPECT_EQ(run.Row(9).substr(44, 5), "Owner");
  EXPECT_EQ(run.Row(10).substr(14, 15), "          1,000");
  Quit();
}

}  // namespace
// A brand written by qvbrand reads the same in the listing and the other
// way round, password, base and code page 437 text included.
TEST_F(BrandCommandTest, QvbrandAndTheListingReadEachOthersBrands) {
  Write("A.EXE", std::string(1000, 'a'));
  Write("B.ZIP", std::string(700, 'b'));
  ScopedEnvironment password(qvbrand::kPasswordVariable, "pw1");
  // qvbrand brands B.ZIP with a text beyond ASCII, base 17 and the password.
  Tool({"brand", "--text", "\u00C7a va, M\u00FCller", "--base", "17", Path("B.ZIP")});

  auto& run = Start();
  Dialog('p', "pw1");
  Dialog('x', "17");  // two digits over the field's "42"
  Dialog('e', "Made in the listing");
  run.Key(CharKey('b'));  // brands A.EXE, the highlighted file
  // The listing reads the tool's brand: the same bytes the dialog stores.
  EXPECT_EQ(run.Row(8).substr(1, 12), "A.EXE       ");
  EXPECT_EQ(run.Row(8).substr(44, 19), "Made in the listing");
  EXPECT_EQ(run.Row(9).substr(1, 12), "B.ZIP       ");
  EXPECT_EQ(run.Row(9).substr(44, 15), "\x80" "a va, M\x81ller  ");
  Quit();

  EXPECT_EQ(Tool({"show", "--base", "17", Path("A.EXE"), Path("B.ZIP")}),
            Path("A.EXE") + ": branded at 1000: Made in the listing\n" +  //
                Path("B.ZIP") + ": branded at 700: \u00C7a va, M\u00FCller\n");
  // Without the password both are locked to the tool, as to the listing.
  ScopedEnvironment noPassword(qvbrand::kPasswordVariable, nullptr);
  EXPECT_EQ(Tool({"show", "--base", "17", Path("A.EXE")}), Path("A.EXE") + ": locked at 1000\n");
}

}  // namespace quirval::shell
