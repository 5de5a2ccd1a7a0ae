#include "dos/host_tree_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "testing/scoped_environment_test_support.h"
#include "testing/temp_drive_test_support.h"

namespace quirval::dos {
namespace {

namespace fs = std::filesystem;

// What a walk reported, in order: "F path: a b c" for the files of a
// directory, "U path: reason" for a directory not walked.
class Recorder : public TreeWalkVisitor {
 public:
  void Files(int dirFd, const std::string& path, const std::vector<std::string>& names) override {
    std::string line = "F " + path + ":";
    for (const auto& name : names) line += " " + name;
    lines.push_back(line);
    if (onFiles) onFiles(dirFd, path);
  }
  void Unreachable(const std::string& path, const std::string& reason) override {
    lines.push_back("U " + path + ": " + reason);
  }

  std::vector<std::string> lines;
  std::function<void(int, const std::string&)> onFiles;
};

class TreeWalkTest : public ::testing::Test {
 protected:
  TreeWalkTest() : dir_(testing_support::UniqueTempDirectory("walk")) {}
  ~TreeWalkTest() override {
    std::error_code ignored;
    for (auto it = fs::recursive_directory_iterator(dir_, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored)) {
      if (!it->is_symlink(ignored)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(dir_, ignored);
  }

  void Touch(const std::string& relative) { std::ofstream(dir_ / relative) << "x"; }
  std::vector<std::string> Walk(const std::string& relative, Recorder& recorder, TreeWalkOptions options = {}) {
    const int fd = OpenWalkRoot((dir_ / relative).string());
    EXPECT_GE(fd, 0) << relative;
    if (fd < 0) return {};
    WalkHostTree(fd, relative, recorder, options);
    close(fd);
    return recorder.lines;
  }

  fs::path dir_;
};

// Files of a directory in byte order, then its subdirectories the same way;
// links, to files or directories, and pipes are passed over.
TEST_F(TreeWalkTest, FilesThenSubdirectoriesInNameOrderLinksNeverFollowed) {
  fs::create_directories(dir_ / "tree/b/deep");
  fs::create_directories(dir_ / "tree/a");
  fs::create_directories(dir_ / "outside");
  for (const char* file : {"tree/z.exe", "tree/B.COM", "tree/a.zip", "tree/b/x", "tree/b/deep/y", "outside/o.exe"}) {
    Touch(file);
  }
  fs::create_symlink("../outside/o.exe", dir_ / "tree/link.exe");
  fs::create_directory_symlink("../outside", dir_ / "tree/c");
  ASSERT_EQ(mkfifo((dir_ / "tree/pipe.exe").c_str(), 0644), 0);
  Recorder recorder;
  EXPECT_EQ(Walk("tree", recorder), (std::vector<std::string>{"F tree: B.COM a.zip z.exe", "F tree/a:", "F tree/b: x",
                                                               "F tree/b/deep: y"}));
  // A root given with its slash keeps it, once.
  Recorder slashed;
  EXPECT_EQ(Walk("tree/b/", slashed), (std::vector<std::string>{"F tree/b/: x", "F tree/b/deep: y"}));
}

TEST_F(TreeWalkTest, TheRootMustBeADirectoryAndNotALink) {
  fs::create_directory(dir_ / "real");
  fs::create_directory_symlink("real", dir_ / "link");
  Touch("file");
  errno = 0;
  EXPECT_LT(OpenWalkRoot((dir_ / "link").string()), 0);
  EXPECT_TRUE(errno == ELOOP || errno == ENOTDIR) << errno;
  EXPECT_LT(OpenWalkRoot((dir_ / "file").string()), 0);
  EXPECT_EQ(errno, ENOTDIR);
  const int fd = OpenWalkRoot((dir_ / "real").string());
  EXPECT_GE(fd, 0);
  close(fd);
}

// Removes a chain of directories all called `name` below top, with the
// files in them, from the bottom up through descriptors: a path that long
// is beyond what std::filesystem may walk (and what it would walk slowly).
void RemoveChain(const fs::path& top, const std::string& name) {
  int at = open(top.c_str(), O_RDONLY | O_DIRECTORY);
  int depth = 0;
  for (int next; at >= 0 && (next = openat(at, name.c_str(), O_RDONLY | O_DIRECTORY)) >= 0; ++depth) {
    close(at);
    at = next;
  }
  for (; at >= 0; --depth) {
    DIR* entries = fdopendir(dup(at));
    while (dirent* entry = entries != nullptr ? readdir(entries) : nullptr) {
      if (entry->d_type != DT_DIR) unlinkat(at, entry->d_name, 0);
    }
    if (entries != nullptr) closedir(entries);
    if (depth == 0) break;
    const int up = openat(at, "..", O_RDONLY | O_DIRECTORY);
    close(at);
    at = up;
    unlinkat(at, name.c_str(), AT_REMOVEDIR);
  }
  if (at >= 0) close(at);
}

// Where a chain thousands of levels deep is made: on tmpfs when there is
// one, where removing it takes a tenth of a second (on a journalling disk
// file system the same removal can take ten seconds and more).
class DeepTree {
 public:
  DeepTree() {
    std::optional<testing_support::ScopedEnvironment> tmpdir;
    if (access("/dev/shm", W_OK) == 0) tmpdir.emplace("TMPDIR", "/dev/shm");
    root_ = testing_support::UniqueTempDirectory("deepwalk");
  }
  ~DeepTree() {
    RemoveChain(root_, name_);
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  // Makes the chain: every level holds a file, f.exe every thousandth, g the others.
  void Make(int depth, const std::string& name) {
    name_ = name;
    int at = open(root_.c_str(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < depth && at >= 0; ++i) {
      close(openat(at, i % 1000 == 0 ? "f.exe" : "g", O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
      mkdirat(at, name.c_str(), 0755);
      const int next = openat(at, name.c_str(), O_RDONLY | O_DIRECTORY);
      close(at);
      at = next;
    }
    if (at >= 0) close(at);
  }
  const fs::path& Root() const { return root_; }

 private:
  fs::path root_;
  std::string name_ = "d";
};

// The number of descriptors the process has open.
int OpenDescriptors() {
  int count = 0;
  DIR* fds = opendir("/proc/self/fd");
  if (fds == nullptr) return -1;
  while (dirent* entry = readdir(fds)) count += entry->d_name[0] != '.';
  closedir(fds);
  return count - 1;  // the listing's own
}

// A chain 5,000 directories deep: far beyond PATH_MAX as a path, and more
// directories than descriptors the walk may keep. Every level is reached,
// in order, and the walk holds no more than its budget open.
TEST(TreeWalk, FiveThousandLevelsWithAFewDescriptors) {
  constexpr int kDepth = 5000;
  const std::string name = "level_name";  // 11 bytes a level with the slash: 55,000 in all
  DeepTree tree;
  tree.Make(kDepth, name);
  const int before = OpenDescriptors();
  int most = 0;
  size_t longest = 0;
  Recorder recorder;
  recorder.onFiles = [&](int, const std::string& path) {
    most = std::max(most, OpenDescriptors() - before);
    longest = std::max(longest, path.size());
  };
  TreeWalkOptions options;
  options.maxOpenDirectories = 4;
  const int root = OpenWalkRoot(tree.Root().string());
  ASSERT_GE(root, 0);
  WalkHostTree(root, "top", recorder, options);
  close(root);
  const std::vector<std::string>& lines = recorder.lines;
  ASSERT_EQ(lines.size(), static_cast<size_t>(kDepth + 1));
  EXPECT_EQ(lines[0], "F top: f.exe");
  EXPECT_EQ(lines[1], "F top/level_name: g");
  EXPECT_EQ(lines[1000].substr(lines[1000].size() - 7), ": f.exe");
  std::string deepest = "F top";
  for (int i = 0; i < kDepth; ++i) deepest += "/" + name;
  EXPECT_EQ(lines[kDepth], deepest + ":");
  EXPECT_GT(longest, static_cast<size_t>(PATH_MAX));
  EXPECT_LE(most, 4 + 1);  // the budget, and the root the test holds
  EXPECT_EQ(OpenDescriptors(), before);
  for (const auto& line : lines) EXPECT_EQ(line.rfind("U ", 0), std::string::npos) << line.substr(0, 200);
}

// With the default budget the process's own descriptor limit is respected:
// a child limited to 64 descriptors walks the 5,000 levels whole.
TEST(TreeWalk, TheDefaultBudgetFollowsTheDescriptorLimit) {
  constexpr int kDepth = 5000;
  DeepTree tree;
  tree.Make(kDepth, "d");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    rlimit few{64, 64};
    setrlimit(RLIMIT_NOFILE, &few);
    Recorder recorder;
    const int fd = OpenWalkRoot(tree.Root().string());
    WalkHostTree(fd, "chain", recorder);
    bool reachedAll = recorder.lines.size() == static_cast<size_t>(kDepth + 1);
    for (const auto& line : recorder.lines) reachedAll = reachedAll && line[0] == 'F';
    _exit(reachedAll ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// A directory that cannot be opened is named with the reason, and the walk
// goes on with its siblings. (Run as a user the permission applies to.)
TEST_F(TreeWalkTest, AnUnreadableDirectoryIsNamed) {
  fs::create_directories(dir_ / "tree/closed/inner");
  fs::create_directories(dir_ / "tree/open");
  Touch("tree/open/a.exe");
  fs::permissions(dir_, fs::perms(0755));
  fs::permissions(dir_ / "tree/closed", fs::perms::none);
  int pipes[2];
  ASSERT_EQ(pipe(pipes), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
    Recorder recorder;
    const int fd = OpenWalkRoot((dir_ / "tree").string());
    WalkHostTree(fd, "tree", recorder);
    std::string all;
    for (const auto& line : recorder.lines) all += line + "\n";
    const ssize_t ignored = write(pipes[1], all.data(), all.size());
    (void)ignored;
    _exit(0);
  }
  close(pipes[1]);
  std::string got;
  char buffer[512];
  for (ssize_t n; (n = read(pipes[0], buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<size_t>(n));
  close(pipes[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(got, "F tree:\nU tree/closed: Permission denied\nF tree/open: a.exe\n");
}

// Attackers rename and swap while the walk runs: a subdirectory still to be
// walked replaced by a link to outside, and the directory the walk stands
// in moved to another place with a link to outside where it was. Nothing
// outside the tree is ever listed.
TEST_F(TreeWalkTest, SwapsDuringTheWalkNeverLeadOutside) {
  fs::create_directories(dir_ / "outside/secret");
  Touch("outside/o.exe");
  Touch("outside/secret/s.exe");
  fs::create_directories(dir_ / "tree/a/b/c");
  fs::create_directories(dir_ / "tree/a/b/later");
  fs::create_directories(dir_ / "tree/a/next");
  fs::create_directories(dir_ / "tree/z");
  Touch("tree/a/b/later/l.exe");
  Touch("tree/a/next/n.exe");
  Recorder recorder;
  recorder.onFiles = [&](int, const std::string& path) {
    if (path != "tree/a/b/c") return;
    // The sibling still to come becomes a link to outside...
    fs::remove_all(dir_ / "tree/a/b/later");
    fs::create_directory_symlink(dir_ / "outside", dir_ / "tree/a/b/later");
    // ...and the directories above are moved away, links in their place.
    fs::rename(dir_ / "tree/a", dir_ / "moved_a");
    fs::create_directory_symlink(dir_ / "outside", dir_ / "tree/a");
  };
  TreeWalkOptions options;
  options.maxOpenDirectories = 2;  // the ancestors are closed and opened again through ".."
  const std::vector<std::string> lines = Walk("tree", recorder, options);
  // The walk goes on in the directories it walked, wherever they are now
  // (a/next moved with a), and passes over the links.
  EXPECT_EQ(lines, (std::vector<std::string>{"F tree:", "F tree/a:", "F tree/a/b:", "F tree/a/b/c:",
                                             "F tree/a/next: n.exe", "F tree/z:"}));
  for (const auto& line : lines) {
    EXPECT_EQ(line.find("o.exe"), std::string::npos) << line;
    EXPECT_EQ(line.find("s.exe"), std::string::npos) << line;
  }
}

// The directory the walk stands in moved elsewhere inside the tree: ".."
// no longer leads back, so the levels above are opened again from the top,
// name by name; one that was replaced meanwhile is not walked further, and
// said so.
TEST_F(TreeWalkTest, ALevelReplacedMeanwhileIsNamedNotEntered) {
  fs::create_directories(dir_ / "tree/a/b/c");
  fs::create_directories(dir_ / "tree/a/b/d");
  fs::create_directories(dir_ / "tree/a/e");
  fs::create_directories(dir_ / "tree/elsewhere");
  fs::create_directories(dir_ / "outside/d");
  Touch("tree/a/b/d/d.exe");
  Touch("tree/a/e/e.exe");
  Touch("outside/d/x.exe");
  Recorder recorder;
  recorder.onFiles = [&](int, const std::string& path) {
    if (path != "tree/a/b/c") return;
    fs::rename(dir_ / "tree/a/b/c", dir_ / "tree/elsewhere/c");  // ".." of c is now elsewhere
    fs::rename(dir_ / "tree/a/b", dir_ / "tree/old_b");          // and b is another directory
    fs::create_directory(dir_ / "tree/a/b");
    fs::create_directory_symlink(dir_ / "outside/d", dir_ / "tree/a/b/d");
  };
  TreeWalkOptions options;
  options.maxOpenDirectories = 2;
  const std::vector<std::string> lines = Walk("tree", recorder, options);
  EXPECT_EQ(lines, (std::vector<std::string>{"F tree:", "F tree/a:", "F tree/a/b:", "F tree/a/b/c:",
                                             "U tree/a/b: moved while it was walked", "F tree/a/e: e.exe",
                                             "F tree/elsewhere:", "F tree/elsewhere/c:"}));
}

}  // namespace
}  // namespace quirval::dos
