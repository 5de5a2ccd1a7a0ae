#include "qvbrand/brand_tool.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>

#include "brand/brand_file.h"
#include "brand/pe_signature.h"
#include "core/version.h"
#include "dos/host_dos_files.h"
#include "dos/host_paths.h"
#include "dos/host_tree_walk.h"
#include "dos/secrets.h"
#include "fileops/file_primitives.h"
#include "machine/cp437.h"

namespace quirval::qvbrand {

using brand::BrandKey;
using brand::BrandOpenFile;
using brand::BrandReading;
using brand::BrandResult;
using brand::BrandTarget;
using brand::BrandWindowLength;
using brand::BrandWritePosition;
using brand::ClassifyBrandData;
using brand::HasBrandableEnding;
using brand::HasCertificateTable;
using brand::LocateBrandData;
using brand::MakeBrandBlock;
using brand::OpenBrandFile;
using brand::TooSmallToBrand;
using brand::UnbrandOpenFile;
using brand::kBrandBlockLength;
using brand::kBrandDataLength;
using brand::kBrandMarker;
using brand::kBrandMarkerLength;
using brand::kBrandTextChars;
using brand::kMasterPasswordVariable;
using core::kProgramTitle;
using fileops::FileContext;
using fileops::FileFailure;
using fileops::FileOpsStatus;
using fileops::FileStep;
using fileops::FileWork;
using fileops::kErrorBrandLength;
using fileops::kErrorNoBrandHandle;
using fileops::kErrorNoTimeHandle;

namespace {

// ---------------------------------------------------------------------------
// Names as printed

// Whether a byte sequence would act on a terminal rather than show: C0 and
// C1 controls, DEL, bytes that are not UTF-8.
bool NeedsQuoting(const std::string& name) {
  for (size_t at = 0; at < name.size();) {
    const auto c = static_cast<unsigned char>(name[at]);
    if (c < 0x20 || c == 0x7F) return true;
    const size_t length = machine::Utf8CharLength(name, at);
    if (length == 0) return true;
    // U+0080 to U+009F, the C1 controls, are C2 80 to C2 9F.
    if (c == 0xC2 && static_cast<unsigned char>(name[at + 1]) < 0xA0) return true;
    at += length;
  }
  return false;
}

// A name as qvbrand prints it, on standard output and standard error alike
// (a usage error, a prompt on the terminal): unchanged when it holds nothing
// a terminal would act on, otherwise in the shell's $'...' form that ls
// uses, which a user can paste back into a command line.
std::string ShownName(const std::string& name) {
  if (!NeedsQuoting(name)) return name;
  std::string out = "$'";
  for (size_t at = 0; at < name.size();) {
    const auto c = static_cast<unsigned char>(name[at]);
    const size_t length = c < 0x80 ? 1 : machine::Utf8CharLength(name, at);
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

// A value a usage error repeats: in double quotes, or in the $'...' form
// when it holds what a terminal would act on.
std::string QuotedValue(const std::string& value) {
  return NeedsQuoting(value) ? ShownName(value) : "\"" + value + "\"";
}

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
  if (!machine::Utf8TextToCp437(utf8, bytes)) {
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
    error = "--base takes a number from 1 to 126, not " + QuotedValue(value);
    return false;
  }
  if (!TakeValue(args, i, "--offset", value, matched, error)) return false;
  if (matched) {
    if (ParseNumber(value, 0, 999, options.fileOffset)) return true;
    error = "--offset takes a number from 0 to 999, not " + QuotedValue(value);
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
  error = "unknown option " + ShownName(arg);
  // "-x.exe" may be a file: the way to name it.
  if (arg.compare(0, 2, "--") != 0) error += " (a file whose name starts with \"-\": put -- before it)";
  return false;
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
      {dos::kDosFileNotFound, "no such file"},
      {dos::kDosPathNotFound, "no such directory"},
      {dos::kDosTooManyOpenFiles, "too many open files"},
      {dos::kDosAccessDenied, "permission denied"},
      {dos::kDosInvalidHandle, "invalid handle"},
      {dos::kDosNotSameDevice, "not the same device"}};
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

constexpr const char* kDriveRoot = "C:\\";
constexpr const char* kIsADirectory = "Is a directory (use -r to act on the files below it)";
constexpr const char* kNotACandidate = "This is NOT an EXE/COM/ZIP file!";
constexpr const char* kLockedMessage = "the brand is password locked: left alone";
constexpr const char* kSignedMessage =
    "a signed executable: a brand would break its signature (--allow-signed brands it anyway)";
// Longer files have their first bytes and their last bytes read apart.
constexpr int64_t kWholeFileRead = 64 * 1024;
constexpr uint32_t kHeadBytes = 4096;

// The outcome of one file.
struct FileOutcome {
  std::string file;     // as named, or as the walk reached it
  std::string warning;  // the work stands, but not all of the file's details came back
  std::string dosName;  // the DOS name it was opened under
  bool examined = false;  // opened and read: size, state, signed are known
  int64_t size = 0;
  BrandReading reading;
  const char* result = "failed";  // "shown", "branded", "unbranded", "unchanged", "failed"
  bool isSigned = false;          // a PE image with its certificate table set
  std::string error;

  bool Failed() const { return !error.empty(); }
};

// The work stands, but the file's time or its setuid and setgid bits could
// not be given back (setgid of a group the owner is not in): said on
// standard error, as a warning.
void NoteDetailsNotGivenBack(const BrandResult& result, FileOutcome& outcome) {
  if (!result.timeRestore.Failed()) return;
  outcome.warning = "its time or its setuid and setgid bits could not be given back: " +
                    CodeMeaning(result.timeRestore.code);
}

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
  return machine::Cp437TextToUtf8(text);
}

void AppendCodePoint(std::string& out, unsigned value) {
  char escape[8];
  std::snprintf(escape, sizeof escape, "\\u%04x", value);
  out += escape;
}

// True when every byte of the text belongs to a well-formed UTF-8 character.
bool ValidUtf8(const std::string& text) {
  for (size_t at = 0; at < text.size();) {
    const size_t length = machine::Utf8CharLength(text, at);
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
    } else if (const size_t length = machine::Utf8CharLength(text, at); length > 0) {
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
  const bool known = o.examined;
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
  const std::string result = o.result;
  out << ShownName(o.file) << ": ";
  if (result == "unbranded") {
    out << "unbranded";
  } else if (result == "unchanged") {
    out << "no brand to remove (unchanged)";
  } else if (o.reading.state == 'N') {
    out << "no brand";
  } else {
    out << StateWord(o.reading.state) << " at " << BlockOffset(o.reading);
    if (o.reading.state == 'Y') out << ": " << ShownName(ShownText(o.reading));
  }
  if (o.isSigned) out << " (signed)";
  out << "\n";
}

// ---------------------------------------------------------------------------
// Secrets

// A UTF-8 secret as the bytes the dialogs store for typed characters (code
// page 437), converted character by character so no copy of the whole is
// left behind.
bool SecretToCp437(const dos::SecretString& utf8, dos::SecretString& secret) {
  secret.Clear();
  const std::string_view text = utf8.View();
  bool ok = true;
  std::string one;
  for (size_t at = 0; at < text.size() && ok;) {
    const size_t length = machine::Utf8CharLength(text, at);
    ok = length > 0 && machine::Utf8TextToCp437(text.substr(at, length), one) && one.size() == 1;
    if (ok) secret.Append(one[0]);
    at += std::max<size_t>(length, 1);
  }
  dos::WipeBytes(one.data(), one.capacity());
  if (!ok) secret.Clear();
  return ok;
}

// The password dialog drops trailing blanks; so does the tool, or a
// password file written with one would lock brands the listing cannot open.
bool TrimPassword(dos::SecretString& password, std::string& error) {
  const size_t kept = password.View().find_last_not_of(' ');
  password.Truncate(kept == std::string_view::npos ? 0 : kept + 1);
  if (password.size() <= static_cast<size_t>(kMaxPasswordLength)) return true;
  password.Clear();
  error = "the password is longer than 30 characters";
  return false;
}

bool LoadSecret(const std::string& file, std::string_view variable, const char* what,
                dos::SecretString& secret, bool& given, std::string& error) {
  dos::SecretString utf8;
  std::string reason;
  given = false;
  secret.Clear();
  if (!file.empty()) {
    given = true;
    dos::KeepSecretsOutOfCoreDumps();
    if (!dos::ReadSecretFile(file, 4096, utf8, reason)) {
      error = "the " + std::string(what) + " file " + ShownName(file) + " cannot be read: " + reason;
      return false;
    }
  } else {
    if (std::getenv(std::string(variable).c_str()) == nullptr) return true;
    given = true;
    dos::KeepSecretsOutOfCoreDumps();
    dos::ReadSecretEnvironment(variable, utf8);
  }
  if (!SecretToCp437(utf8, secret)) {
    error = "the " + std::string(what) + " holds characters that cannot be typed (code page 437 only)";
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Directories and the files in them

// The file services over one directory, open as a descriptor and mapped as
// drive C: (every path on it resolved beneath that descriptor); the path
// only names it.
class DirectoryDrive {
 public:
  DirectoryDrive(int fd, bool ownsFd, const std::string& path) : fd_(fd), ownsFd_(ownsFd) {
    dos::DosConfig config;
    dos::DriveMapping drive;
    drive.letter = 'C';
    drive.hostRoot = path;
    drive.rootFd = fd;
    config.drives.push_back(drive);
    dos_ = std::make_unique<dos::HostDosFiles>(config);
  }
  ~DirectoryDrive() {
    dos_.reset();
    if (ownsFd_) close(fd_);
  }
  DirectoryDrive(const DirectoryDrive&) = delete;
  DirectoryDrive& operator=(const DirectoryDrive&) = delete;

  dos::HostDosFiles& Dos() { return *dos_; }
  int Fd() const { return fd_; }

 private:
  int fd_;
  bool ownsFd_;
  std::unique_ptr<dos::HostDosFiles> dos_;
};

// The directory of the files named on the command line, kept open while
// the next named file is in the same one (dist/*.exe opens dist once).
class NamedDirectories {
 public:
  DirectoryDrive* For(const std::string& directory, std::string& error) {
    if (drive_ != nullptr && directory == directory_) return drive_.get();
    drive_.reset();
    const int fd = dos::OpenNamedDirectory(directory);
    if (fd < 0) {
      error = std::strerror(errno);
      return nullptr;
    }
    directory_ = directory;
    drive_ = std::make_unique<DirectoryDrive>(fd, true, directory);
    return drive_.get();
  }
  void Clear() { drive_.reset(); }

 private:
  std::string directory_;
  std::unique_ptr<DirectoryDrive> drive_;
};

// A file open through the DOS services, closed when it goes.
class OpenedFile {
 public:
  explicit OpenedFile(dos::DosFiles& dos) : dos_(dos) {}
  ~OpenedFile() {
    if (handle != 0) dos_.Close(handle);
  }
  OpenedFile(const OpenedFile&) = delete;
  OpenedFile& operator=(const OpenedFile&) = delete;

  // Closes the file now: what the close answers (a write the file system
  // reports late) belongs to the work.
  dos::DosStatus Close() {
    const dos::DosStatus status = handle != 0 ? dos_.Close(handle) : dos::DosStatus::Success();
    handle = 0;
    return status;
  }

  dos::DosHandle handle = 0;

 private:
  dos::DosFiles& dos_;
};

// ---------------------------------------------------------------------------
// The commands on one file

struct ToolRun {
  const ToolOptions& options;
  BrandKey key;
  bool passwordGiven = false;  // by --password-file or QUIRVAL_PASSWORD
  // The password typed on the terminal for a locked brand (asked once).
  bool terminalAsked = false;
  std::optional<BrandKey> typedKey;
  NamedDirectories named;
};

// What a file was found to be through its one open.
struct Examined {
  OpenBrandFile file;          // handle, length, time, last bytes (all of a small file)
  std::string head;            // the first bytes of a larger file (the PE header)
  dos::DosDirEntry entry;  // attributes (brand and unbrand)
  bool writable = false;       // opened for reading and writing
  dos::DosStatus writeRefusal;  // why not
  std::string brandData;       // the brand data found (empty: none)
  int64_t brandPosition = 0;
};

// The words for a file that did not open: what it is, for a directory, a
// pipe or a missing file (looked at for the words only), else what the
// DOS services answered (a symbolic link refused is "permission denied").
std::string OpenFailureWords(DirectoryDrive& drive, const std::string& hostName, const dos::DosStatus& status) {
  bool isLink = false;
  std::string reason;
  switch (dos::ExamineEntryAt(drive.Fd(), hostName, isLink, reason)) {
    case dos::HostPathKind::kMissing:
    case dos::HostPathKind::kUnreachable: return reason;
    case dos::HostPathKind::kDirectory: return kIsADirectory;
    case dos::HostPathKind::kOther: return "not a regular file";
    case dos::HostPathKind::kRegularFile: break;
  }
  return FailureWords({FileStep::kOpen, status.PrimitiveCode(), false});
}

// Reads what the brand and the signature need through the handle: a file
// up to 64 KB whole, a longer one its first 4 KB and its last bytes.
bool ReadEnds(dos::DosFiles& dos, int fileOffset, Examined& examined, std::string& error) {
  OpenBrandFile& file = examined.file;
  const int64_t tailLength = std::min<int64_t>(BrandWindowLength(fileOffset) + 1, file.length);
  auto readAt = [&](uint64_t at, size_t count, std::string& bytes) {
    bytes.assign(count, '\0');
    uint32_t got = 0;
    const dos::DosStatus status =
        count == 0 ? dos::DosStatus::Success()
                   : dos.ReadAt(file.handle, at, bytes.data(), static_cast<uint32_t>(count), got);
    if (!status.Ok()) {
      error = FailureWords({FileStep::kRead, status.PrimitiveCode(), false});
      return false;
    }
    if (got != count) {
      error = "the file changed while it was read";
      return false;
    }
    return true;
  };
  if (file.length <= kWholeFileRead) return readAt(0, static_cast<size_t>(file.length), file.tail);
  return readAt(0, kHeadBytes, examined.head) &&
         readAt(static_cast<uint64_t>(file.length - tailLength), static_cast<size_t>(tailLength), file.tail);
}

// Opens the file (for writing too when the command changes it, else for
// reading; a file that may not be written is opened for reading, to say
// what it holds) and reads what the command needs from the open file.
bool Examine(ToolRun& run, DirectoryDrive& drive, const std::string& hostName, OpenedFile& opened,
             FileOutcome& outcome, Examined& examined) {
  dos::HostDosFiles& dos = drive.Dos();
  const bool changes = run.options.command != ToolCommand::kShow;
  dos::DosStatus status = dos.OpenByHostName(
      kDriveRoot, hostName, changes ? dos::kOpenReadWrite : dos::kOpenRead, opened.handle, outcome.dosName);
  examined.writable = changes && status.Ok();
  if (changes && status.error == dos::kDosAccessDenied) {
    examined.writeRefusal = status;
    status = dos.OpenByHostName(kDriveRoot, hostName, dos::kOpenRead, opened.handle, outcome.dosName);
  }
  if (!status.Ok()) {
    outcome.error = OpenFailureWords(drive, hostName, status);
    return false;
  }
  examined.file.handle = opened.handle;
  uint64_t length = 0;
  if (changes) {
    status = dos.DescribeOpenFile(opened.handle, examined.entry, examined.file.time);
    length = examined.entry.size;
  } else {
    status = dos.GetLengthAndTime(opened.handle, length, examined.file.time);
  }
  if (!status.Ok()) {
    outcome.error = FailureWords({FileStep::kRead, status.PrimitiveCode(), false});
    return false;
  }
  examined.file.length = static_cast<int64_t>(length);
  if (!ReadEnds(dos, run.key.fileOffset, examined, outcome.error)) return false;
  LocateBrandData(examined.file.tail, examined.file.length, run.key.fileOffset, kBrandMarker, kBrandDataLength,
                  examined.brandData, examined.brandPosition);
  outcome.size = examined.file.length;
  outcome.reading = ClassifyBrandData(examined.brandData, examined.brandPosition, outcome.size, run.key);
  outcome.isSigned = HasCertificateTable([&](uint64_t offset, void* buffer, uint32_t count) -> uint32_t {
    const std::string& head = examined.head.empty() ? examined.file.tail : examined.head;
    if (examined.file.length <= kWholeFileRead || offset + count <= head.size()) {
      if (offset >= head.size()) return 0;
      count = static_cast<uint32_t>(std::min<uint64_t>(count, head.size() - offset));
      std::memcpy(buffer, head.data() + offset, count);
      return count;
    }
    uint32_t got = 0;
    return dos.ReadAt(opened.handle, offset, buffer, count, got).Ok() ? got : 0;
  });
  outcome.examined = true;
  return true;
}

BrandTarget TargetOf(const FileOutcome& outcome) {
  BrandTarget target;
  target.directory = kDriveRoot;
  target.name = outcome.dosName;
  target.size = outcome.size;
  target.brandPos = static_cast<int64_t>(outcome.reading.position);
  target.brandState = outcome.reading.state;
  return target;
}

// Which of read-only, hidden and system keep the file from being changed:
// "the file is read-only and hidden: left alone"; empty when none does.
std::string ProtectionMessage(const Examined& examined) {
  static const std::pair<uint8_t, const char*> kStates[] = {
      {dos::kAttrReadOnly, "read-only"},
      {dos::kAttrHidden, "hidden"},
      {dos::kAttrSystem, "system"}};
  std::vector<std::string> held;
  for (const auto& [bit, word] : kStates) {
    if (examined.entry.attributes & bit) held.emplace_back(word);
  }
  if (held.empty()) return "";
  std::string list = held[0];
  for (size_t i = 1; i < held.size(); ++i) list += (i + 1 == held.size() ? " and " : ", ") + held[i];
  return "the file is " + list + ": left alone";
}

// "the brand could not be written: no space left on device". A write the
// file-size limit stopped (EFBIG) says so: the file would have reached end.
void FailWith(FileOutcome& outcome, const ToolStatus& status, const char* what, int64_t end) {
  outcome.error = what;
  for (const FileFailure& failure : status.failures) {
    const bool tooLarge = failure.step == FileStep::kNoRoom && dos::FileSizeLimitBelow(static_cast<uint64_t>(end));
    outcome.error += ": " + (tooLarge ? std::string(std::strerror(EFBIG)) : FailureWords(failure));
  }
}

// A locked brand the command must change, with no password given: the
// password is asked for on the terminal (once a run) and the brand read
// again with it. The key that opened it, or none.
const BrandKey* UnlockFromTerminal(ToolRun& run, const FileOutcome& outcome, const Examined& examined) {
  if (run.passwordGiven) return nullptr;
  if (!run.terminalAsked) {
    run.terminalAsked = true;
    dos::KeepSecretsOutOfCoreDumps();
    dos::SecretString typed, password;
    std::string reason;
    const std::string prompt = "qvbrand: the brand of " + ShownName(outcome.file) + " is locked; password: ";
    if (dos::ReadSecretFromTerminal(prompt, 4 * kMaxPasswordLength, typed, reason) !=
            dos::TerminalSecret::kRead ||
        !SecretToCp437(typed, password) || !TrimPassword(password, reason)) {
      return nullptr;
    }
    run.typedKey = run.key;
    run.typedKey->password = std::move(password);
  }
  if (!run.typedKey) return nullptr;
  const BrandReading reading =
      ClassifyBrandData(examined.brandData, examined.brandPosition, examined.file.length, *run.typedKey);
  return reading.state == 'Y' ? &*run.typedKey : nullptr;
}

void Brand(ToolRun& run, DirectoryDrive& drive, Examined& examined, FileOutcome& outcome) {
  const std::string protection = ProtectionMessage(examined);
  const BrandKey* key = &run.key;
  if (!protection.empty() && outcome.reading.state != 'P') {
    outcome.error = protection;
    return;
  }
  if (outcome.reading.state == 'P') {
    // A locked brand keeps its lock: the new one is made with the password that opened it.
    key = protection.empty() ? UnlockFromTerminal(run, outcome, examined) : nullptr;
    if (key == nullptr) {
      outcome.error = kLockedMessage;
      return;
    }
    outcome.reading = ClassifyBrandData(examined.brandData, examined.brandPosition, outcome.size, *key);
  }
  if (outcome.isSigned && !run.options.allowSigned) {
    outcome.error = kSignedMessage;
    return;
  }
  BrandTarget target = TargetOf(outcome);
  if (TooSmallToBrand(target, key->fileOffset)) {
    outcome.error = "too small to carry a brand that could be read back";
    return;
  }
  if (!examined.writable) {
    outcome.error = "the brand could not be written: " +
                    FailureWords({FileStep::kOpen, examined.writeRefusal.PrimitiveCode(), false});
    return;
  }
  ToolStatus status;
  FileContext ctx{drive.Dos(), status};
  std::string text = run.options.text;
  const std::string block = MakeBrandBlock(text, *key);
  const int64_t end = BrandWritePosition(target) - 1 + kBrandBlockLength;
  const BrandResult written = BrandOpenFile(ctx, examined.file, target, block);
  if (!written.Done()) {
    FailWith(outcome, status, "the brand could not be written", end);
    return;
  }
  NoteDetailsNotGivenBack(written, outcome);
  outcome.size = target.size;
  outcome.reading = {'Y', text, static_cast<uint64_t>(target.brandPos)};
  outcome.result = "branded";
}

void Unbrand(ToolRun& run, DirectoryDrive& drive, Examined& examined, FileOutcome& outcome) {
  if (outcome.reading.state == 'N') {
    outcome.result = "unchanged";
    return;
  }
  const std::string protection = ProtectionMessage(examined);
  if (outcome.reading.state == 'P' && (!protection.empty() || UnlockFromTerminal(run, outcome, examined) == nullptr)) {
    outcome.error = kLockedMessage;
    return;
  }
  if (!protection.empty()) {
    outcome.error = protection;
    return;
  }
  if (!examined.writable) {
    outcome.error = "the brand could not be removed: " +
                    FailureWords({FileStep::kOpen, examined.writeRefusal.PrimitiveCode(), false});
    return;
  }
  ToolStatus status;
  FileContext ctx{drive.Dos(), status};
  BrandTarget target = TargetOf(outcome);
  const BrandResult removed = UnbrandOpenFile(ctx, examined.file, target);
  if (removed.Done()) {
    NoteDetailsNotGivenBack(removed, outcome);
    outcome.size = target.size;
    outcome.reading = BrandReading{};
    outcome.reading.position = static_cast<uint64_t>(target.brandPos);
    outcome.result = "unbranded";
    return;
  }
  FailWith(outcome, status, "the brand could not be removed", examined.file.length - kBrandBlockLength);
}

// The command on one file of a directory, named by its host name there.
FileOutcome ActOnFile(ToolRun& run, DirectoryDrive& drive, const std::string& hostName, const std::string& file) {
  FileOutcome outcome;
  outcome.file = file;
  if (!HasBrandableEnding(hostName)) {
    // Looked at for the words only: a directory or a missing file says so.
    bool isLink = false;
    std::string reason;
    switch (dos::ExamineEntryAt(drive.Fd(), hostName, isLink, reason)) {
      case dos::HostPathKind::kMissing:
      case dos::HostPathKind::kUnreachable: outcome.error = reason; break;
      case dos::HostPathKind::kDirectory: outcome.error = kIsADirectory; break;
      default: outcome.error = kNotACandidate; break;
    }
    return outcome;
  }
  OpenedFile opened(drive.Dos());
  Examined examined;
  if (Examine(run, drive, hostName, opened, outcome, examined)) {
    switch (run.options.command) {
      case ToolCommand::kShow: outcome.result = "shown"; break;
      case ToolCommand::kBrand: Brand(run, drive, examined, outcome); break;
      case ToolCommand::kUnbrand: Unbrand(run, drive, examined, outcome); break;
    }
  }
  const dos::DosStatus closed = opened.Close();
  if (!closed.Ok() && !outcome.Failed() && run.options.command != ToolCommand::kShow) {
    outcome.error = FailureWords({FileStep::kClose, closed.PrimitiveCode(), false});
  }
  if (outcome.Failed()) outcome.result = "failed";
  return outcome;
}

// Reports one outcome; false when it is a failure.
bool Report(const ToolRun& run, const FileOutcome& outcome, std::ostream& out, std::ostream& err) {
  if (outcome.Failed()) err << "qvbrand: " << ShownName(outcome.file) << ": " << outcome.error << "\n";
  if (!outcome.warning.empty()) err << "qvbrand: " << ShownName(outcome.file) << ": " << outcome.warning << "\n";
  if (run.options.json) {
    PrintJson(out, outcome);
  } else {
    PrintLine(out, outcome);
  }
  // Each line leaves at once, so a pipeline sees the files as they are done.
  out.flush();
  return !outcome.Failed();
}

// A path that names a directory by its form ("dir/", ".", ".."), or none.
bool NamesDirectoryByForm(const std::string& name) { return name.empty() || name == "." || name == ".."; }

// A file named on the command line: opened beneath its directory, which is
// opened as the path gives it.
bool RunOnNamedFile(ToolRun& run, const std::string& argument, std::ostream& out, std::ostream& err) {
  std::string directory, name;
  dos::SplitHostPath(argument, directory, name);
  FileOutcome outcome;
  outcome.file = argument;
  if (argument.empty()) {
    outcome.error = std::strerror(ENOENT);
  } else if (NamesDirectoryByForm(name)) {
    std::string reason;
    switch (dos::ExamineHostPath(argument, reason)) {
      case dos::HostPathKind::kDirectory: outcome.error = kIsADirectory; break;
      case dos::HostPathKind::kMissing:
      case dos::HostPathKind::kUnreachable: outcome.error = reason; break;
      default: outcome.error = std::strerror(ENOTDIR); break;
    }
  } else if (DirectoryDrive* drive = run.named.For(directory, outcome.error)) {
    outcome = ActOnFile(run, *drive, name, argument);
  }
  return Report(run, outcome, out, err);
}

// A walk below a named directory: the candidates of each directory (regular
// files whose Linux name ends in .exe, .com or .zip) through file services
// over that directory's own descriptor; other files and every symbolic link
// passed over without a word; a directory that cannot be walked named.
class ToolWalk : public dos::TreeWalkVisitor {
 public:
  ToolWalk(ToolRun& run, std::ostream& out, std::ostream& err) : run_(run), out_(out), err_(err) {}

  void Files(int dirFd, const std::string& path, const std::vector<std::string>& names) override {
    std::unique_ptr<DirectoryDrive> drive;
    for (const std::string& name : names) {
      if (!HasBrandableEnding(name)) continue;
      if (drive == nullptr) drive = std::make_unique<DirectoryDrive>(dirFd, false, path);
      const std::string file = path + (path.back() == '/' ? "" : "/") + name;
      allDone = Report(run_, ActOnFile(run_, *drive, name, file), out_, err_) && allDone;
    }
  }

  void Unreachable(const std::string& path, const std::string& reason) override {
    FileOutcome outcome;
    outcome.file = path;
    outcome.error = "cannot walk the directory: " + reason;
    allDone = Report(run_, outcome, out_, err_) && allDone;
  }

  bool allDone = true;

 private:
  ToolRun& run_;
  std::ostream& out_;
  std::ostream& err_;
};

// A named file, or with --recursive a named directory.
bool RunOnArgument(ToolRun& run, const std::string& argument, std::ostream& out, std::ostream& err) {
  if (!run.options.recursive || argument.empty()) return RunOnNamedFile(run, argument, out, err);
  const int root = dos::OpenWalkRoot(argument);
  if (root < 0) {
    const int error = errno;
    std::string reason;
    // A symbolic link (O_NOFOLLOW: ELOOP, or ENOTDIR as O_DIRECTORY sees
    // it): to a directory it is refused, to a file it is a named file like
    // any other.
    if ((error == ELOOP || error == ENOTDIR) && dos::IsSymbolicLink(argument) &&
        dos::ExamineHostPath(argument, reason) == dos::HostPathKind::kDirectory) {
      FileOutcome outcome;
      outcome.file = argument;
      outcome.error = "a symbolic link to a directory: name the directory it points to";
      return Report(run, outcome, out, err);
    }
    if (error == ENOTDIR || error == ELOOP || error == ENOENT ||
        dos::ExamineHostPath(argument, reason) != dos::HostPathKind::kDirectory) {
      return RunOnNamedFile(run, argument, out, err);
    }
    FileOutcome outcome;
    outcome.file = argument;
    outcome.error = "cannot walk the directory: " + std::string(std::strerror(error));
    return Report(run, outcome, out, err);
  }
  run.named.Clear();
  ToolWalk walk(run, out, err);
  dos::WalkHostTree(root, argument, walk);
  close(root);
  return walk.allDone;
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
        error = "unknown command " + QuotedValue(arg) + " (show, brand or unbrand)";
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

bool LoadBrandKey(const ToolOptions& options, BrandKey& key, bool& passwordGiven, std::string& error) {
  key = BrandKey{};
  key.base = options.base;
  key.fileOffset = options.fileOffset;
  bool masterGiven = false;
  return LoadSecret(options.passwordFile, kPasswordVariable, "password", key.password, passwordGiven, error) &&
         LoadSecret(options.masterPasswordFile, kMasterPasswordVariable, "master password", key.masterPassword,
                    masterGiven, error) &&
         TrimPassword(key.password, error);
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
         "                              file below them (symbolic links never followed)\n"
         "  --allow-signed              brand signed executables too (breaks the signature)\n"
         "  --help, --version\n"
         "\n"
         "A symbolic link named on the command line is followed only when you own it\n"
         "or its owner owns the file it points to.\n"
         "Without --password-file the password comes from QUIRVAL_PASSWORD, never from\n"
         "the command line; with neither, the password of a locked brand that brand or\n"
         "unbrand must change is asked for on the terminal. The lock is a check of the\n"
         "password's character sum that keeps casual editors out, not encryption.\n"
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
  ToolRun run{options, {}, false, false, std::nullopt, {}};
  if (!LoadBrandKey(options, run.key, run.passwordGiven, error)) {
    err << "qvbrand: " << error << "\n";
    return kToolUsageError;
  }
  int status = kToolAllDone;
  for (const std::string& file : options.files) {
    if (!RunOnArgument(run, file, out, err)) status = kToolSomeFailed;
  }
  return FinishOutput(out, err, status);
}

}  // namespace quirval::qvbrand
