#include "shell/program.h"

#include <gtest/gtest.h>

#include "platform/keymap.h"
#include "shell/command_line.h"
#include "shell/headless.h"

namespace quirval {
namespace {

using platform::VirtualHost;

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

TEST(ProgramTest, TitleBarInEachColourScheme) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool colourDisplay;
    uint8_t title, panel;
  };
  const Case cases[] = {
      {"colour", {}, true, 0x1F, 0x17},
      {"/C forces mono", {"/c"}, true, 0x0F, 0x07},
      {"mono display", {}, false, 0x0F, 0x07},
  };
  for (const auto& c : cases) {
    HeadlessRun run(c.args, VirtualHost::Options{c.colourDisplay, true});
    run.Start();
    const std::string row = run.Row(1);
    EXPECT_EQ("Quirval 1.0c", row.substr(0, 12)) << c.name;
    EXPECT_EQ("Vol Label=", row.substr(59, 10)) << c.name;
    EXPECT_EQ(c.title, run.Attr(1, 1)) << c.name;
    EXPECT_EQ(c.title, run.Attr(1, 12)) << c.name;
    EXPECT_EQ(c.panel, run.Attr(1, 13)) << c.name;
    EXPECT_EQ(c.panel, run.Attr(1, 60)) << c.name;
    EXPECT_EQ(c.panel, run.Attr(1, 80)) << c.name;
    EXPECT_EQ(std::string(80, ' '), run.Row(2)) << c.name;
    run.Key(platform::CharKey('x'));
    EXPECT_TRUE(run.Ended()) << c.name;
    EXPECT_EQ(0, run.Finish()) << c.name;
    EXPECT_TRUE(run.Host().ShutDown()) << c.name;
  }
}

TEST(ProgramTest, AMouseButtonEndsTheWaitToo) {
  HeadlessRun run({});
  run.Start();
  run.Click(40, 12);
  EXPECT_TRUE(run.Ended());
}

TEST(ProgramTest, StoppingAWaitingProgram) {
  HeadlessRun run({});
  run.Start();
  EXPECT_EQ(-1, run.Finish());
}

}  // namespace
}  // namespace quirval
