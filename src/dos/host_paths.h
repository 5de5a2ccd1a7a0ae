// Host paths as a command-line tool receives them: made absolute, taken
// apart into directory and name, looked at, and the directory of a named
// file opened.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quirval::dos {

enum class HostPathKind { kMissing, kRegularFile, kDirectory, kOther, kUnreachable };

// What a path names (symbolic links followed). reason: the system's text for
// kMissing and kUnreachable ("No such file or directory", "Permission
// denied"), empty otherwise.
HostPathKind ExamineHostPath(const std::string& path, std::string& reason);

// The path's last component is a symbolic link.
bool IsSymbolicLink(const std::string& path);

// What the entry `name` of the directory open as dirFd is, for words only
// (nothing is done on the strength of it): a symbolic link is followed for
// the kind, and isLink says it was one. reason as ExamineHostPath gives it.
HostPathKind ExamineEntryAt(int dirFd, const std::string& name, bool& isLink, std::string& reason);

// Opens the directory a file named on a command line is in, as the path
// gives it (links followed: the user named it), for file services that
// resolve beneath it: for reading when it may be read, else for search
// alone (O_PATH). -1 with errno set when it cannot be opened.
int OpenNamedDirectory(const std::string& path);

// True when the process may not make a file this long: its file-size limit
// (RLIMIT_FSIZE) is lower, so a write reaching that far fails (EFBIG).
bool FileSizeLimitBelow(uint64_t bytes);

// The path made absolute against the current directory; "." and ".." are
// left as they stand (a symbolic link keeps its own name). Empty when the
// current directory cannot be learnt.
std::string AbsoluteHostPath(std::string_view path);

// The path made absolute with every symbolic link, "." and ".." resolved,
// as the current directory of a process started there reads; empty when it
// names nothing that exists.
std::string CanonicalHostPath(const std::string& path);

// "/a/b/c" into "/a/b" and "c"; "/c" into "/" and "c". A path ending in "/"
// has an empty name.
void SplitHostPath(std::string_view path, std::string& directory, std::string& name);

}  // namespace quirval::dos
