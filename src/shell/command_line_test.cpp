/*
 * Checks the command-line parser against argument lists: switch detection in switch words,
 * directory resolution in a temporary tree, the drive mapping a start directory yields, the error
 * lines and the usage text. The path tests build a fresh tree in SetUp and delete it in TearDown.
 * They compare start directories against canonical paths, since the parser stores resolved ones.
 * Each table-driven test parses every case and tags each failed expectation with the joined
 * command tail, so the failing case can be told apart.
 */
#include "shell/command_line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "testing/temp_drive_test_support.h"

namespace quirval::shell {

using browser::RunOptions;
namespace {

// The relative names here must name no directory in the working directory; one that did would
// become the start directory and add no switches. For "/" then "S": "/" is no switch word and
// names the root directory, so it becomes the start directory, and "S" names nothing, so no switch
// is set.
TEST(CommandLineTest, SwitchesAnywhereInAnyCase) {
  struct Case {
    std::vector<std::string> args;
    bool mono, recurse, branded, ems, brandable, usage;
  };
  // "/sb" is no switch word, since each letter needs its own "/". As a missing directory it adds
  // only an empty entry to the tail, so nothing is set.
  const Case cases[] = {
      {{}, false, false, false, false, false, false},
      {{"/s"}, false, true, false, false, false, false},
      {{"/S/B"}, false, true, true, false, false, false},
      {{"/C,/B"}, true, false, true, false, false, false},
      {{"/x", "/c"}, true, false, false, false, true, false},
      // switches only in switch words: a path is none, a "?" in it asks
      // for the usage text all the same
      {{"c:\\tools/Elsewhere"}, false, false, false, false, false, false},
      {{"c:\\what?\\dir"}, false, false, false, false, false, true},
      {{"/sb"}, false, false, false, false, false, false},
      {{"?"}, false, false, false, false, false, true},
      {{"/s?"}, false, true, false, false, false, true},
      {{"--help"}, false, false, false, false, false, true},
      {{"/", "S"}, false, false, false, false, false, false},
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

// Linux paths: an argument naming an existing directory is where the listing
// starts, and its "/" and "?" are never read as switches.
class CommandLinePathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The subdirectories give a nested path, a name holding "?" and names starting with the switch
    // letters E and X.
    root_ = testing_support::UniqueTempDirectory("cmdline");
    for (const char* sub : {"src/builds", "Elsewhere", "what?", "Xtra"}) {
      std::filesystem::create_directories(root_ / sub);
    }
  }
  void TearDown() override {
    std::error_code ignored;
    // This overload reports a failed removal through ignored instead of throwing out of TearDown.
    std::filesystem::remove_all(root_, ignored);
  }
  std::string Path(const std::string& sub) const { return (root_ / sub).string(); }
  std::string Resolved(const std::string& sub) const {
    // canonical resolves links in the temporary root, matching what the parser stores; Path gives
    // the unresolved form.
    return std::filesystem::canonical(root_ / sub).string();
  }
  std::filesystem::path root_;
};

TEST_F(CommandLinePathTest, DirectoriesAreNotSearchedForSwitches) {
  struct Case {
    std::vector<std::string> args;
    std::string start;  // relative to the fixture's root; "" for none
    bool recurse, branded, ems, brandable, usage;
    std::string unknown;
  };
  // Path("Xtra") + "/" resolves to the same directory without the slash. After "--", "/s" is
  // looked up as a directory and names none, so recurse stays false. Likewise "--x" after "--" is
  // a missing directory, not an unknown option. "--Recurse=/S" is kept as the unknown option, and
  // its "/S" sets nothing.
  const Case cases[] = {
      {{Path("src/builds")}, "src/builds", false, false, false, false, false, ""},
      {{Path("src")}, "src", false, false, false, false, false, ""},
      {{Path("Elsewhere")}, "Elsewhere", false, false, false, false, false, ""},
      {{Path("Xtra") + "/"}, "Xtra", false, false, false, false, false, ""},
      {{Path("what?")}, "what?", false, false, false, false, false, ""},
      // switches in the other arguments, before or after the path
      {{Path("src/builds"), "/s", "/X"}, "src/builds", true, false, false, true, false, ""},
      {{"/b", Path("src")}, "src", false, true, false, false, false, ""},
      {{Path("src"), "?"}, "src", false, false, false, false, true, ""},
      // a second directory is no switch text either; the first one counts
      {{Path("src"), Path("what?")}, "src", false, false, false, false, false, ""},
      // a path that does not exist holds no switches (a "?" still asks for
      // the usage text)
      {{"no/such/builds"}, "", false, false, false, false, false, ""},
      {{"no/such/what?"}, "", false, false, false, false, true, ""},
      // after "--" every argument names a directory
      {{"--", "/s", Path("src")}, "src", false, false, false, false, false, ""},
      {{"/s", "--", Path("src"), "--x"}, "src", true, false, false, false, false, ""},
      // long options
      {{"--bogus"}, "", false, false, false, false, false, "--bogus"},
      {{"--help", "--Recurse=/S", "--x"}, "", false, false, false, false, true, "--Recurse=/S"},
      {{"--version"}, "", false, false, false, false, false, ""},
  };
  for (const auto& c : cases) {
    const CommandLine line = ParseCommandLine(c.args);
    const std::string tail = CommandTail(c.args);
    EXPECT_EQ(c.start.empty() ? "" : Resolved(c.start), line.startDirectory) << tail;
    EXPECT_EQ(c.recurse, line.recurse) << tail;
    EXPECT_EQ(c.branded, line.brandedOnly) << tail;
    EXPECT_EQ(c.ems, line.ems) << tail;
    EXPECT_EQ(c.brandable, line.brandable) << tail;
    EXPECT_EQ(c.usage, line.usage) << tail;
    EXPECT_EQ(c.unknown, line.unknownOption) << tail;
  }
}

// The start directory becomes C: and the default drive, whatever C: was.
TEST_F(CommandLinePathTest, StartDirectoryBecomesDriveC) {
  dos::DosConfig drives;
  drives.drives.push_back({'C', Path("Elsewhere")});
  drives.drives.push_back({'D', Path("Xtra")});
  drives.defaultDrive = 'D';
  // The single existing directory becomes the start directory and so replaces the configured C:.
  dos::HostDosFiles files(StartingDrives(ParseCommandLine({Path("src/builds")}), drives));
  std::string host;
  ASSERT_TRUE(files.HostPath("C:\\", host).Ok());
  EXPECT_EQ(Resolved("src/builds"), host);
  EXPECT_EQ('C', files.DefaultDrive());
  ASSERT_TRUE(files.HostPath("D:\\", host).Ok());
  // D: keeps its configured, unresolved path; only the start directory is canonicalised.
  EXPECT_EQ(Path("Xtra"), host);

  // "/s" names no directory, so the configuration comes back as given: two drives, with D: still
  // the default.
  const dos::DosConfig unchanged = StartingDrives(ParseCommandLine({"/s"}), drives);
  EXPECT_EQ(2u, unchanged.drives.size());
  EXPECT_EQ('D', unchanged.defaultDrive);
}

// Every argument that is neither a switch word nor an option names a
// directory; the first that names none is kept with the reason.
TEST_F(CommandLinePathTest, ArgumentsThatNameNoDirectoryAreKept) {
  // A regular file gives the "Not a directory" reason.
  std::ofstream(Path("file.txt")) << "x";
  struct Case {
    std::vector<std::string> args;
    std::string bad, reason;
  };
  // In the third case, "/no" is no switch word because only one letter may follow a "/", but the
  // earlier "gone" is the one kept. After "--", "/S" is a missing directory. The all-switch case
  // and "--bogus" leave no bad directory.
  const Case cases[] = {
      {{"/no/such/dir"}, "/no/such/dir", "No such directory"},
      {{"nothing"}, "nothing", "No such directory"},
      {{Path("src"), Path("gone"), "/no"}, Path("gone"), "No such directory"},
      {{Path("file.txt")}, Path("file.txt"), "Not a directory"},
      {{"--", "/S"}, "/S", "No such directory"},
      {{"--"}, "", ""},
      {{"/S", "/b", "?", "/C,/X", Path("src")}, "", ""},
      {{"--bogus"}, "", ""},
  };
  for (const auto& c : cases) {
    const CommandLine line = ParseCommandLine(c.args);
    const std::string tail = CommandTail(c.args);
    EXPECT_EQ(c.bad, line.badDirectory) << tail;
    EXPECT_EQ(c.reason, line.badDirectoryReason) << tail;
  }
  EXPECT_EQ("", ParseCommandLine({"--"}).unknownOption);
  EXPECT_EQ("quirval: /no/such/dir: No such directory", BadDirectoryLine("/no/such/dir", "No such directory"));
  // The literal is split because a hex escape takes every following hex digit and "b" is one.
  // Split this way, the escape byte is followed by a plain "b", which shows as "a?b".
  EXPECT_EQ("quirval: a?b: Not a directory", BadDirectoryLine("a\x1b" "b", "Not a directory"));
}

TEST(CommandLineTest, SwitchWords) {
  // "/Q" counts even though no switch uses Q, and a lone "," is a switch word.
  for (const char* word : {"/S", "/s/b", "/C,/B", "?", "/s?", "/Q", ",", "/x,/c?"}) {
    EXPECT_TRUE(IsSwitchWord(word)) << word;
  }
  // "/1" fails because only letters may follow "/", and "a/S" fails on its first character.
  for (const char* word : {"", "/", "/SB", "/no/such", "S", "c:\\dir", "/1", "a/S", "/S/"}) {
    EXPECT_FALSE(IsSwitchWord(word)) << word;
  }
}

TEST(CommandLineTest, UnknownOptionLineShowsNoControlBytes) {
  EXPECT_EQ("quirval: unknown option '--bogus'", UnknownOptionLine("--bogus"));
  // The escape byte and DEL each become "?"; the printable "[2J" between them passes through.
  EXPECT_EQ("quirval: unknown option '--?[2J?'", UnknownOptionLine("--\x1b[2J\x7f"));
}

TEST(CommandLineTest, SwitchesSetTheirOptions) {
  const RunOptions options = SwitchOptions(ParseCommandLine({"/S", "/B", "/E", "/X", "/C"}));
  EXPECT_TRUE(options.recurse);
  EXPECT_TRUE(options.brandedOnly);
  EXPECT_TRUE(options.emsRequested);
  EXPECT_TRUE(options.brandableOnly);
  EXPECT_TRUE(options.mono);
  // An unknown letter parses as a switch word but sets no option.
  const RunOptions untouched = SwitchOptions(ParseCommandLine({"/Q"}));
  EXPECT_FALSE(untouched.recurse);
  EXPECT_FALSE(untouched.brandedOnly);
  EXPECT_FALSE(untouched.emsRequested);
  EXPECT_FALSE(untouched.brandableOnly);
  EXPECT_FALSE(untouched.mono);
}

TEST(CommandLineTest, UsageTextLines) {
  // Mirrors UsageText line by line: two empty lines, then each line ended by a newline, then the
  // version line with an empty line after it.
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
}  // namespace quirval::shell
