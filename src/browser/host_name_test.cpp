#include "browser/host_name.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "browser/browser.h"
#include "browser/last_error.h"
#include "browser/main_frame.h"
#include "machine/keymap.h"
#include "testing/listing_test_support.h"

namespace quirval::browser {

using catalogue::EncodeFileRow;
using catalogue::FileArray;
using catalogue::FileRow;
namespace {

using machine::CharKey;
using dos::HostLinkInfo;
using machine::KeyPair;
using machine::ScanKey;

TEST(HostNameTest, NamesBecomeSafeScreenBytes) {
  struct Case {
    const char* name;
    std::string host;
    size_t width;
    std::string shown;
  };
  const Case cases[] = {
      {"plain", "My long report.exe", 40, "My long report.exe"},
      {"code page 437 letters", "caf\xC3\xA9 \xC3\x9C" "ber.txt", 40, "caf\x82 \x9A" "ber.txt"},
      {"no byte for it", "\xE6\x97\xA5\xE6\x9C\xAC.txt", 40, "??.txt"},
      {"control bytes", "\x1B[2Jx\x07\x7F.txt", 40, "?[2Jx??.txt"},
      {"not UTF-8", "a\xFF\xC3.txt", 40, "a??.txt"},
      {"exactly fits", "abcdefghij", 10, "abcdefghij"},
      {"middle cut", "abcdefghijklmnopqrstuvwxyz.exe", 15, "abcdef...yz.exe"},
      {"tiny width", "abcdefgh", 2, "ab"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.shown, HostNameForScreen(c.host, c.width)) << c.name;
}

// A link's name and target cleaned as names are, with what the target is
// when it is no regular file; a line too long cuts the longer of the two
// in its middle and keeps the note.
TEST(HostNameTest, LinksShowTheirTargetAndWhatItIs) {
  using Leads = HostLinkInfo::Leads;
  struct Case {
    const char* name;
    std::string host, target;
    Leads leads;
    size_t width;
    std::string shown;
  };
  const Case cases[] = {
      {"a file", "setup.exe", "/opt/x/tool.exe", Leads::kRegularFile, 66, "setup.exe -> /opt/x/tool.exe"},
      {"missing", "setup.exe", "/gone", Leads::kMissing, 66, "setup.exe -> /gone (missing)"},
      {"a directory", "tools.exe", "/opt", Leads::kDirectory, 66, "tools.exe -> /opt (a directory)"},
      {"something else", "pipe.exe", "fifo", Leads::kOther, 66, "pipe.exe -> fifo (not a regular file)"},
      {"cleaned", "caf\xC3\xA9.exe", "\x1B[2J\xE6\x97\xA5", Leads::kRegularFile, 66,
       "caf\x82.exe -> ?[2J?"},
      {"long target", "a.exe", "/" + std::string(100, 't') + ".exe", Leads::kMissing, 40,
       "a.exe -> /tttttttt...ttttt.exe (missing)"},
      {"both long", std::string(50, 'n'), std::string(50, 't'), Leads::kRegularFile, 24,
       "nnnn...nnn -> tttt...ttt"},
  };
  for (const auto& c : cases) {
    HostLinkInfo link;
    link.isLink = true;
    link.target = c.target;
    link.leads = c.leads;
    const std::string shown = HostLinkForScreen(c.host, link, c.width);
    EXPECT_EQ(c.shown, shown) << c.name;
    EXPECT_LE(shown.size(), c.width) << c.name;
  }
}

// L on the listing: the Linux name (a link with its target); after a
// command failed, first the last error with its Linux reason, then, L
// after L, the other one.
class KeyLTest : public ::testing::Test {
 protected:
  void Run(std::initializer_list<KeyPair> keys) {
    // A pause after each key: the screen it leaves is presented.
    for (const KeyPair& key : keys) {
      rig.pc.host.PushKey(key);
      rig.pc.host.PushPause();
    }
    DrawMainFrame(rig.pc, rig.theme.colours.NormalAttr, rig.theme.colours.HeadAttr);
    DrawKeyLegend(rig.pc, rig.theme.colours.TitleAttr, rig.theme.colours.PanelAttr, rig.session.drive.volumeLabel);
    Browse(rig.pc, rig.session, rig.options, rig.theme, {rig.store, rig.dos, rig.memory});
  }
  // The message line of every screen shown, in order, repeats left out.
  std::vector<std::string> MessageLines(std::initializer_list<KeyPair> keys) {
    rig.pc.host.RecordPresents(true);
    Run(keys);
    std::vector<std::string> lines;
    for (const machine::VideoMemory& frame : rig.pc.host.Recorded()) {
      std::string line = testing_support::RowText(frame, kMessageRow).substr(1, 78);
      line.erase(line.find_last_not_of(' ') + 1);
      if (lines.empty() || lines.back() != line) lines.push_back(line);
    }
    rig.pc.host.RecordPresents(false);
    return lines;
  }

  testing_support::ListingRig rig{"keyl"};
};

TEST_F(KeyLTest, ALinkShowsWhatItLeadsTo) {
  rig.AddFile("tool.exe", "t", "TOOL.EXE");
  ASSERT_TRUE(rig.ready);
  std::filesystem::create_symlink(rig.drives.C("WORK/tool.exe"), rig.drives.C("WORK/setup.exe"));
  std::filesystem::create_symlink("/gone/away.exe", rig.drives.C("WORK/gone.exe"));
  for (const char* name : {"SETUP.EXE", "GONE.EXE"}) {
    FileRow row;
    row.name = name;
    row.dirPath = "C:\\WORK\\";
    int status = 0;
    rig.store.PutRecord(FileArray, ++rig.session.fileCount, EncodeFileRow(row), status);
    ASSERT_EQ(0, status);
  }
  const KeyPair down = ScanKey(machine::kScanDown);
  EXPECT_EQ(MessageLines({CharKey('l'), down, CharKey('l'), down, CharKey('l'), CharKey('q')}),
            (std::vector<std::string>{"", "Linux name: tool.exe", "",
                                      "Linux name: setup.exe -> " + rig.drives.C("WORK/tool.exe").string(), "",
                                      "Linux name: gone.exe -> /gone/away.exe (missing)"}));
}

TEST_F(KeyLTest, AfterAFailureLShowsTheLastErrorWithItsLinuxReason) {
  rig.AddFile("README.TXT", "r");
  rig.AddFile("TAKEN.TXT", "t");
  ASSERT_TRUE(rig.ready);
  // The host's account of the refused rename, as the DOS services give it.
  rig.dos.onRename = [this](const dos::DosStatus& status) {
    if (!status.Ok()) rig.dos.hostError = {EEXIST, "/srv/x/README.TXT"};
  };
  const KeyPair down = ScanKey(machine::kScanDown);
  const std::string name = "Linux name: README.TXT";
  const std::string error = "Last error 261: /srv/x/README.TXT: File exists";
  std::vector<std::string> lines = MessageLines(
      {CharKey('l'),                                                           // the name: nothing failed yet
       CharKey('n'), ScanKey(machine::kScanCtrlEnd), CharKey('T'), CharKey('A'), CharKey('K'), CharKey('E'),
       CharKey('N'), CharKey('.'), CharKey('T'), CharKey('X'), CharKey('T'), CharKey(13),  // refused
       CharKey('l'), CharKey('l'), CharKey('l'), down,  // error, name, error; Down takes it away
       CharKey('l'), CharKey('l'), CharKey('q')});      // told already: the name first, then the error
  lines.erase(std::remove(lines.begin(), lines.end(), ""), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{name, "README.TXT Error= 261", error, name, error,
                                             "Linux name: TAKEN.TXT", "Last error 261: /srv/x/README.TXT: File exists"}));
  EXPECT_EQ(rig.session.lastShownError.number, 261);
  EXPECT_TRUE(rig.session.lastShownError.told);
}

// Without an account of the host the line says what the number means.
TEST(LastErrorTest, TheNumberAndWhatItStandsFor) {
  ShownError shown;
  EXPECT_EQ("", LastErrorLine(shown, 78));
  const dos::HostErrorInfo none;
  const dos::HostErrorInfo exists{EEXIST, "/srv/x/README.TXT"};
  NoteShownError(shown, 261, none, exists);
  EXPECT_EQ("Last error 261: /srv/x/README.TXT: File exists", LastErrorLine(shown, 78));
  EXPECT_EQ("Last error 261: /srv/...E.TXT: File exists", LastErrorLine(shown, 42));
  EXPECT_FALSE(shown.told);
  // The same failure as before the work: not this error's account.
  NoteShownError(shown, 261, exists, exists);
  EXPECT_EQ("Last error 261: access denied", LastErrorLine(shown, 78));
  NoteShownError(shown, 261, none, none, "source and target are the same directory: nothing done");
  EXPECT_EQ("Last error 261: source and target are the same directory: nothing done", LastErrorLine(shown, 78));
  struct Case {
    int number;
    const char* meaning;
  };
  const Case cases[] = {
      {2, "drive not ready: the drive's directory is gone or cannot be read"},
      {10, "write fault, or the disk is full"},
      {11, "read fault: the device could not be read"},
      {258, "file not found"},
      {259, "path not found"},
      {261, "access denied"},
      {269, "the copy is not as long as its source: both files kept"},
      {271, "invalid drive"},
      {277, "drive not ready: the drive's directory is gone or cannot be read"},
      {499, "stopped with Esc"},
      {501, "the file changed since it was listed: left alone"},
      {504, "no handle came back to set the file's time"},
      {7777, "no further account of it"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.meaning, ErrorNumberMeaning(c.number)) << c.number;
}

}  // namespace
}  // namespace quirval::browser
