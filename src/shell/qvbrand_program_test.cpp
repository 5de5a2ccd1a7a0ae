// qvbrand and the interactive program on the same files: a brand written by
// one reads the same in the other, password and all.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/keymap.h"
#include "platform/scoped_environment_test_support.h"
#include "qvbrand/brand_tool.h"
#include "shell/headless.h"

namespace quirval {
namespace {

namespace fs = std::filesystem;
using platform::CharKey;
using platform::ScopedEnvironment;

class ToolAndProgramTest : public ::testing::Test {
 protected:
  ToolAndProgramTest() {
    std::random_device seed;
    dir_ = fs::temp_directory_path() / ("qvbrand_program_" + std::to_string(seed()));
    fs::create_directories(dir_);
  }
  ~ToolAndProgramTest() override {
    run_.reset();
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  void Write(const std::string& name, const std::string& content) {
    std::ofstream(dir_ / name, std::ios::binary) << content;
  }
  std::string Tool(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    EXPECT_EQ(RunBrandTool(args, out, err), 0) << err.str();
    return out.str();
  }
  HeadlessRun& Start() {
    platform::DosConfig config;
    config.drives.push_back({'C', dir_.string()});
    run_ = std::make_unique<HeadlessRun>(std::vector<std::string>{}, platform::VirtualHost::Options{},
                                         config);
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
  void Quit() {
    run_->Key(CharKey(27));
    run_->Key(CharKey('y'));
    EXPECT_EQ(run_->Finish(), 0);
  }

  fs::path dir_;
  std::unique_ptr<HeadlessRun> run_;
  ScopedEnvironment noMaster_{"QUIRVAL_MASTER_PASSWORD", nullptr};
};

TEST_F(ToolAndProgramTest, ABrandFromOneReadsTheSameInTheOther) {
  Write("A.EXE", std::string(1000, 'a'));
  Write("B.ZIP", std::string(700, 'b'));
  ScopedEnvironment password(kPasswordVariable, "pw1");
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
            Path("A.EXE") + ": branded at 1010: Made in the listing\n" +  //
                Path("B.ZIP") + ": branded at 710: \u00C7a va, M\u00FCller\n");
  // Without the password both are locked to the tool, as to the listing.
  ScopedEnvironment noPassword(kPasswordVariable, nullptr);
  EXPECT_EQ(Tool({"show", "--base", "17", Path("A.EXE")}), Path("A.EXE") + ": locked at 1010\n");
}

}  // namespace
}  // namespace quirval
