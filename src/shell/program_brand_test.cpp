// B and U in the whole program on the virtual machine: the keys, the
// messages, the counter and the files on disk.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "brand/brand_block.h"
#include "platform/keymap.h"
#include "platform/scoped_environment_test_support.h"
#include "shell/headless.h"

namespace quirval {
namespace {

using namespace platform;
namespace fs = std::filesystem;

class BrandCommandTest : public ::testing::Test {
 protected:
  BrandCommandTest() {
    root_ = fs::temp_directory_path() /
            ("quirval_brandcmd_" + std::to_string(reinterpret_cast<uintptr_t>(this)) + "_" +
             std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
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
  // Sets the brand text through the E dialog.
  void BrandText(const std::string& text) {
    run_->Key(CharKey('e'));
    run_->Text(text);
    run_->Key(CharKey(13));
  }
  void Quit() {
    run_->Key(CharKey(27));
    run_->Key(CharKey('y'));
    EXPECT_EQ(run_->Finish(), 0);
  }

  fs::path root_;
  std::unique_ptr<HeadlessRun> run_;
};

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

}  // namespace
}  // namespace quirval
