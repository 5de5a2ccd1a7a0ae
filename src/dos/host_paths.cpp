#include "dos/host_paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "dos/drive_map.h"

namespace quirval::platform {

HostPathKind ExamineHostPath(const std::string& path, std::string& reason) {
  reason.clear();
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) {
    reason = std::strerror(errno);
    return errno == ENOENT || errno == ENOTDIR ? HostPathKind::kMissing : HostPathKind::kUnreachable;
  }
  if (S_ISREG(info.st_mode)) return HostPathKind::kRegularFile;
  if (S_ISDIR(info.st_mode)) return HostPathKind::kDirectory;
  return HostPathKind::kOther;
}

bool IsSymbolicLink(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

std::string AbsoluteHostPath(std::string_view path) {
  if (!path.empty() && path.front() == '/') return std::string(path);
  std::string directory(4096, '\0');
  while (getcwd(directory.data(), directory.size()) == nullptr) {
    if (errno != ERANGE) return "";
    directory.resize(directory.size() * 2);
  }
  directory.resize(std::strlen(directory.c_str()));
  return JoinHostPath(directory, std::string(path));
}

std::string CanonicalHostPath(const std::string& path) {
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return "";
  std::string canonical = resolved;
  std::free(resolved);
  return canonical;
}

void SplitHostPath(std::string_view path, std::string& directory, std::string& name) {
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) {
    directory = ".";
    name = std::string(path);
    return;
  }
  directory = slash == 0 ? "/" : std::string(path.substr(0, slash));
  name = std::string(path.substr(slash + 1));
}

bool ReadFirstLine(const std::string& path, size_t maxBytes, std::string& line,
                   std::string& reason) {
  line.clear();
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    reason = std::strerror(errno);
    return false;
  }
  std::string content;
  char buffer[512];
  bool ok = true;
  // One byte more than allowed tells an over-long file from a full one.
  while (content.size() <= maxBytes) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      reason = std::strerror(errno);
      ok = false;
      break;
    }
    if (got == 0) break;
    content.append(buffer, static_cast<size_t>(got));
    if (content.find('\n') != std::string::npos) break;
  }
  close(fd);
  if (!ok) return false;
  const size_t end = content.find('\n');
  line = content.substr(0, end);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.size() > maxBytes) {
    line.clear();
    reason = "longer than " + std::to_string(maxBytes) + " bytes";
    return false;
  }
  return true;
}

}  // namespace quirval::platform
