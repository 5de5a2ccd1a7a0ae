// Branded ZIP archives stay archives: the block after the end record is
// ignored by `unzip -t` and by Python's zipfile, and unbranding gives the
// archive back byte for byte. The archives are made by Python's zipfile; a
// check whose tool is missing is skipped with a message.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "brand/brand_block.h"
#include "brand/brand_file.h"
#include "testing/temp_drive_test_support.h"
#include "testing/recording_status_test_support.h"

namespace quirval::brand {

using fileops::FileContext;
namespace {

namespace fs = std::filesystem;
using testing_support::RecordingStatus;
using testing_support::TempDrives;

// Asks the shell whether `command -v` finds the tool, with all output discarded; an exit status of
// 0 means it was found.
bool Installed(const std::string& tool) {
  return std::system(("command -v " + tool + " > /dev/null 2>&1").c_str()) == 0;
}

// Runs a shell command quietly; true when it exits with 0.
bool Succeeds(const std::string& command) {
  // std::system gives back the shell's status, so any nonzero exit, or a shell that could not run
  // the command, counts as a failure.
  return std::system((command + " > /dev/null 2>&1").c_str()) == 0;
}

// Reads the whole file in binary mode, so no newline translation touches the bytes that are
// compared after unbranding.
std::string Content(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Python statements that write the archive named by the variable out.
struct ArchiveKind {
  // Name of the archive on the host's drive C.
  const char* hostName;
  // Name under which the brand target finds the same file in C:\.
  const char* dosName;
  // Python lines run after `out = '<host path>'`.
  const char* make;
};

// Four archive layouts: deflated members with a directory entry, a single 70000-byte stored
// member, a member followed by an archive comment (so the comment ends the file before branding),
// and a member that zipfile is told to write with ZIP64 sizes.
const ArchiveKind kKinds[] = {
    {"deflate.zip", "DEFLATE.ZIP",
     "z = zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED)\n"
     "z.writestr('docs/readme.txt', 'hello ' * 500)\n"
     "z.writestr('docs/', '')\n"
     "z.writestr('bin/data.bin', bytes(range(256)) * 64)\n"
     "z.close()\n"},
    {"stored.zip", "STORED.ZIP",
     "z = zipfile.ZipFile(out, 'w', zipfile.ZIP_STORED)\n"
     "z.writestr('a.bin', bytes((i * 7) % 256 for i in range(70000)))\n"
     "z.close()\n"},
    {"comment.zip", "COMMENT.ZIP",
     "z = zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED)\n"
     "z.writestr('one.txt', 'one')\n"
     "z.comment = b'an archive comment at the very end'\n"
     "z.close()\n"},
    {"zip64.zip", "ZIP64.ZIP",
     "z = zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED, allowZip64=True)\n"
     "with z.open('big.txt', 'w', force_zip64=True) as f: f.write(b'x' * 100000)\n"
     "z.close()\n"},
};

// Python reads the archive and tests every member's CRC.
const char* const kPythonTest =
    "import sys, zipfile\n"
    "z = zipfile.ZipFile(sys.argv[1])\n"
    "sys.exit(0 if z.testzip() is None and len(z.namelist()) > 0 else 1)\n";

// For each kind, the test makes the archive, brands it, reads the brand back, has the tools test
// the archive, then unbrands it and compares the result with the bytes it started from.
TEST(BrandZipTest, BrandedArchivesStillTestCleanAndUnbrandGivesThemBack) {
  if (!Installed("python3")) GTEST_SKIP() << "python3 is not installed: no archives to test";
  const bool unzip = Installed("unzip");
  // A missing unzip only narrows the checks; Python's test still runs on every archive.
  if (!unzip) std::printf("NOTE: unzip is not installed; only Python's zipfile checks the archives\n");
  TempDrives drives("zip");
  RecordingStatus report;
  FileContext ctx{drives.Files(), report};
  BrandKey key;
  std::string text = "Archive owner";
  // The text is padded with spaces to 31 characters, the length FindBrandData is asked for below;
  // "Archive owner" fills the first 13, which is why only 13 are compared.
  text.resize(31, ' ');
  const std::string script = (drives.Root() / "test.py").string();
  // The checking script is written once and reused for every kind.
  TempDrives::Write(script, kPythonTest);

  for (const ArchiveKind& kind : kKinds) {
    SCOPED_TRACE(kind.hostName);
    const fs::path path = drives.C(kind.hostName);
    const std::string make = (drives.Root() / "make.py").string();
    // make.py is rewritten on each pass, with `out` set to this kind's host path as a Python
    // string literal.
    TempDrives::Write(make, std::string("import zipfile\nout = '") + path.string() + "'\n" + kind.make);
    ASSERT_TRUE(Succeeds("python3 '" + make + "'"));
    const std::string original = Content(path);

    BrandTarget target;
    target.directory = "C:\\";
    target.name = kind.dosName;
    target.size = static_cast<int64_t>(original.size());
    // The record describes the archive as it is now: its size, and a brand position one beyond its
    // last byte.
    target.brandPos = target.size + 1;
    ASSERT_TRUE(BrandListedFile(ctx, target, MakeBrandBlock(text, key)).Done()) << report.Summary();
    std::string data;
    int64_t position = 0;
    // Looks up the marker in the branded file and fills data with the 31 scrambled text characters
    // and position with where they were found.
    FindBrandData(drives.Files(), "C:\\" + std::string(kind.dosName), kBrandMarker, 31, 0, data,
                  position);
    EXPECT_EQ(UnscrambleBrand(data, key.base, "", "").substr(0, 13), "Archive owner");

    if (unzip) {
      EXPECT_TRUE(Succeeds("unzip -t -qq '" + path.string() + "'")) << "unzip -t";
    }
    EXPECT_TRUE(Succeeds("python3 '" + script + "' '" + path.string() + "'")) << "zipfile";

    ASSERT_TRUE(UnbrandListedFile(ctx, target).Done())
        << report.Summary();
    // A plain comparison keeps a failure from printing two whole binary archives.
    EXPECT_TRUE(Content(path) == original);
  }
  std::vector<std::string> names;
  // Both scripts go to the root and not to drive C, so C should hold one archive per kind and
  // nothing else left behind by branding or unbranding.
  for (const auto& entry : fs::directory_iterator(drives.C())) names.push_back(entry.path().filename());
  EXPECT_EQ(names.size(), std::size(kKinds));
}

}  // namespace
}  // namespace quirval::brand
