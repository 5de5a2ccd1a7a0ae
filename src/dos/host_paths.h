// Host paths as a command-line tool receives them: made absolute, taken
// apart into directory and name, looked at, and small secret files read.
#pragma once

#include <string>
#include <string_view>

namespace quirval::platform {

enum class HostPathKind { kMissing, kRegularFile, kDirectory, kOther, kUnreachable };

// What a path names (symbolic links followed). reason: the system's text for
// kMissing and kUnreachable ("No such file or directory", "Permission
// denied"), empty otherwise.
HostPathKind ExamineHostPath(const std::string& path, std::string& reason);

// The path's last component is a symbolic link.
bool IsSymbolicLink(const std::string& path);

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

// Reads a small text file (a password file): at most maxBytes, its first line
// without the line end. False with the reason when it cannot be read or is
// longer than maxBytes. Pipes and process substitutions are read too.
bool ReadFirstLine(const std::string& path, size_t maxBytes, std::string& line,
                   std::string& reason);

}  // namespace quirval::platform
