#include "qvbrand/brand_tool.h"

#include <gtest/gtest.h>
#include <grp.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <functional>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "testing/pty_capture.h"
#include "testing/scoped_environment_test_support.h"
#include "testing/temp_drive_test_support.h"

namespace quirval::qvbrand {

using fileops::FileFailure;
using fileops::FileStep;
using fileops::kErrorBrandLength;
using fileops::kErrorDiskFull;
using fileops::kErrorNoBrandHandle;
namespace {

namespace fs = std::filesystem;
using testing_support::ScopedEnvironment;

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
  fs::create_directory(dir_ / "plain");
  mkfifo(Path("pipe.exe").c_str(), 0644);
  const Ran ran = Run({"brand", "--text", "X", Path("notes.txt"), Path("sub.exe"), Path("plain"), Path("gone.exe"),
                       Path("pipe.exe"), Path("plain/")});
  EXPECT_EQ(ran.status, kToolSomeFailed);
  const std::string directory = ": Is a directory (use -r to act on the files below it)\n";
  EXPECT_EQ(ran.err, "qvbrand: " + Path("notes.txt") + ": This is NOT an EXE/COM/ZIP file!\n" +
                         "qvbrand: " + Path("sub.exe") + directory +  //
                         "qvbrand: " + Path("plain") + directory +    //
                         "qvbrand: " + Path("gone.exe") + ": No such file or directory\n" +
                         "qvbrand: " + Path("pipe.exe") + ": not a regular file\n" +  //
                         "qvbrand: " + Path("plain/") + directory);
  EXPECT_EQ(Content("notes.txt"), std::string(100, 'n'));
  EXPECT_EQ(ran.out, "");
}

// show and unbrand say of a file that is no candidate what brand says.
TEST_F(BrandToolTest, EveryCommandSaysWhatIsNoCandidate) {
  Write("notes.txt", std::string(100, 'n'));
  for (const char* command : {"show", "unbrand"}) {
    const Ran ran = Run({command, Path("notes.txt")});
    EXPECT_EQ(ran.status, kToolSomeFailed) << command;
    EXPECT_EQ(ran.err, "qvbrand: " + Path("notes.txt") + ": This is NOT an EXE/COM/ZIP file!\n") << command;
  }
}

// A symbolic link named on the command line is followed by the rule the
// program follows: a link of the user running qvbrand to a file of theirs
// leads to that file, which is branded; the link stays a link.
TEST_F(BrandToolTest, ALinkOfTheUserToTheirFileIsFollowed) {
  Write("target.exe", std::string(100, 't'));
  fs::create_symlink("target.exe", dir_ / "link.exe");
  const Ran ran = Run({"brand", "--text", "X", Path("link.exe")});
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.out, Path("link.exe") + ": branded at 100: X\n");
  EXPECT_EQ(Content("target.exe"), std::string(100, 't') + ExpectedBlock("X", 42, ""));
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.exe"));
  EXPECT_EQ(Run({"show", Path("link.exe")}).out, Path("link.exe") + ": branded at 100: X\n");
  const Ran unbranded = Run({"unbrand", Path("link.exe")});
  EXPECT_EQ(unbranded.out, Path("link.exe") + ": unbranded\n");
  EXPECT_EQ(Content("target.exe"), std::string(100, 't'));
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
  EXPECT_EQ(ran.out, Path("My Release Build.exe") + ": unbranded\n");
  EXPECT_EQ(Content("My Release Build.exe"), original);
  EXPECT_EQ(fs::last_write_time(dir_ / "My Release Build.exe"), time);
  EXPECT_EQ(fs::status(dir_ / "My Release Build.exe").permissions(), fs::perms(0750));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);

  // Unbranding a file without a brand changes nothing and is no failure.
  const Ran again = Run({"unbrand", Path("My Release Build.exe")});
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.out, Path("My Release Build.exe") + ": no brand to remove (unchanged)\n");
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

// Runs the tool in a child process, after prepare (a user to become, a
// limit to set), and brings back its status and what it wrote.
Ran RunInChild(const std::vector<std::string>& args, const std::function<void()>& prepare) {
  int pipes[2];
  if (pipe(pipes) != 0) return {-1, "", "no pipe"};
  const pid_t child = fork();
  if (child < 0) return {-1, "", "no fork"};
  if (child == 0) {
    close(pipes[0]);
    prepare();
    std::ostringstream out, err;
    const int status = RunBrandTool(args, out, err);
    const std::string report =
        std::to_string(status) + "\n" + std::to_string(out.str().size()) + "\n" + out.str() + err.str();
    for (size_t at = 0; at < report.size();) {
      const ssize_t put = write(pipes[1], report.data() + at, report.size() - at);
      if (put <= 0) break;
      at += static_cast<size_t>(put);
    }
    _exit(0);
  }
  close(pipes[1]);
  std::string report;
  char buffer[4096];
  for (ssize_t got; (got = read(pipes[0], buffer, sizeof buffer)) > 0;) report.append(buffer, static_cast<size_t>(got));
  close(pipes[0]);
  int wait = 0;
  waitpid(child, &wait, 0);
  std::istringstream in(report);
  Ran ran{-1, "", ""};
  size_t outLength = 0;
  if (!(in >> ran.status >> outLength)) return {-1, "", "the child said nothing (" + std::to_string(wait) + ")"};
  in.get();
  ran.out.resize(outLength);
  in.read(ran.out.data(), static_cast<std::streamsize>(outLength));
  ran.err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return ran;
}

// Becomes a user the files' permissions apply to: nobody when running as
// root (root reads every file), else the user as it is.
void BecomeOrdinaryUser() {
  if (geteuid() != 0) return;
  if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
}

// A branded file that may not be read is a failure, never "no brand": named
// on standard error, exit status 1, and in --json a failed result with the
// reason. A directory -r cannot walk into is named too.
TEST_F(BrandToolTest, AFileThatCannotBeReadIsAFailure) {
  fs::permissions(dir_, fs::perms(0755));
  Write("secret.exe", std::string(100, 's'));
  ASSERT_EQ(Run({"brand", "--text", "Hidden", Path("secret.exe")}).status, 0);
  const std::string branded = Content("secret.exe");
  fs::permissions(dir_ / "secret.exe", fs::perms::owner_write);
  const std::string refused = "cannot open the file: permission denied (DOS error 5)";

  const Ran show = RunInChild({"show", Path("secret.exe")}, BecomeOrdinaryUser);
  EXPECT_EQ(show.status, kToolSomeFailed);
  EXPECT_EQ(show.out, "");
  EXPECT_EQ(show.err, "qvbrand: " + Path("secret.exe") + ": " + refused + "\n");
  const Ran json = RunInChild({"show", "--json", Path("secret.exe")}, BecomeOrdinaryUser);
  EXPECT_EQ(json.status, kToolSomeFailed);
  EXPECT_EQ(json.out, "{\"file\":\"" + Path("secret.exe") +
                          "\",\"file_hex\":null,\"name\":null,\"size\":null,\"state\":null,\"text\":null,"
                          "\"position\":null,\"offset\":null,\"signed\":null,\"result\":\"failed\",\"error\":\"" +
                          refused + "\"}\n");
  const Ran unbrand = RunInChild({"unbrand", Path("secret.exe")}, BecomeOrdinaryUser);
  EXPECT_EQ(unbrand.status, kToolSomeFailed);
  EXPECT_EQ(unbrand.err, "qvbrand: " + Path("secret.exe") + ": " + refused + "\n");
  fs::permissions(dir_ / "secret.exe", fs::perms(0644));
  EXPECT_EQ(Content("secret.exe"), branded);

  fs::create_directories(dir_ / "tree/closed");
  fs::create_directories(dir_ / "tree/open");
  Write("tree/open/a.exe", std::string(100, 'a'));
  Write("tree/closed/b.exe", std::string(100, 'b'));
  fs::permissions(dir_ / "tree/closed", fs::perms::none);
  const Ran walk = RunInChild({"show", "-r", Path("tree")}, BecomeOrdinaryUser);
  fs::permissions(dir_ / "tree/closed", fs::perms(0755));
  EXPECT_EQ(walk.status, kToolSomeFailed);
  EXPECT_EQ(walk.err, "qvbrand: " + Path("tree/closed") + ": cannot walk the directory: Permission denied\n");
  EXPECT_EQ(walk.out, Path("tree/open/a.exe") + ": no brand\n");
}

// A write the file-size limit stops says so, and the file is as it was.
TEST_F(BrandToolTest, AFileSizeLimitIsFileTooLarge) {
  Write("big.exe", std::string(4096, 'b'));
  const Ran ran = RunInChild({"brand", "--text", "Limit", Path("big.exe")}, [] {
    rlimit limit{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
  });
  EXPECT_EQ(ran.status, kToolSomeFailed);
  EXPECT_EQ(ran.err, "qvbrand: " + Path("big.exe") + ": the brand could not be written: File too large\n");
  EXPECT_EQ(Content("big.exe"), std::string(4096, 'b'));
}

// Every name qvbrand prints, usage errors included, is quoted as ls quotes
// it when it holds what a terminal would act on: no escape or bell byte of
// a name ever reaches the terminal.
TEST_F(BrandToolTest, EveryNamePrintedIsQuoted) {
  Write("ok\a.exe", std::string(100, 'o'));
  Write("pw", "secret\n");
  fs::create_directory(dir_ / "d\x1b[2J");
  Write("d\x1b[2J/ro.com", std::string(100, 'r'));
  fs::permissions(dir_ / "d\x1b[2J/ro.com", fs::perms(0444));
  const std::string usage = "\nTry 'qvbrand --help'.\n";
  const struct {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
  } cases[] = {
      {{"show", "-\x1b]0;title\a.exe"},
       kToolUsageError,
       "",
       "qvbrand: unknown option $'-\\033]0;title\\a.exe' (a file whose name starts with \"-\": put -- before it)" +
           usage},
      {{"\x1b[31mshow", "a.exe"}, kToolUsageError, "", "qvbrand: unknown command $'\\033[31mshow' (show, brand or unbrand)" + usage},
      {{"show", "--base", "4\x9b", "a.exe"}, kToolUsageError, "", "qvbrand: --base takes a number from 1 to 126, not $'4\\233'" + usage},
      {{"show", "--offset=1\n2", "a.exe"}, kToolUsageError, "", "qvbrand: --offset takes a number from 0 to 999, not $'1\\n2'" + usage},
      {{"show", "--password-file", Path("p\tw"), "a.exe"},
       kToolUsageError,
       "",
       "qvbrand: the password file $'" + Path("p\\tw") + "' cannot be read: No such file or directory\n"},
      {{"show", Path("gone\x1b.exe")}, kToolSomeFailed, "", "qvbrand: $'" + Path("gone\\033.exe") + "': No such file or directory\n"},
      {{"show", "--", Path("ok\a.exe")}, kToolAllDone, "$'" + Path("ok\\a.exe") + "': no brand\n", ""},
      {{"brand", "--text", "X", "-r", Path("d\x1b[2J")},
       kToolSomeFailed,
       "",
       "qvbrand: $'" + Path("d\\033[2J/ro.com") + "': the file is read-only: left alone\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    const Ran ran = Run(c.args);
    EXPECT_EQ(ran.status, c.status);
    EXPECT_EQ(ran.out, c.out);
    EXPECT_EQ(ran.err, c.err);
    for (const std::string* text : {&ran.out, &ran.err}) {
      for (const char byte : *text) {
        const auto c8 = static_cast<unsigned char>(byte);
        EXPECT_TRUE(byte == '\n' || (c8 >= 0x20 && c8 != 0x7F && c8 != 0x9B)) << static_cast<int>(c8);
      }
    }
  }
}

// A password loaded from a file keeps the process out of core dumps.
TEST_F(BrandToolTest, APasswordInMemoryMakesTheProcessUndumpable) {
  Write("a.exe", std::string(100, 'a'));
  Write("pw", "s3cret\n");
  int pipes[2];
  ASSERT_EQ(pipe(pipes), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The test process itself held passwords in the tests before this one.
    prctl(PR_SET_DUMPABLE, 1);
    std::ostringstream out, err;
    const bool dumpableBefore = prctl(PR_GET_DUMPABLE) == 1;
    RunBrandTool({"show", Path("a.exe")}, out, err);  // no secret: nothing changes
    const bool dumpableWithout = prctl(PR_GET_DUMPABLE) == 1;
    RunBrandTool({"show", "--password-file", Path("pw"), Path("a.exe")}, out, err);
    const char answer = dumpableBefore && dumpableWithout && prctl(PR_GET_DUMPABLE) == 0 ? 'y' : 'n';
    const ssize_t ignored = write(pipes[1], &answer, 1);
    (void)ignored;
    _exit(0);
  }
  close(pipes[1]);
  char answer = 0;
  EXPECT_EQ(read(pipes[0], &answer, 1), 1);
  close(pipes[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(answer, 'y');
}

// The tool on the pty as its controlling terminal, in a child: a locked
// brand to change and no password given, so it asks on the terminal.
class BrandToolTerminal : public BrandToolTest {
 protected:
  // Runs args in a child whose controlling terminal is the pty, answers
  // the prompt with typed and returns what the tool said; shown gets what
  // the terminal showed.
  Ran RunAnswering(const std::vector<std::string>& args, const std::string& typed, std::string& shown) {
    testing_support::PtyCapture pty(25, 80);
    if (!pty.Ok()) return {-1, "", "no pty"};
    int pipes[2];
    if (pipe(pipes) != 0) return {-1, "", "no pipe"};
    const pid_t child = fork();
    if (child == 0) {
      close(pipes[0]);
      setsid();
      ioctl(pty.TerminalFd(), TIOCSCTTY, 0);
      std::ostringstream out, err;
      const int status = RunBrandTool(args, out, err);
      const std::string report = std::to_string(status) + "\n" + out.str() + "\n" + err.str();
      const ssize_t ignored = write(pipes[1], report.data(), report.size());
      (void)ignored;
      _exit(0);
    }
    close(pipes[1]);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool prompted = false;
    while (!prompted && std::chrono::steady_clock::now() < giveUp) {
      shown += pty.TakeQuiet(20);
      termios now{};
      prompted = shown.find("password: ") != std::string::npos && tcgetattr(pty.TerminalFd(), &now) == 0 &&
                 (now.c_lflag & ECHO) == 0;
    }
    if (prompted) pty.Type(typed + "\r");
    std::string report;
    char buffer[4096];
    for (ssize_t got; (got = read(pipes[0], buffer, sizeof buffer)) > 0;) report.append(buffer, static_cast<size_t>(got));
    close(pipes[0]);
    int wait = 0;
    waitpid(child, &wait, 0);
    shown += pty.TakeQuiet(50);
    termios after{};
    echoAfter = tcgetattr(pty.TerminalFd(), &after) == 0 && (after.c_lflag & ECHO) != 0;
    Ran ran{-1, "", ""};
    const size_t first = report.find('\n');
    if (!prompted || first == std::string::npos) return {-1, "", "no prompt: " + shown};
    ran.status = std::stoi(report.substr(0, first));
    const size_t second = report.find('\n', first + 1);
    ran.out = report.substr(first + 1, second - first);
    ran.err = report.substr(second + 1);
    return ran;
  }

  void Lock(const std::string& name) {
    Write(name, std::string(100, 'a'));
    Write("pw", "s3cret\n");
    ASSERT_EQ(Run({"brand", "--text", "Owner", "--password-file", Path("pw"), Path(name)}).status, 0);
  }

  bool echoAfter = false;
};

// unbrand of a locked brand asks for the password, reads it without echo,
// gives the terminal back as it was and removes the brand.
TEST_F(BrandToolTerminal, TheLockIsOpenedWithAPasswordTypedWithoutEcho) {
  Lock("a\x1b.exe");
  std::string shown;
  const Ran ran = RunAnswering({"unbrand", Path("a\x1b.exe")}, "s3cret", shown);
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.out, "$'" + Path("a\\033.exe") + "': unbranded\n");
  EXPECT_EQ(Content("a\x1b.exe"), std::string(100, 'a'));
  EXPECT_NE(shown.find("the brand of $'" + Path("a\\033.exe") + "' is locked; password: "), std::string::npos) << shown;
  EXPECT_EQ(shown.find("s3cret"), std::string::npos) << shown;
  EXPECT_EQ(shown.find('\x1b'), std::string::npos) << "the name reached the terminal unquoted";
  EXPECT_TRUE(echoAfter);
}

// brand over a locked brand keeps the lock: the new block is made with the
// password that opened the old one. A wrong password opens nothing.
TEST_F(BrandToolTerminal, ANewBrandKeepsTheLockAndAWrongPasswordOpensNothing) {
  Lock("a.exe");
  const std::string locked = Content("a.exe");
  std::string shown;
  Ran ran = RunAnswering({"brand", "--text", "New", Path("a.exe")}, "wrong", shown);
  EXPECT_EQ(ran.status, kToolSomeFailed);
  EXPECT_EQ(ran.err, "qvbrand: " + Path("a.exe") + ": the brand is password locked: left alone\n");
  EXPECT_EQ(Content("a.exe"), locked);
  ran = RunAnswering({"brand", "--text", "New", Path("a.exe")}, "s3cret", shown);
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(Content("a.exe"), std::string(100, 'a') + ExpectedBlock("New", 42, "s3cret"));
}

// With no terminal the locked file fails as before.
TEST_F(BrandToolTest, WithoutATerminalALockedBrandIsLeftAlone) {
  Write("a.exe", std::string(100, 'a'));
  Write("pw", "s3cret\n");
  ASSERT_EQ(Run({"brand", "--text", "Owner", "--password-file", Path("pw"), Path("a.exe")}).status, 0);
  const Ran ran = RunInChild({"unbrand", Path("a.exe")}, [] { setsid(); });
  EXPECT_EQ(ran.status, kToolSomeFailed);
  EXPECT_EQ(ran.err, "qvbrand: " + Path("a.exe") + ": the brand is password locked: left alone\n");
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
}  // namespace quirval::qvbrand
