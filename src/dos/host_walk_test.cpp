/*
 * Tests the directory-descriptor walk against a scratch tree under /tmp, built anew for each test
 * and removed after it. Directories and entries are opened through absolute links, relative links,
 * chains, dangling and looping links, and paths too long for one system call. Each test opens a
 * directory first and then reaches entries relative to that descriptor. The link rule is checked
 * by changing the walk's user, or, when run as root, by giving links and targets another owner.
 */
#include "dos/host_walk.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace quirval::dos {
namespace {

// A scratch tree. The walk's user is played by a uid of our choice, so the
// link rule is seen without a second account: "mine" is the process's own
// uid, "other" one that owns nothing here.
class HostWalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in place, so pattern then holds the created directory's path.
    char pattern[] = "/tmp/qv_walk_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    Make("dir/sub");
    Make("outside");
    Write("dir/file.exe");
    Write("outside/target.exe");
  }
  void TearDown() override { std::system(("rm -rf '" + root_ + "'").c_str()); }

  std::string P(const std::string& relative) const { return root_ + "/" + relative; }
  void Make(const std::string& relative) {
    std::system(("mkdir -p '" + P(relative) + "'").c_str());
  }
  void Write(const std::string& relative) {
    // Each file holds the two bytes "MZ", so every file here is a small, non-empty regular file.
    const int fd = open(P(relative).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "MZ", 2), 2);
    close(fd);
  }
  void Link(const std::string& target, const std::string& relative) {
    ASSERT_EQ(symlink(target.c_str(), P(relative).c_str()), 0);
  }

  // The process's own uid owns every link and file that SetUp and Link create, so these rules pass
  // any link that no test re-owns.
  WalkRules Me() const { return {getuid(), LinkPolicy::kOwnerMatch}; }
  // A user who owns neither the links nor the files they lead to.
  WalkRules Other() const { return {getuid() + 4242, LinkPolicy::kOwnerMatch}; }

  std::string root_;
};

TEST_F(HostWalkTest, DirectoriesOpenWithAndWithoutLinksOnTheWay) {
  // "abs" reaches dir by an absolute target, "rel" by a relative one, and "dir/up" climbs back out
  // through "..".
  Link(P("dir"), "abs");
  Link("dir", "rel");
  Link("../outside", "dir/up");
  struct Case {
    std::string path;
    WalkRules rules;
    int error;
  } cases[] = {
      {P("dir/sub"), Me(), 0},
      {P("abs/sub"), Me(), 0},
      {P("rel/sub"), Me(), 0},
      {P("dir/up"), Me(), 0},
      // The links and their targets have one owner: followed for anyone.
      {P("rel/sub"), Other(), 0},
      {P("rel/sub"), {getuid(), LinkPolicy::kNever}, EACCES},
      {P("dir/file.exe"), Me(), ENOTDIR},
      {P("dir/none"), Me(), ENOENT},
  };
  for (const Case& c : cases) {
    HostFd dir;
    EXPECT_EQ(OpenHostDirectory(c.path, c.rules, dir), c.error) << c.path;
    // The descriptor is valid exactly when the call returned 0, so a refused or failed walk leaves
    // nothing open.
    EXPECT_EQ(dir.Valid(), c.error == 0) << c.path;
  }
}

TEST_F(HostWalkTest, AnotherUsersLinkToAnotherOwnersFileIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a link another owner";
  Link(P("outside/target.exe"), "dir/setup.exe");
  Link(P("outside"), "dir/away");
  // The attacker (uid 4321) owns the links; the files are root's.
  ASSERT_EQ(fchownat(AT_FDCWD, P("dir/setup.exe").c_str(), 4321, 4321, AT_SYMLINK_NOFOLLOW), 0);
  ASSERT_EQ(fchownat(AT_FDCWD, P("dir/away").c_str(), 4321, 4321, AT_SYMLINK_NOFOLLOW), 0);
  HostFd dir;
  ASSERT_EQ(OpenHostDirectory(P("dir"), Me(), dir), 0);
  HostFd file;
  struct stat st {};
  EXPECT_EQ(OpenEntry(dir.Get(), "setup.exe", O_RDWR, Me(), file, st), EACCES);
  EXPECT_FALSE(file.Valid());
  HostFd away;
  EXPECT_EQ(OpenHostDirectory(P("dir/away"), Me(), away), EACCES);
  // The link's owner owning the target, or being the user, lets it through.
  ASSERT_EQ(fchownat(AT_FDCWD, P("outside/target.exe").c_str(), 4321, 4321, 0), 0);
  EXPECT_EQ(OpenEntry(dir.Get(), "setup.exe", O_RDWR, Me(), file, st), 0);
  EXPECT_EQ(OpenEntry(dir.Get(), "setup.exe", O_RDWR, {4321, LinkPolicy::kOwnerMatch}, file, st), 0);
}

TEST_F(HostWalkTest, EntriesOpenThroughLinksTheRulesAllow) {
  Link("file.exe", "dir/same.exe");
  Link("same.exe", "dir/chain.exe");
  Link(P("dir/none.exe"), "dir/dangling.exe");
  Link("chain2.exe", "dir/loop.exe");
  Link("loop.exe", "dir/chain2.exe");
  HostFd dir;
  ASSERT_EQ(OpenHostDirectory(P("dir"), Me(), dir), 0);
  // Every successful case that opens a file must land on this inode, whatever chain of links led
  // there.
  struct stat want {};
  ASSERT_EQ(stat(P("dir/file.exe").c_str(), &want), 0);
  struct Case {
    const char* name;
    int flags;
    int error;
    bool viaLink;
  } cases[] = {
      {"file.exe", O_RDONLY, 0, false},
      {"same.exe", O_RDWR, 0, true},
      {"chain.exe", O_RDONLY, 0, true},
      {"chain.exe", O_PATH, 0, true},
      {"dangling.exe", O_RDONLY, ENOENT, false},
      {"loop.exe", O_RDONLY, ELOOP, false},
      {"sub", O_RDONLY | O_DIRECTORY, 0, false},
  };
  for (const Case& c : cases) {
    HostFd file;
    struct stat st {};
    bool viaLink = false;
    EXPECT_EQ(OpenEntry(dir.Get(), c.name, c.flags, Me(), file, st, &viaLink), c.error) << c.name;
    // Failed cases have no status to check, and "sub" is a directory, not file.exe, so its inode
    // is not compared.
    if (c.error != 0 || (c.flags & O_DIRECTORY) != 0) continue;
    EXPECT_EQ(st.st_ino, want.st_ino) << c.name;
    EXPECT_EQ(viaLink, c.viaLink) << c.name;
  }
}

TEST_F(HostWalkTest, ReachedEntryNamesTheFileBehindTheLinks) {
  Link(P("outside/target.exe"), "dir/t.exe");
  HostFd dir;
  ASSERT_EQ(OpenHostDirectory(P("dir"), Me(), dir), 0);
  ReachedEntry entry;
  ASSERT_EQ(ReachEntry(dir.Get(), "t.exe", Me(), entry), 0);
  EXPECT_TRUE(entry.viaLink);
  EXPECT_EQ(entry.name, "target.exe");
  struct stat st {};
  // The holder is the outside directory: a write beside the file lands there.
  ASSERT_EQ(fstatat(entry.directory.Get(), "target.exe", &st, AT_SYMLINK_NOFOLLOW), 0);
  EXPECT_EQ(st.st_ino, entry.status.st_ino);
}

TEST_F(HostWalkTest, PathsLongerThanPathMaxAreWalked) {
  HostFd cur(open(root_.c_str(), O_PATH | O_DIRECTORY));
  ASSERT_TRUE(cur.Valid());
  const std::string name(200, 'd');
  std::string relative;
  // Each level is made and opened relative to the previous descriptor, because the full path, 30
  // times 201 bytes less one, is too long to pass to mkdir.
  for (int i = 0; i < 30; ++i) {  // 6,000 bytes: beyond PATH_MAX
    ASSERT_EQ(mkdirat(cur.Get(), name.c_str(), 0755), 0);
    cur.Reset(openat(cur.Get(), name.c_str(), O_PATH | O_DIRECTORY));
    ASSERT_TRUE(cur.Valid());
    relative += (relative.empty() ? "" : "/") + name;
  }
  HostFd deep;
  EXPECT_EQ(OpenHostDirectory(root_ + "/" + relative, Me(), deep), 0);
  HostFd root(open(root_.c_str(), O_PATH | O_DIRECTORY));
  // deep is reused, so this call must replace the descriptor the absolute walk left in it.
  EXPECT_EQ(OpenDirectoryBeneath(root.Get(), relative, Me(), deep), 0);
  struct stat a {}, b {};
  fstat(deep.Get(), &a);
  fstat(cur.Get(), &b);
  EXPECT_EQ(a.st_ino, b.st_ino);
  // The command names only the 200-byte top component from inside root_, so no argument holds the
  // full deep path.
  std::system(("cd '" + root_ + "' && rm -rf " + name).c_str());
}

}  // namespace
}  // namespace quirval::dos
