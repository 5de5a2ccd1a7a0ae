#include "qvbrand/brand_tool.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

#include "brand/brand_file.h"
#include "brand/pe_signature.h"
#include "core/version.h"
#include "fileops/file_primitives.h"
#include "machine/cp437.h"
#include "dos/host_dos_files.h"
#include "dos/environment.h"
#include "dos/host_paths.h"

namespace quirval {

namespace {

// ---------------------------------------------------------------------------
// Arguments

bool ParseNumber(const std::string& text, int low, int high, int& value) {
  if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  value = std::stoi(text);
  return value >= low && value <= high;
}

bool ParseText(const std::string& utf8, std::string& bytes, std::string& error) {
  if (!platform::Utf8TextToCp437(utf8, bytes)) {
    error = "the brand text holds characters a brand cannot carry (code page 437 only)";
    return false;
  }
  if (bytes.size() > static_cast<size_t>(kBrandTextChars)) {
    error = "the brand text is longer than 30 characters";
    return false;
  }
  if (bytes.find_first_not_of(' ') == std::string::npos) {
    error = "the brand text is blank";
    return false;
  }
  return true;
}

bool ParseCommand(const std::string& word, ToolCommand& command) {
  static const std::map<std::string, ToolCommand> kCommands = {
      {"show", ToolCommand::kShow}, {"brand", ToolCommand::kBrand}, {"unbrand", ToolCommand::kUnbrand}};
  const auto found = kCommands.find(word);
  if (found == kCommands.end()) return false;
  command = found->second;
  return true;
}

// One option that takes a value: "--base 7" or "--base=7".
bool TakeValue(const std::vector<std::string>& args, size_t& i, const std::string& name,
               std::string& value, bool& matched, std::string& error) {
  const std::string& arg = args[i];
  matched = false;
  if (arg == name) {
    matched = true;
    if (i + 1 >= args.size()) {
      error = name + " needs a value";
      return false;
    }
    value = args[++i];
    return true;
  }
  if (arg.compare(0, name.size() + 1, name + "=") == 0) {
    matched = true;
    value = arg.substr(name.size() + 1);
  }
  return true;
}

bool ParseOption(const std::vector<std::string>& args, size_t& i, ToolOptions& options,
                 bool& textGiven, std::string& error) {
  const std::string& arg = args[i];
  if (arg == "--help" || arg == "-h") return options.help = true;
  if (arg == "--version") return options.version = true;
  if (arg == "--json") return options.json = true;
  if (arg == "--recursive" || arg == "-r" || arg == "-R") return options.recursive = true;
  if (arg == "--allow-signed") return options.allowSigned = true;
  std::string value;
  bool matched = false;
  if (!TakeValue(args, i, "--base", value, matched, error)) return false;
  if (matched) {
    if (ParseNumber(value, 1, 126, options.base)) return true;
    error = "--base takes a number from 1 to 126, not \"" + value + "\"";
    return false;
  }
  if (!TakeValue(args, i, "--offset", value, matched, error)) return false;
  if (matched) {
    if (ParseNumber(value, 0, 999, options.fileOffset)) return true;
    error = "--offset takes a number from 0 to 999, not \"" + value + "\"";
    return false;
  }
  if (!TakeValue(args, i, "--text", value, matched, error)) return false;
  if (matched) {
    textGiven = true;
    return ParseText(value, options.text, error);
  }
  if (!TakeValue(args, i, "--password-file", options.passwordFile, matched, error)) return false;
  if (matched) return true;
  if (!TakeValue(args, i, "--master-password-file", options.masterPasswordFile, matched, error)) {
    return false;
  }
  if (matched) return true;
  if (arg == "--password" || arg.compare(0, 11, "--password=") == 0) {
    error = "a password is never taken from the command line: use --password-file or " +
            std::string(kPasswordVariable);
    return false;
  }
  error = "unknown option " + arg;
  return false;
}

// ---------------------------------------------------------------------------
// Finding a named file in the DOS file services

// The file services over one host directory, mapped as drive C:, and the DOS
// name of every file in it.
struct DirectoryDrive {
  std::unique_ptr<platform::HostDosFiles> dos;
  std::map<std::string, std::string> dosNameOf;  // host name -> DOS name
  std::vector<std::string> subdirectories;       // host names, "." and ".." left out
};

constexpr const char* kDriveRoot = "C:\\";

std::string LastComponent(const std::string& path) {
  std::string directory, name;
  platform::SplitHostPath(path, directory, name);
  return name;
}

std::unique_ptr<DirectoryDrive> MapDirectory(const std::string& hostDirectory) {
  auto drive = std::make_unique<DirectoryDrive>();
  platform::DosConfig config;
  config.drives.push_back({'C', hostDirectory});
  drive->dos = std::make_unique<platform::HostDosFiles>(config);
  platform::DosSearch search;
  platform::DosStatus status =
      drive->dos->FindFirst(std::string(kDriveRoot) + "*.*", platform::kAttrAllEntries, search);
  for (; status.Ok(); status = drive->dos->FindNext(search)) {
    const uint8_t attributes = search.entry.attributes;
    if (attributes & platform::kAttrVolumeLabel) continue;
    if (search.entry.name == "." || search.entry.name == "..") continue;
    std::string hostName;
    if (!drive->dos->HostName(kDriveRoot + search.entry.name, hostName).Ok()) continue;
    if (attributes & platform::kAttrDirectory) {
      drive->subdirectories.push_back(hostName);
    } else {
      drive->dosNameOf[hostName] = search.entry.name;
    }
  }
  return drive;
}

// A named file as the DOS services see it.
struct LocatedFile {
  DirectoryDrive* drive = nullptr;
  std::string hostPath;         // absolute
  platform::DosDirEntry entry;  // its DOS name, attributes, size, date and time
};

// The host directories mapped so far, each with file services of its own,
// so the files of one directory share one listing.
class MappedDirectories {
 public:
  DirectoryDrive& For(const std::string& hostDirectory) {
    auto& drive = drives_[hostDirectory];
    if (!drive) drive = MapDirectory(hostDirectory);
    return *drive;
  }
  // A recursive run lets go of each directory once its files are done.
  void Clear() { drives_.clear(); }

 private:
  std::map<std::string, std::unique_ptr<DirectoryDrive>> drives_;
};

bool Locate(const std::string& argument, MappedDirectories& mapped, LocatedFile& located,
            std::string& error) {
  const std::string path = platform::AbsoluteHostPath(argument);
  if (path.empty()) {
    error = "the current directory cannot be read";
    return false;
  }
  switch (platform::ExamineHostPath(path, error)) {
    case platform::HostPathKind::kRegularFile: break;
    case platform::HostPathKind::kDirectory: error = "Is a directory"; return false;
    case platform::HostPathKind::kOther: error = "not a regular file"; return false;
    default: return false;
  }
  std::string directory, name;
  platform::SplitHostPath(path, directory, name);
  located.hostPath = path;
  located.drive = &mapped.For(directory);
  const auto found = located.drive->dosNameOf.find(name);
  platform::DosSearch search;
  if (found == located.drive->dosNameOf.end() ||
      !located.drive->dos->FindFirst(kDriveRoot + found->second, platform::kAttrAllEntries, search)
           .Ok()) {
    error = "the directory cannot be listed";
    return false;
  }
  located.entry = search.entry;
  return true;
}

// ---------------------------------------------------------------------------
// Reports

// The file operations' failures for the file at hand, kept to be put in
// words. Nothing here waits for Esc.
class ToolStatus : public FileOpsStatus {
 public:
  void Failed(FileWork, const FileFailure& failure) override {
    if (failure.step != FileStep::kTimeRestore) failures.push_back(failure);
  }
  void CopyProgress(int64_t) override {}
  bool CancelRequested() override { return false; }
  int64_t FreeMemoryBytes() override { return int64_t{1} << 30; }
  // A copy's steps may grow as they will.
  uint64_t Milliseconds() override { return 0; }

  // The failures of the work itself; a time that could not be given back
  // leaves the work standing and is not one of them.
  std::vector<FileFailure> failures;
};

// What a primitive's code means: "permission denied (DOS error 5)".
std::string CodeMeaning(int code) {
  static const std::map<int, const char*> kDeviceErrors = {
      {2, "drive not ready"}, {10, "write fault"}, {11, "read fault"}, {12, "general failure"}};
  static const std::map<int, const char*> kDosErrors = {
      {platform::kDosFileNotFound, "no such file"},
      {platform::kDosPathNotFound, "no such directory"},
      {platform::kDosTooManyOpenFiles, "too many open files"},
      {platform::kDosAccessDenied, "permission denied"},
      {platform::kDosInvalidHandle, "invalid handle"},
      {platform::kDosNotSameDevice, "not the same device"}};
  if (const auto device = kDeviceErrors.find(code); device != kDeviceErrors.end()) return device->second;
  if (code >= kErrorNoBrandHandle && code <= kErrorNoTimeHandle && code != kErrorBrandLength) {
    return "no handle came back";
  }
  if (code > 256) {
    const auto dos = kDosErrors.find(code - 256);
    const std::string number = "DOS error " + std::to_string(code - 256);
    return dos == kDosErrors.end() ? number : std::string(dos->second) + " (" + number + ")";
  }
  return "error " + std::to_string(code);
}

}  // namespace

std::string FailureWords(const FileFailure& failure) {
  switch (failure.step) {
    case FileStep::kNoRoom: return "no space left on device";
    case FileStep::kCancel: return "cancelled";
    case FileStep::kLengthCheck:
      if (failure.code == kErrorBrandLength) {
        return "the file changed since it was read, or bytes follow its brand block";
      }
      return "cannot read the file's length: " + CodeMeaning(failure.code);
    case FileStep::kPath: return "the path names no file";
    case FileStep::kOpen: return "cannot open the file: " + CodeMeaning(failure.code);
    case FileStep::kRead: return "cannot read the file: " + CodeMeaning(failure.code);
    case FileStep::kWrite: return "cannot write the file: " + CodeMeaning(failure.code);
    case FileStep::kClose: return "cannot close the file: " + CodeMeaning(failure.code);
    case FileStep::kCreate: return "cannot create the copy: " + CodeMeaning(failure.code);
    case FileStep::kCopy: return "cannot copy the bytes: " + CodeMeaning(failure.code);
    case FileStep::kCommit: return "cannot put the copy in place: " + CodeMeaning(failure.code);
    case FileStep::kTimeRestore: return "cannot give the file its time back: " + CodeMeaning(failure.code);
    case FileStep::kNone: break;
  }
  return CodeMeaning(failure.code);
}

namespace {

// The outcome of one named file.
struct FileOutcome {
  std::string file;     // as named
  std::string dosName;  // empty when the file was not found
  int64_t size = 0;
  BrandReading reading;
  const char* result = "failed";  // "shown", "branded", "unbranded", "unchanged", "failed"
  bool isSigned = false;          // a PE image with its certificate table set
  std::string error;

  bool Failed() const { return !error.empty(); }
};

const char* StateWord(char state) {
  switch (state) {
    case 'Y': return "branded";
    case 'P': return "locked";
    default: return "none";
  }
}

// Characters 1-30 of a readable brand's text, trailing blanks cut, as UTF-8.
std::string ShownText(const BrandReading& reading) {
  std::string text = reading.text.substr(0, kBrandTextChars);
  text.erase(text.find_last_not_of(' ') + 1);
  return platform::Cp437TextToUtf8(text);
}

void AppendCodePoint(std::string& out, unsigned value) {
  char escape[8];
  std::snprintf(escape, sizeof escape, "\\u%04x", value);
  out += escape;
}

// True when every byte of the text belongs to a well-formed UTF-8 character.
bool ValidUtf8(const std::string& text) {
  for (size_t at = 0; at < text.size();) {
    const size_t length = platform::Utf8CharLength(text, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

std::string HexBytes(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const unsigned char c : bytes) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return hex;
}

// Whether a byte sequence would act on a terminal rather than show: C0 and
// C1 controls, DEL, bytes that are not UTF-8.
bool NeedsQuoting(const std::string& name) {
  for (size_t at = 0; at < name.size();) {
    const auto c = static_cast<unsigned char>(name[at]);
    if (c < 0x20 || c == 0x7F) return true;
    const size_t length = platform::Utf8CharLength(name, at);
    if (length == 0) return true;
    // U+0080 to U+009F, the C1 controls, are C2 80 to C2 9F.
    if (c == 0xC2 && static_cast<unsigned char>(name[at + 1]) < 0xA0) return true;
    at += length;
  }
  return false;
}

// A name as a terminal may safely show it: unchanged when it holds nothing
// a terminal would act on, otherwise in the shell's $'...' form that `ls`
// uses, which a user can paste back into a command line.
std::string ShownName(const std::string& name) {
  if (!NeedsQuoting(name)) return name;
  std::string out = "$'";
  for (size_t at = 0; at < name.size();) {
    const auto c = static_cast<unsigned char>(name[at]);
    const size_t length = c < 0x80 ? 1 : platform::Utf8CharLength(name, at);
    const bool c1 = c == 0xC2 && length == 2 && static_cast<unsigned char>(name[at + 1]) < 0xA0;
    if (length > 1 && !c1) {
      out += name.substr(at, length);
      at += length;
      continue;
    }
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\'': out += "\\'"; break;
      case '\a': out += "\\a"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\v': out += "\\v"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c >= 0x20 && c < 0x7F) {
          out += static_cast<char>(c);
        } else {
          char octal[8];
          std::snprintf(octal, sizeof octal, "\\%03o", c);
          out += octal;
        }
    }
    if (c1) {
      char octal[8];
      std::snprintf(octal, sizeof octal, "\\%03o", static_cast<unsigned char>(name[at + 1]));
      out += octal;
      at += 2;
    } else {
      at += 1;
    }
  }
  return out + "'";
}

// A JSON string. Bytes that are not UTF-8 (a host name may hold any) become
// U+FFFD, so the output always parses.
std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (size_t at = 0; at < text.size(); ++at) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      AppendCodePoint(out, c);
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (const size_t length = platform::Utf8CharLength(text, at); length > 0) {
      out += text.substr(at, length);
      at += length - 1;
    } else {
      AppendCodePoint(out, 0xFFFD);
    }
  }
  return out + "\"";
}

// The 0-based offset of the first marker byte: the length of the file
// without its block.
int64_t BlockOffset(const BrandReading& reading) {
  return static_cast<int64_t>(reading.position) - 1 - kBrandMarkerLength;
}

void PrintJson(std::ostream& out, const FileOutcome& o) {
  const bool known = !o.dosName.empty();
  const bool readable = known && o.reading.state == 'Y';
  const bool hasBlock = known && o.reading.state != 'N';
  // "file" shows bytes that are not UTF-8 as U+FFFD; "file_hex" then keeps
  // them, so two such names never look the same.
  out << "{\"file\":" << JsonString(o.file)
      << ",\"file_hex\":" << (ValidUtf8(o.file) ? "null" : JsonString(HexBytes(o.file)))
      << ",\"name\":" << (known ? JsonString(o.dosName) : "null")
      << ",\"size\":" << (known ? std::to_string(o.size) : "null")
      << ",\"state\":" << (known ? JsonString(StateWord(o.reading.state)) : "null")
      << ",\"text\":" << (readable ? JsonString(ShownText(o.reading)) : "null")
      << ",\"position\":" << (hasBlock ? std::to_string(o.reading.position) : "null")
      << ",\"offset\":" << (hasBlock ? std::to_string(BlockOffset(o.reading)) : "null")
      << ",\"signed\":" << (known ? (o.isSigned ? "true" : "false") : "null")
      << ",\"result\":" << JsonString(o.result)
      << ",\"error\":" << (o.Failed() ? JsonString(o.error) : "null") << "}\n";
}

void PrintLine(std::ostream& out, const FileOutcome& o) {
  if (o.Failed()) return;
  out << ShownName(o.file) << ": ";
  if (o.reading.state == 'N') {
    out << "no brand";
  } else {
    out << StateWord(o.reading.state) << " at " << BlockOffset(o.reading);
    if (o.reading.state == 'Y') out << ": " << ShownName(ShownText(o.reading));
  }
  if (o.isSigned) out << " (signed)";
  if (std::string(o.result) == "unchanged") out << " (unchanged)";
  out << "\n";
}

// ---------------------------------------------------------------------------
// The commands on one file

struct ToolRun {
  const ToolOptions& options;
  BrandKey key;
  MappedDirectories mapped;
};

BrandTarget TargetOf(const LocatedFile& located, const BrandReading& reading) {
  BrandTarget target;
  target.directory = kDriveRoot;
  target.name = located.entry.name;
  target.size = static_cast<int64_t>(located.entry.size);
  target.brandPos = reading.position;
  target.brandState = reading.state;
  TextsFromDosStamp(located.entry.stamp, target.timeText, target.dateText);
  return target;
}

// Which of read-only, hidden and system keep the file from being changed:
// "the file is read-only and hidden: left alone"; empty when none does.
std::string ProtectionMessage(const LocatedFile& located) {
  static const std::pair<uint8_t, const char*> kStates[] = {
      {platform::kAttrReadOnly, "read-only"},
      {platform::kAttrHidden, "hidden"},
      {platform::kAttrSystem, "system"}};
  std::vector<std::string> held;
  for (const auto& [bit, word] : kStates) {
    if (located.entry.attributes & bit) held.emplace_back(word);
  }
  if (held.empty()) return "";
  std::string list = held[0];
  for (size_t i = 1; i < held.size(); ++i) list += (i + 1 == held.size() ? " and " : ", ") + held[i];
  return "the file is " + list + ": left alone";
}

constexpr const char* kLockedMessage = "the brand is password locked: left alone";
constexpr const char* kSignedMessage =
    "a signed executable: a brand would break its signature (--allow-signed brands it anyway)";

// "the brand could not be written: no space left on device".
void FailWith(FileOutcome& outcome, const ToolStatus& status, const char* what) {
  outcome.error = what;
  for (const FileFailure& failure : status.failures) outcome.error += ": " + FailureWords(failure);
}

void Brand(ToolRun& run, const LocatedFile& located, FileOutcome& outcome) {
  const std::string protection = ProtectionMessage(located);
  if (!protection.empty() && outcome.reading.state != 'P') {
    outcome.error = protection;
  } else if (!HasBrandableEnding(LastComponent(located.hostPath))) {
    outcome.error = "This is NOT an EXE/COM/ZIP file!";
  } else if (outcome.reading.state == 'P') {
    outcome.error = kLockedMessage;
  } else if (outcome.isSigned && !run.options.allowSigned) {
    outcome.error = kSignedMessage;
  } else {
    ToolStatus status;
    FileContext ctx{*located.drive->dos, status};
    BrandTarget target = TargetOf(located, outcome.reading);
    if (TooSmallToBrand(target, run.key.fileOffset)) {
      outcome.error = "too small to carry a brand that could be read back";
      return;
    }
    std::string text = run.options.text;
    const std::string block = MakeBrandBlock(text, run.key);
    if (!BrandListedFile(ctx, target, block).Done()) {
      FailWith(outcome, status, "the brand could not be written");
      return;
    }
    outcome.size = target.size;
    outcome.reading = {'Y', text, static_cast<uint64_t>(target.brandPos)};
    outcome.result = "branded";
  }
}

void Unbrand(ToolRun& /*run*/, const LocatedFile& located, FileOutcome& outcome) {
  if (outcome.reading.state == 'N') {
    outcome.result = "unchanged";
  } else if (outcome.reading.state == 'P') {
    outcome.error = kLockedMessage;
  } else if (const std::string protection = ProtectionMessage(located); !protection.empty()) {
    outcome.error = protection;
  } else {
    ToolStatus status;
    FileContext ctx{*located.drive->dos, status};
    BrandTarget target = TargetOf(located, outcome.reading);
    if (UnbrandListedFile(ctx, target).Done()) {
      outcome.size = target.size;
      outcome.reading = BrandReading{};
      outcome.reading.position = target.brandPos;
      outcome.result = "unbranded";
      return;
    }
    FailWith(outcome, status, "the brand could not be removed");
  }
}

FileOutcome RunOnFile(ToolRun& run, const std::string& file) {
  FileOutcome outcome;
  outcome.file = file;
  LocatedFile located;
  if (!Locate(file, run.mapped, located, outcome.error)) return outcome;
  // A link is named for what it is, not for the file it points to.
  if (run.options.command != ToolCommand::kShow &&
      platform::IsSymbolicLink(located.hostPath)) {
    outcome.error = "a symbolic link: name the file it points to";
    return outcome;
  }
  outcome.dosName = located.entry.name;
  outcome.size = static_cast<int64_t>(located.entry.size);
  outcome.reading = ReadFileBrand(*located.drive->dos, kDriveRoot, located.entry.name, outcome.size,
                                  run.key);
  const std::string dosPath = kDriveRoot + located.entry.name;
  outcome.isSigned = IsSignedExecutable(*located.drive->dos, dosPath);
  switch (run.options.command) {
    case ToolCommand::kShow: outcome.result = "shown"; break;
    case ToolCommand::kBrand: Brand(run, located, outcome); break;
    case ToolCommand::kUnbrand: Unbrand(run, located, outcome); break;
  }
  if (outcome.Failed()) outcome.result = "failed";
  return outcome;
}

// Runs the command on one file and reports it; false when it failed.
bool RunAndReport(ToolRun& run, const std::string& file, std::ostream& out, std::ostream& err) {
  const FileOutcome outcome = RunOnFile(run, file);
  if (outcome.Failed()) err << "qvbrand: " << ShownName(file) << ": " << outcome.error << "\n";
  if (run.options.json) {
    PrintJson(out, outcome);
  } else {
    PrintLine(out, outcome);
  }
  // Each line leaves at once, so a pipeline sees the files as they are done.
  out.flush();
  return !outcome.Failed();
}

std::string JoinPath(const std::string& directory, const std::string& name) {
  if (!directory.empty() && directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

// A recursive run below a named directory: the candidates of each directory
// (regular files whose Linux name ends in .exe, .com or .zip), then its
// subdirectories, each in name order. Symbolic links are never followed, to
// files or to directories, so nothing outside the tree is reached; other
// files are passed over without a word.
bool RunOnTree(ToolRun& run, const std::string& directory, std::ostream& out, std::ostream& err) {
  const std::string absolute = platform::AbsoluteHostPath(directory);
  const std::unique_ptr<DirectoryDrive> listing = MapDirectory(absolute);
  std::vector<std::string> files, subdirectories = listing->subdirectories;
  for (const auto& [hostName, dosName] : listing->dosNameOf) {
    if (HasBrandableEnding(hostName)) files.push_back(hostName);
  }
  std::sort(subdirectories.begin(), subdirectories.end());
  bool allDone = true;
  std::string reason;
  for (const std::string& name : files) {
    const std::string path = JoinPath(directory, name);
    const std::string hostPath = JoinPath(absolute, name);
    if (platform::IsSymbolicLink(hostPath) ||
        platform::ExamineHostPath(hostPath, reason) != platform::HostPathKind::kRegularFile) {
      continue;
    }
    allDone = RunAndReport(run, path, out, err) && allDone;
  }
  run.mapped.Clear();
  for (const std::string& name : subdirectories) {
    if (platform::IsSymbolicLink(JoinPath(absolute, name))) continue;
    allDone = RunOnTree(run, JoinPath(directory, name), out, err) && allDone;
  }
  return allDone;
}

// A named file, or with --recursive a named directory.
bool RunOnArgument(ToolRun& run, const std::string& argument, std::ostream& out, std::ostream& err) {
  if (!run.options.recursive) return RunAndReport(run, argument, out, err);
  std::string reason;
  const std::string path = platform::AbsoluteHostPath(argument);
  if (path.empty() ||
      platform::ExamineHostPath(path, reason) != platform::HostPathKind::kDirectory) {
    return RunAndReport(run, argument, out, err);
  }
  if (platform::IsSymbolicLink(path)) {
    err << "qvbrand: " << ShownName(argument)
        << ": a symbolic link to a directory: name the directory it points to\n";
    return false;
  }
  return RunOnTree(run, argument, out, err);
}

bool LoadSecret(const std::string& file, std::string_view variable, const char* what, std::string& secret,
                std::string& error) {
  std::string utf8, reason;
  if (!file.empty()) {
    if (!platform::ReadFirstLine(file, 4096, utf8, reason)) {
      error = "the " + std::string(what) + " file " + file + " cannot be read: " + reason;
      return false;
    }
  } else if (!platform::GetEnvironment(variable, utf8)) {
    secret.clear();
    return true;
  }
  // The dialogs store typed characters as code page 437 bytes; the secret is
  // compared and summed in that form.
  if (!platform::Utf8TextToCp437(utf8, secret)) {
    error = "the " + std::string(what) + " holds characters that cannot be typed (code page 437 only)";
    return false;
  }
  return true;
}

// A script that reads the output must learn that it lost some: a full disk
// or a closed standard output is a failure, as in any other tool.
int FinishOutput(std::ostream& out, std::ostream& err, int status) {
  out.flush();
  if (out) return status;
  err << "qvbrand: write error: the output was not written in full\n";
  return kToolSomeFailed;
}

}  // namespace

bool ParseToolArguments(const std::vector<std::string>& args, ToolOptions& options,
                        std::string& error) {
  options = ToolOptions{};
  bool commandGiven = false, textGiven = false, filesOnly = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!filesOnly && arg == "--") {
      filesOnly = true;
    } else if (!filesOnly && arg.size() > 1 && arg[0] == '-') {
      if (!ParseOption(args, i, options, textGiven, error)) return false;
    } else if (!commandGiven) {
      if (!ParseCommand(arg, options.command)) {
        error = "unknown command \"" + arg + "\" (show, brand or unbrand)";
        return false;
      }
      commandGiven = true;
    } else {
      options.files.push_back(arg);
    }
  }
  if (options.help || options.version) return true;
  if (!commandGiven) {
    error = "no command given (show, brand or unbrand)";
    return false;
  }
  if (textGiven != (options.command == ToolCommand::kBrand)) {
    error = textGiven ? "--text belongs to brand only" : "brand needs --text TEXT";
    return false;
  }
  if (options.files.empty()) {
    error = "no file named";
    return false;
  }
  return true;
}

bool LoadBrandKey(const ToolOptions& options, BrandKey& key, std::string& error) {
  key = BrandKey{};
  key.base = options.base;
  key.fileOffset = options.fileOffset;
  if (!LoadSecret(options.passwordFile, kPasswordVariable, "password", key.password, error) ||
      !LoadSecret(options.masterPasswordFile, kMasterPasswordVariable,
                  "master password", key.masterPassword, error)) {
    return false;
  }
  // The password dialog drops trailing blanks; so does the tool, or a
  // password file written with one would lock brands the listing cannot open.
  key.password.erase(key.password.find_last_not_of(' ') + 1);
  if (key.password.size() > static_cast<size_t>(kMaxPasswordLength)) {
    error = "the password is longer than 30 characters";
    return false;
  }
  return true;
}

std::string ToolUsageText() {
  return "Usage: qvbrand show [--json] [-r] FILE...\n"
         "       qvbrand brand --text TEXT [--json] [-r] [--allow-signed] FILE...\n"
         "       qvbrand unbrand [--json] [-r] FILE...\n"
         "\n"
         "Shows, writes or removes the owner brand of .EXE, .COM and .ZIP files.\n"
         "\n"
         "  --text TEXT                 the owner text, 1 to 30 characters (brand)\n"
         "  --base N                    scramble base, 1 to 126 (default 42)\n"
         "  --offset N                  file offset, 0 to 999 (default 0)\n"
         "  --password-file FILE        the password: the file's first line\n"
         "  --master-password-file FILE the master password: the file's first line\n"
         "  --json                      one JSON object per file and line\n"
         "  -r, --recursive             walk named directories: every .exe, .com and .zip\n"
         "                              file below them (symbolic links not followed)\n"
         "  --allow-signed              brand signed executables too (breaks the signature)\n"
         "  --help, --version\n"
         "\n"
         "Without the files, the password comes from QUIRVAL_PASSWORD and the master\n"
         "password from QUIRVAL_MASTER_PASSWORD; never from the command line.\n"
         "Exit status: 0 all done, 1 some files failed, 2 usage error.\n";
}

int RunBrandTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  ToolOptions options;
  std::string error;
  if (!ParseToolArguments(args, options, error)) {
    err << "qvbrand: " << error << "\nTry 'qvbrand --help'.\n";
    return kToolUsageError;
  }
  if (options.help) {
    out << ToolUsageText();
    return FinishOutput(out, err, kToolAllDone);
  }
  if (options.version) {
    out << "qvbrand (" << kProgramTitle << ")\n";
    return FinishOutput(out, err, kToolAllDone);
  }
  ToolRun run{options, {}, {}};
  if (!LoadBrandKey(options, run.key, error)) {
    err << "qvbrand: " << error << "\n";
    return kToolUsageError;
  }
  int status = kToolAllDone;
  for (const std::string& file : options.files) {
    if (!RunOnArgument(run, file, out, err)) status = kToolSomeFailed;
  }
  return FinishOutput(out, err, status);
}

}  // namespace quirval
