#include "qvbrand/brand_tool.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "testing/scoped_environment_test_support.h"
#include "testing/temp_drive_test_support.h"

namespace quirval {
namespace {

namespace fs = std::filesystem;
using platform::ScopedEnvironment;

// The block written independently of the program's code: the nine marker
// bytes, the thirty text bytes raised by the base, the plain check byte.
std::string ExpectedBlock(std::string text, int base, const std::string& password) {
  text.resize(30, ' ');
  std::string block = "<@%^&*!#>";
  unsigned sum = 0;
  for (unsigned char c : text) {
    block += static_cast<char>((c + base) % 256);
    sum += c;
  }
  for (unsigned char c : password) sum += c;
  return block + static_cast<char>(sum % 256);
}

struct Ran {
  int status;
  std::string out;
  std::string err;
};

class BrandToolTest : public ::testing::Test {
 protected:
  BrandToolTest() {
    dir_ = testing_support::UniqueTempDirectory("qvbrand");
  }
  ~BrandToolTest() override {
    std::error_code ignored;
    for (auto& entry : fs::recursive_directory_iterator(dir_, ignored)) {
      fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(dir_, ignored);
  }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  void Write(const std::string& name, const std::string& content) {
    std::ofstream(dir_ / name, std::ios::binary) << content;
  }
  std::string Content(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  Ran Run(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    const int status = RunBrandTool(args, out, err);
    return {status, out.str(), err.str()};
  }

  fs::path dir_;
  // No secret from the environment the tests run in.
  ScopedEnvironment noPassword_{kPasswordVariable, nullptr};
  ScopedEnvironment noMaster_{"QUIRVAL_MASTER_PASSWORD", nullptr};
};

TEST(BrandToolArguments, UsageErrors) {
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{}, "no command given (show, brand or unbrand)"},
      {{"list", "a.exe"}, "unknown command \"list\" (show, brand or unbrand)"},
      {{"show"}, "no file named"},
      {{"brand", "a.exe"}, "brand needs --text TEXT"},
      {{"show", "--text", "x", "a.exe"}, "--text belongs to brand only"},
      {{"brand", "--text", "   ", "a.exe"}, "the brand text is blank"},
      {{"brand", "--text", std::string(31, 'x'), "a.exe"}, "the brand text is longer than 30 characters"},
      {{"brand", "--text", "5 \u20AC", "a.exe"},
       "the brand text holds characters a brand cannot carry (code page 437 only)"},
      {{"show", "--base", "0", "a.exe"}, "--base takes a number from 1 to 126, not \"0\""},
      {{"show", "--base=127", "a.exe"}, "--base takes a number from 1 to 126, not \"127\""},
      {{"show", "--offset", "-1", "a.exe"}, "--offset takes a number from 0 to 999, not \"-1\""},
      {{"show", "--offset", "1000", "a.exe"}, "--offset takes a number from 0 to 999, not \"1000\""},
      {{"show", "a.exe", "--base"}, "--base needs a value"},
      {{"show", "--password", "secret", "a.exe"},
       "a password is never taken from the command line: use --password-file or QUIRVAL_PASSWORD"},
      {{"show", "--colour", "a.exe"}, "unknown option --colour"},
  };
  for (const auto& c : cases) {
    ToolOptions options;
    std::string error;
    EXPECT_FALSE(ParseToolArguments(c.args, options, error)) << c.message;
    EXPECT_EQ(error, c.message);
  }
}

TEST(BrandToolArguments, OptionsAnywhereAndFilesAfterTheDoubleDash) {
  ToolOptions options;
  std::string error;
  ASSERT_TRUE(ParseToolArguments({"--base=7", "brand", "a.exe", "--text", "M\u00FCller", "--offset",
                                  "12", "--", "--b.exe"},
                                 options, error))
      << error;
  EXPECT_EQ(options.command, ToolCommand::kBrand);
  EXPECT_EQ(options.base, 7);
  EXPECT_EQ(options.fileOffset, 12);
  EXPECT_EQ(options.text, "M\x81ller");  // the byte the dialog stores for the typed u-umlaut
  EXPECT_EQ(options.files, (std::vector<std::string>{"a.exe", "--b.exe"}));

  ASSERT_TRUE(ParseToolArguments({"show", "x.zip"}, options, error));
  EXPECT_EQ(options.base, 42);  // the program's scramble base
  EXPECT_EQ(options.fileOffset, 0);
}

TEST_F(BrandToolTest, HelpAndVersionNeedNoCommand) {
  const Ran help = Run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, ToolUsageText());
  const Ran version = Run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("qvbrand (Quirval ", 0), 0u) << version.out;
  const Ran usage = Run({"brand", Path("a.exe")});
  EXPECT_EQ(usage.status, kToolUsageError);
  EXPECT_EQ(usage.err, "qvbrand: brand needs --text TEXT\nTry 'qvbrand --help'.\n");
  EXPECT_EQ(usage.out, "");
}

// Three files, one read-only: the other two are branded, the read-only one
// is named on standard error and left as it was; the status says so.
TEST_F(BrandToolTest, BrandsWhatItMayAndNamesWhatItMayNot) {
  Write("one.exe", std::string(1000, '1'));
  Write("TWO.COM", std::string(500, '2'));
  Write("ro.zip", std::string(300, '3'));
  fs::permissions(dir_ / "ro.zip", fs::perms::owner_read | fs::perms::group_read);
  const Ran ran = Run({"brand", "--text", "ACME Corp", Path("one.exe"), Path("ro.zip"), Path("TWO.COM")});
  EXPECT_EQ(ran.status, kToolSomeFailed);
  EXPECT_EQ(Content("one.exe"), std::string(1000, '1') + ExpectedBlock("ACME Corp", 42, ""));
  EXPECT_EQ(Content("TWO.COM"), std::string(500, '2') + ExpectedBlock("ACME Corp", 42, ""));
  EXPECT_EQ(Content("ro.zip"), std::string(300, '3'));
  EXPECT_EQ(ran.err, "qvbrand: " + Path("ro.zip") + ": the file is read-only: left alone\n");
  EXPECT_EQ(ran.out, Path("one.exe") + ": branded at 1000: ACME Corp\n" +  //
                         Path("TWO.COM") + ": branded at 500: ACME Corp\n");
}

TEST_F(BrandToolTest, FilesThatCannotCarryABrandAreRefusedByName) {
  Write("notes.txt", std::string(100, 'n'));
  fs::create_directory(dir_ / "sub.exe");
  Write("target.exe", std::string(100, 't'));
  fs::create_symlink("target.exe", dir_ / "link.exe");
  const Ran ran = Run({"brand", "--text", "X", Path("notes.txt"), Path("sub.exe"), Path("gone.exe"),
                       Path("link.exe")});
  EXPECT_EQ(ran.status, kToolSomeFailed);
  EXPECT_EQ(ran.err, "qvbrand: " + Path("notes.txt") + ": This is NOT an EXE/COM/ZIP file!\n" +
                         "qvbrand: " + Path("sub.exe") + ": Is a directory\n" +  //
                         "qvbrand: " + Path("gone.exe") + ": No such file or directory\n" +
                         "qvbrand: " + Path("link.exe") +
                         ": a symbolic link: name the file it points to\n");
  EXPECT_EQ(Content("notes.txt"), std::string(100, 'n'));
  EXPECT_EQ(Content("target.exe"), std::string(100, 't'));
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.exe"));
  // Reading through a link is harmless.
  EXPECT_EQ(Run({"show", Path("link.exe")}).out, Path("link.exe") + ": no brand\n");
}

// Brand and unbrand give the file back byte for byte, under its long
// mixed-case name, with its time and mode; no backup is left behind.
TEST_F(BrandToolTest, RoundTripKeepsNameTimeAndMode) {
  const std::string original = "MZ" + std::string(2000, '\x90');
  Write("My Release Build.exe", original);
  fs::permissions(dir_ / "My Release Build.exe", fs::perms(0750));
  const auto time = fs::last_write_time(dir_ / "My Release Build.exe") - std::chrono::hours(50);
  fs::last_write_time(dir_ / "My Release Build.exe", time);

  ASSERT_EQ(Run({"brand", "--text", "Build 7", "--base", "9", Path("My Release Build.exe")}).status, 0);
  EXPECT_EQ(Content("My Release Build.exe"), original + ExpectedBlock("Build 7", 9, ""));
  EXPECT_EQ(fs::last_write_time(dir_ / "My Release Build.exe"), time);

  const Ran ran = Run({"unbrand", "--base", "9", Path("My Release Build.exe")});
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.out, Path("My Release Build.exe") + ": no brand\n");
  EXPECT_EQ(Content("My Release Build.exe"), original);
  EXPECT_EQ(fs::last_write_time(dir_ / "My Release Build.exe"), time);
  EXPECT_EQ(fs::status(dir_ / "My Release Build.exe").permissions(), fs::perms(0750));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);

  // Unbranding a file without a brand changes nothing and is no failure.
  const Ran again = Run({"unbrand", Path("My Release Build.exe")});
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.out, Path("My Release Build.exe") + ": no brand (unchanged)\n");
}

// Relative paths act on the file of the current directory, in any case.
TEST_F(BrandToolTest, RelativeNamesInAnyCase) {
  Write("Prog.Exe", std::string(100, 'p'));
  Write("prog.exe.bak", std::string(100, 'b'));
  const fs::path previous = fs::current_path();
  fs::current_path(dir_);
  const Ran ran = Run({"brand", "--text", "Me", "Prog.Exe"});
  fs::current_path(previous);
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(Content("Prog.Exe"), std::string(100, 'p') + ExpectedBlock("Me", 42, ""));
  EXPECT_EQ(Content("prog.exe.bak"), std::string(100, 'b'));
}

// A locked brand shows as locked with its text withheld, and is left alone
// by brand and unbrand; the right password or the master password opens it.
TEST_F(BrandToolTest, LockedBrandsAndWherePasswordsComeFrom) {
  Write("a.exe", std::string(100, 'a'));
  Write("pw", "s3cret  \n");  // trailing blanks go, as in the password dialog
  Write("master", "0123456789ABCDEF\r\n");
  ASSERT_EQ(Run({"brand", "--text", "Owner", "--password-file", Path("pw"), Path("a.exe")}).status, 0);
  const std::string branded = Content("a.exe");
  EXPECT_EQ(branded, std::string(100, 'a') + ExpectedBlock("Owner", 42, "s3cret"));

  const Ran locked = Run({"show", "--json", Path("a.exe")});
  EXPECT_EQ(locked.status, 0);
  EXPECT_EQ(locked.out, "{\"file\":" + ("\"" + Path("a.exe") + "\"") +
                            ",\"file_hex\":null,\"name\":\"A.EXE\",\"size\":140,\"state\":\"locked\","
                            "\"text\":null,\"position\":110,\"offset\":100,\"signed\":false,"
                            "\"result\":\"shown\",\"error\":null}\n");
  for (const char* command : {"brand", "unbrand"}) {
    std::vector<std::string> args = {command, Path("a.exe")};
    if (std::string(command) == "brand") args.insert(args.end(), {"--text", "Thief"});
    const Ran refused = Run(args);
    EXPECT_EQ(refused.status, kToolSomeFailed) << command;
    EXPECT_EQ(refused.err,
              "qvbrand: " + Path("a.exe") + ": the brand is password locked: left alone\n");
    EXPECT_EQ(Content("a.exe"), branded);
  }

  {
    ScopedEnvironment password(kPasswordVariable, "s3cret");
    EXPECT_EQ(Run({"show", Path("a.exe")}).out, Path("a.exe") + ": branded at 100: Owner\n");
  }
  {
    ScopedEnvironment master("QUIRVAL_MASTER_PASSWORD", "0123456789ABCDEF");
    ScopedEnvironment password(kPasswordVariable, "0123456789ABCDEF");
    EXPECT_EQ(Run({"show", Path("a.exe")}).out, Path("a.exe") + ": branded at 100: Owner\n");
  }
  EXPECT_EQ(Run({"show", "--master-password-file", Path("master"), "--password-file", Path("master"),
                 Path("a.exe")})
                .out,
            Path("a.exe") + ": branded at 100: Owner\n");

  const Ran missing = Run({"show", "--password-file", Path("nothing"), Path("a.exe")});
  EXPECT_EQ(missing.status, kToolUsageError);
  EXPECT_EQ(missing.err, "qvbrand: the password file " + Path("nothing") +
                             " cannot be read: No such file or directory\n");
  Write("long", std::string(31, 'x'));
  EXPECT_EQ(Run({"show", "--password-file", Path("long"), Path("a.exe")}).err,
            "qvbrand: the password is longer than 30 characters\n");
}

TEST_F(BrandToolTest, JsonKeepsItsKeysForEveryOutcome) {
  Write("plain.zip", std::string(60, 'z'));
  Write("b.com", std::string(60, 'b'));
  ASSERT_EQ(Run({"brand", "--text", "\u00C7a va", Path("b.com")}).status, 0);
  const Ran ran = Run({"show", "--json", Path("plain.zip"), Path("b.com"), Path("none.exe")});
  EXPECT_EQ(ran.status, kToolSomeFailed);
  const std::string q = "\"";
  EXPECT_EQ(ran.out,
            "{\"file\":" + q + Path("plain.zip") + q +
                ",\"file_hex\":null,\"name\":\"PLAIN.ZIP\",\"size\":60,\"state\":\"none\","
                "\"text\":null,\"position\":null,\"offset\":null,\"signed\":false,"
                "\"result\":\"shown\",\"error\":null}\n"
                "{\"file\":" + q + Path("b.com") + q +
                ",\"file_hex\":null,\"name\":\"B.COM\",\"size\":100,\"state\":\"branded\","
                "\"text\":\"\u00C7a va\",\"position\":70,\"offset\":60,\"signed\":false,"
                "\"result\":\"shown\",\"error\":null}\n"
                "{\"file\":" + q + Path("none.exe") + q +
                ",\"file_hex\":null,\"name\":null,\"size\":null,\"state\":null,\"text\":null,"
                "\"position\":null,\"offset\":null,\"signed\":null,\"result\":\"failed\","
                "\"error\":\"No such file or directory\"}\n");
}

// A failed write puts the file back and says why.
TEST_F(BrandToolTest, AFailureNamesTheReason) {
  Write("keep.exe", std::string(100, 'k'));
  ASSERT_EQ(Run({"brand", "--text", "Old", "--offset", "5", Path("keep.exe")}).status, 0);
  // Two bytes after the block: found thanks to the offset, but a new block
  // would not end the file.
  std::ofstream(dir_ / "keep.exe", std::ios::binary | std::ios::app) << "zz";
  const std::string before = Content("keep.exe");
  const Ran ran = Run({"brand", "--text", "New", "--offset", "5", Path("keep.exe")});
  EXPECT_EQ(ran.status, kToolSomeFailed);
  EXPECT_EQ(ran.err, "qvbrand: " + Path("keep.exe") +
                         ": the brand could not be written: the file changed since it was read, or "
                         "bytes follow its brand block\n");
  EXPECT_EQ(Content("keep.exe"), before);
}

// Each failed step in words, with the DOS number where the system's error
// is one; no screen text.
TEST(FailureWordsTest, SaysWhatFailed) {
  struct Case {
    FileFailure failure;
    const char* words;
  };
  const Case cases[] = {
      {{FileStep::kNoRoom, kErrorDiskFull, false}, "no space left on device"},
      {{FileStep::kWrite, 10, false}, "cannot write the file: write fault"},
      {{FileStep::kOpen, 261, false}, "cannot open the file: permission denied (DOS error 5)"},
      {{FileStep::kOpen, 258, false}, "cannot open the file: no such file (DOS error 2)"},
      {{FileStep::kOpen, kErrorNoBrandHandle, false}, "cannot open the file: no handle came back"},
      {{FileStep::kLengthCheck, kErrorBrandLength, false},
       "the file changed since it was read, or bytes follow its brand block"},
      {{FileStep::kRead, 2, false}, "cannot read the file: drive not ready"},
      {{FileStep::kClose, 256 + 99, false}, "cannot close the file: DOS error 99"},
      {{FileStep::kTimeRestore, 5, false}, "cannot give the file its time back: error 5"},
  };
  for (const Case& c : cases) EXPECT_EQ(FailureWords(c.failure), c.words);
}

}  // namespace
}  // namespace quirval
