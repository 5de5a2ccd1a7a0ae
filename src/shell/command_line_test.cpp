#include "shell/command_line.h"

#include <gtest/gtest.h>

namespace quirval {
namespace {

TEST(CommandLineTest, SwitchesAnywhereInAnyCase) {
  struct Case {
    std::vector<std::string> args;
    bool mono, recurse, branded, ems, brandable, usage;
  };
  const Case cases[] = {
      {{}, false, false, false, false, false, false},
      {{"/s"}, false, true, false, false, false, false},
      {{"/S/B"}, false, true, true, false, false, false},
      {{"c:\\tools/Elsewhere"}, false, false, false, true, false, false},
      {{"/x", "/c"}, true, false, false, false, true, false},
      {{"c:\\what?\\dir"}, false, false, false, false, false, true},
      {{"?"}, false, false, false, false, false, true},
      {{"--help"}, false, false, false, false, false, true},
      {{"/", "S"}, false, false, false, false, false, false},  // joined by a space: "/ S"
  };
  for (const auto& c : cases) {
    const CommandLine line = ParseCommandLine(c.args);
    const std::string tail = CommandTail(c.args);
    EXPECT_EQ(c.mono, line.mono) << tail;
    EXPECT_EQ(c.recurse, line.recurse) << tail;
    EXPECT_EQ(c.branded, line.brandedOnly) << tail;
    EXPECT_EQ(c.ems, line.ems) << tail;
    EXPECT_EQ(c.brandable, line.brandable) << tail;
    EXPECT_EQ(c.usage, line.usage) << tail;
  }
}

TEST(CommandLineTest, SwitchesSetTheirSettings) {
  Settings settings;
  ApplySwitches(ParseCommandLine({"/S", "/B", "/E", "/X"}), settings);
  EXPECT_EQ(0, settings.NoRecursion);
  EXPECT_EQ(1, settings.BrandedOnly);
  EXPECT_EQ(1, settings.EmsRequested);
  EXPECT_EQ(1, settings.BrandableOnly);
  Settings untouched;
  ApplySwitches(ParseCommandLine({"nothing"}), untouched);
  EXPECT_EQ(1, untouched.NoRecursion);
  EXPECT_EQ(0, untouched.BrandedOnly);
}

TEST(CommandLineTest, UsageTextLines) {
  const std::string expected =
      "\n\nUsage: quirval [<drive:path>]  [/C,/B,/S]\n"
      "       Example:  quirval \n\n"
      "                 quirval  /S\n\n\n"
      " /S    <=== Do subdirectories\n"
      " /B    <=== Branded files only.\n"
      " /C    <=== Force monochrome monitor.\n"
      " /E    <=== Force EMS memory usage.\n"
      " /X    <=== Com and Exe files only.\n\n" +
      VersionLine() + "\n\n";
  EXPECT_EQ(expected, UsageText());
}

}  // namespace
}  // namespace quirval
