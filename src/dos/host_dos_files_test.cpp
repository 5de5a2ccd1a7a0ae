/*
 * Tests for opening one file by its host name and describing an open file. Each test writes its
 * files into temporary drives and restarts them before building the view it checks, so nothing
 * known from writing carries over. The tests check the DOS names handed out, the bytes read back,
 * the host calls counted, the refusals, and the entry and exact time read from an open file.
 */
#include "dos/host_dos_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "testing/host_call_counting_test_support.h"
#include "testing/temp_drive_test_support.h"

namespace quirval::dos {
namespace {

namespace fs = std::filesystem;
using testing_support::TempDrives;

// Reads at most 256 bytes from offset 0 through ReadAt, which leaves the file's own position
// alone; the string is cut to what arrived.
std::string ReadAll(HostDosFiles& dos, DosHandle handle) {
  std::string bytes(256, '\0');
  uint32_t got = 0;
  EXPECT_TRUE(dos.ReadAt(handle, 0, bytes.data(), static_cast<uint32_t>(bytes.size()), got).Ok());
  bytes.resize(got);
  return bytes;
}

// One file of a directory of 3,000 is opened by its host name: the
// directory is not listed, and the file gets the DOS name it would show.
TEST(DosFilesSingle, OneFileWithoutItsDirectoryListed) {
  TempDrives drives("single");
  // The 3,000 padding files make any listing of the directory show up clearly in the counters
  // below.
  for (int i = 0; i < 3000; ++i) TempDrives::Write(drives.C("pad" + std::to_string(i) + ".txt"), "p");
  TempDrives::Write(drives.C("My Long Program.exe"), "long");
  TempDrives::Write(drives.C("prog.exe"), "short");
  drives.Restart();
  HostDosFiles& dos = drives.Files();
  // Counters are reset after the restart, so only the calls made from here on are counted.
  quirval::testing_support::ResetHostCalls(dos);

  DosHandle handle = 0;
  std::string dosName;
  ASSERT_TRUE(dos.OpenByHostName("C:\\", "My Long Program.exe", kOpenRead, handle, dosName).Ok());
  // The long name is not a valid 8.3 name, so it gets an alias; "prog.exe" is valid, so it keeps
  // its own name in upper case.
  EXPECT_EQ(dosName, "MYLONG~1.EXE");
  EXPECT_EQ(ReadAll(dos, handle), "long");
  EXPECT_TRUE(dos.Close(handle).Ok());
  ASSERT_TRUE(dos.OpenByHostName("C:\\", "prog.exe", kOpenReadWrite, handle, dosName).Ok());
  EXPECT_EQ(dosName, "PROG.EXE");
  EXPECT_EQ(ReadAll(dos, handle), "short");
  EXPECT_TRUE(dos.Close(handle).Ok());
  const HostCallCounters counters = quirval::testing_support::HostCallsMade(dos);
  EXPECT_EQ(counters.directoryReads, 0u);
  EXPECT_EQ(counters.directoryEntries, 0u);
  EXPECT_EQ(counters.opens, 2u);
  // Two opens and no directory reads or entries show that neither file's directory was listed.
  EXPECT_LE(counters.stats, 2u);  // the open's own look at each file

  // The names known so far hide no other: a listing shows every entry, and
  // another file is found by its DOS name.
  DosSearch search;
  int listed = 0;
  for (DosStatus status = dos.FindFirst("C:\\*.*", kAttrAllEntries, search); status.Ok(); status = dos.FindNext(search)) {
    // Volume-label entries are left out of the count, so 3002 means the 3,000 pads plus the two
    // programs.
    listed += (search.entry.attributes & kAttrVolumeLabel) == 0;
  }
  EXPECT_EQ(listed, 3002);
  // A pad file never named before is still found by its DOS name after the single-file names.
  ASSERT_TRUE(dos.Open("C:\\PAD17.TXT", kOpenRead, handle).Ok());
  EXPECT_TRUE(dos.Close(handle).Ok());
}

TEST(DosFilesSingle, AnotherNameTheDirectoryHoldsIsStillFoundByItsDosPath) {
  TempDrives drives("single");
  TempDrives::Write(drives.C("one.exe"), "1");
  TempDrives::Write(drives.C("two.exe"), "2");
  drives.Restart();
  HostDosFiles& dos = drives.Files();
  DosHandle handle = 0;
  std::string dosName;
  ASSERT_TRUE(dos.OpenByHostName("C:\\", "one.exe", kOpenRead, handle, dosName).Ok());
  EXPECT_TRUE(dos.Close(handle).Ok());
  // Naming "one.exe" alone must not stop the other entry from being resolved by its DOS path.
  ASSERT_TRUE(dos.Open("C:\\TWO.EXE", kOpenRead, handle).Ok());
  EXPECT_EQ(ReadAll(dos, handle), "2");
  EXPECT_TRUE(dos.Close(handle).Ok());
}

// Two host names that differ in case only: each opens its own file, under
// DOS names of their own.
TEST(DosFilesSingle, NamesThatDifferInCaseKeepTheirFiles) {
  TempDrives drives("single");
  TempDrives::Write(drives.C("Foo.exe"), "mixed");
  TempDrives::Write(drives.C("FOO.EXE"), "upper");
  drives.Restart();
  HostDosFiles& dos = drives.Files();
  DosHandle a = 0, b = 0;
  std::string nameA, nameB;
  ASSERT_TRUE(dos.OpenByHostName("C:\\", "Foo.exe", kOpenRead, a, nameA).Ok());
  ASSERT_TRUE(dos.OpenByHostName("C:\\", "FOO.EXE", kOpenRead, b, nameB).Ok());
  // Both host names would show as FOO.EXE, so at least one of them must take another name for the
  // two to stay apart.
  EXPECT_NE(nameA, nameB);
  EXPECT_EQ(ReadAll(dos, a), "mixed");
  EXPECT_EQ(ReadAll(dos, b), "upper");
  dos.Close(a);
  dos.Close(b);
}

TEST(DosFilesSingle, WhatDoesNotOpen) {
  TempDrives drives("single");
  fs::create_directory(drives.C("dir.exe"));
  drives.Restart();
  HostDosFiles& dos = drives.Files();
  DosHandle handle = 0;
  std::string dosName;
  EXPECT_EQ(dos.OpenByHostName("C:\\", "missing.exe", kOpenRead, handle, dosName).error, kDosFileNotFound);
  // A directory is refused with access denied in both read and read-write modes, not reported as
  // missing.
  EXPECT_EQ(dos.OpenByHostName("C:\\", "dir.exe", kOpenRead, handle, dosName).error, kDosAccessDenied);
  EXPECT_EQ(dos.OpenByHostName("C:\\", "dir.exe", kOpenReadWrite, handle, dosName).error, kDosAccessDenied);
  // A host name holding a slash, or "..", names no single file of the directory and is reported as
  // not found.
  EXPECT_EQ(dos.OpenByHostName("C:\\", "a/b.exe", kOpenRead, handle, dosName).error, kDosFileNotFound);
  EXPECT_EQ(dos.OpenByHostName("C:\\", "..", kOpenRead, handle, dosName).error, kDosFileNotFound);
  // After all these failures the handle is still 0, as OpenByHostName zeroes it first.
  EXPECT_EQ(handle, 0);
}

// What find first would show, read from the open file: its size, date and
// attributes (read-only from the permissions, hidden from a leading dot or
// the attribute record), with the exact time.
TEST(DosFilesSingle, DescribesTheOpenFile) {
  TempDrives drives("single");
  TempDrives::Write(drives.C("ro.exe"), std::string(1234, 'r'));
  TempDrives::Write(drives.C(".dot.exe"), "d");
  TempDrives::Write(drives.C("sys.exe"), "s");
  TempDrives::SetLocalTime(drives.C("ro.exe"), 2001, 2, 3, 4, 5, 6);
  fs::permissions(drives.C("ro.exe"), fs::perms(0444));
  // The record can be written only where the file system takes user extended attributes; the 4 is
  // the length of "0x24". The check that needs it runs only when the write worked.
  const bool records = setxattr(drives.C("sys.exe").c_str(), "user.DOSATTRIB", "0x24", 4, 0) == 0;
  drives.Restart();
  HostDosFiles& dos = drives.Files();
  DosHandle handle = 0;
  std::string dosName;
  DosDirEntry entry;
  HostFileTime time;

  ASSERT_TRUE(dos.OpenByHostName("C:\\", "ro.exe", kOpenRead, handle, dosName).Ok());
  ASSERT_TRUE(dos.DescribeOpenFile(handle, entry, time).Ok());
  EXPECT_EQ(entry.name, "RO.EXE");
  EXPECT_EQ(entry.size, 1234u);
  // Mode 0444 makes the file read-only, and the archive bit is set as well.
  EXPECT_EQ(entry.attributes, kAttrReadOnly | kAttrArchive);
  EXPECT_EQ(entry.stamp, (DosDateTime{MakeDosDate(2001, 2, 3), MakeDosTime(4, 5, 6)}));
  struct stat st {};
  ASSERT_EQ(stat(drives.C("ro.exe").c_str(), &st), 0);
  // The exact time must match the host's modification time to the nanosecond.
  EXPECT_EQ(time, (HostFileTime{st.st_mtim.tv_sec, st.st_mtim.tv_nsec}));
  dos.Close(handle);

  ASSERT_TRUE(dos.OpenByHostName("C:\\", ".dot.exe", kOpenRead, handle, dosName).Ok());
  ASSERT_TRUE(dos.DescribeOpenFile(handle, entry, time).Ok());
  EXPECT_EQ(entry.attributes & kAttrHidden, kAttrHidden);
  dos.Close(handle);

  if (records) {
    ASSERT_TRUE(dos.OpenByHostName("C:\\", "sys.exe", kOpenRead, handle, dosName).Ok());
    ASSERT_TRUE(dos.DescribeOpenFile(handle, entry, time).Ok());
    // The attribute record, not the mode bits, decides this file's attributes.
    EXPECT_EQ(entry.attributes, kAttrSystem | kAttrArchive);
    dos.Close(handle);
  }
  // Handle 99 was never opened, so it is refused.
  EXPECT_EQ(dos.DescribeOpenFile(99, entry, time).error, kDosInvalidHandle);
}

}  // namespace
}  // namespace quirval::dos
