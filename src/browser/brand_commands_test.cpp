#include "browser/brand_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "brand/brand_block.h"
#include "dialogs/setting_dialogs.h"
#include "machine/keymap.h"
#include "testing/listing_test_support.h"

namespace quirval::browser {

using brand::ScrambleBrand;
using brand::kBrandMarker;
using brand::kBrandTextChars;
using brand::kDefaultScrambleBase;
using catalogue::BrandState;
using catalogue::FileArray;
using catalogue::FileRowEditor;
using catalogue::GetWholeRecord;
using dialogs::kBrandTextLength;
namespace {

using testing_support::RowText;
using machine::VideoMemory;

// B and U on a listing of C:\WORK, every message line they showed written
// down.
class BrandCommandsTest : public ::testing::Test {
 protected:
  BrandCommandsTest() {
    rig.session.brandText = "Owner";
    rig.session.brandText.resize(kBrandTextLength, ' ');
  }
  // Runs the command on every file and answers the message lines shown, in
  // order, without repeats and blank lines.
  std::vector<std::string> Messages(void (*command)(BrowserState&)) {
    BrowserState state = rig.State();
    testing_support::ListingRig::TagAll(state);
    rig.pc.host.RecordPresents(true);
    command(state);
    rig.pc.host.Present(rig.pc.machine.Video());
    std::vector<std::string> lines;
    for (const VideoMemory& frame : rig.pc.host.Recorded()) {
      std::string line = RowText(frame, 24).substr(1, 78);
      line.erase(line.find_last_not_of(' ') + 1);
      if (!line.empty() && (lines.empty() || lines.back() != line)) lines.push_back(line);
    }
    rig.pc.host.RecordPresents(false);
    return lines;
  }
  std::string Content(const std::string& hostName) {
    std::ifstream in(rig.drives.C("WORK/" + hostName), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  static void Brand(BrowserState& state) { BrandCommand(state); }
  static void Unbrand(BrowserState& state) { UnbrandCommand(state); }

  testing_support::ListingRig rig{"brandcmds"};
};

std::string BrandedBody(const std::string& body) {
  std::string text = "Owner";
  text.resize(kBrandTextChars, ' ');
  return body + std::string(kBrandMarker) + ScrambleBrand(text, kDefaultScrambleBase, "");
}

// B says why of every file it leaves alone: a locked brand and a file gone
// from the disk now too, beside the refusals it always told.
TEST_F(BrandCommandsTest, BrandSaysWhyItLeavesAFileAlone) {
  rig.AddFile("LOCKED.EXE", BrandedBody(std::string(300, 'l')), "", BrandState::kLocked);
  rig.AddFile("GONE.EXE", std::string(300, 'g'), "", BrandState::kDeleted);
  rig.AddFile("NOTE.TXT", std::string(300, 't'));
  rig.AddFile("PLAIN.EXE", std::string(300, 'p'));
  ASSERT_TRUE(rig.ready);
  const int bells = rig.pc.host.Bells();
  EXPECT_EQ(Messages(Brand), (std::vector<std::string>{"LOCKED.EXE Brand is PASSWORD LOCKED!",
                                                       "GONE.EXE File has been deleted or moved!",
                                                       "NOTE.TXT This is NOT an EXE/COM/ZIP file!"}));
  EXPECT_EQ(rig.pc.host.Bells(), bells + 3);
  EXPECT_EQ(Content("LOCKED.EXE"), BrandedBody(std::string(300, 'l')));
  EXPECT_EQ(Content("GONE.EXE"), std::string(300, 'g'));
  EXPECT_EQ(std::filesystem::file_size(rig.drives.C("WORK/PLAIN.EXE")), 340u);
}

// U says why of every file it leaves alone, and takes no brand out of a
// file whose Linux name does not end in .exe, .com or .zip (B would not
// have put one there), whatever its DOS name says.
TEST_F(BrandCommandsTest, UnbrandSaysWhyItLeavesAFileAlone) {
  rig.AddFile("PLAIN.EXE", std::string(300, 'p'));
  rig.AddFile("LOCKED.EXE", BrandedBody(std::string(300, 'l')), "", BrandState::kLocked);
  rig.AddFile("GONE.EXE", std::string(300, 'g'), "", BrandState::kDeleted);
  rig.AddFile("notes.community", BrandedBody(std::string(300, 'n')), "NOTES~1.COM", BrandState::kReadable);
  rig.AddFile("OWNED.EXE", BrandedBody(std::string(300, 'o')), "", BrandState::kReadable);
  ASSERT_TRUE(rig.ready);
  std::string record;
  int status = 0;
  // The records of the branded files point at their blocks.
  for (int k : {4, 5}) {
    GetWholeRecord(rig.store, FileArray, k, record, status);
    FileRowEditor editor(record);
    editor.SetBrandPosition(310);
    editor.SetSize(340);
    rig.store.PutRecord(FileArray, k, record, status);
    ASSERT_EQ(status, 0);
  }
  const int bells = rig.pc.host.Bells();
  EXPECT_EQ(Messages(Unbrand), (std::vector<std::string>{"PLAIN.EXE Has no brand to remove!",
                                                         "LOCKED.EXE Brand is PASSWORD LOCKED!",
                                                         "GONE.EXE File has been deleted or moved!",
                                                         "NOTES~1.COM This is NOT an EXE/COM/ZIP file!"}));
  EXPECT_EQ(rig.pc.host.Bells(), bells + 4);
  EXPECT_EQ(Content("notes.community"), BrandedBody(std::string(300, 'n')));
  EXPECT_EQ(Content("LOCKED.EXE"), BrandedBody(std::string(300, 'l')));
  EXPECT_EQ(Content("OWNED.EXE"), std::string(300, 'o'));
}

// After Esc the files left are passed over without a word.
TEST_F(BrandCommandsTest, AfterEscNothingMoreIsSaid) {
  rig.AddFile("FIRST.EXE", std::string(300, 'f'));
  rig.AddFile("LOCKED.EXE", BrandedBody(std::string(300, 'l')), "", BrandState::kLocked);
  ASSERT_TRUE(rig.ready);
  rig.pc.host.PushKey(machine::CharKey(27));
  EXPECT_EQ(Messages(Unbrand), (std::vector<std::string>{"FIRST.EXE Has no brand to remove!"}));
}

}  // namespace
}  // namespace quirval::browser
