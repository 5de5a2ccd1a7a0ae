// Putting a brand block into a file and taking it out again, one file at a
// time, on the file primitives. The commands that walk the selection (the
// browser's B and U, the batch tool) are built on these.
//
// Either the operation completes, or the file is left as it was: content,
// host name, date and time, permission bits.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fileops/file_primitives.h"

namespace quirval {

// A listed file as the brand operations see it.
struct BrandTarget {
  std::string directory;  // "C:\WORK\", with its trailing backslash
  std::string name;       // "PROG.EXE"
  int64_t size = 0;
  int64_t brandPos = 1;   // 1-based position of the first brand data byte
  char brandState = 'N';  // 'Y', 'P', 'N' or 'D'
  std::string timeText = "00:00:00";  // as listed
  std::string dateText = "00/00/00";

  std::string FullPath() const { return directory + name; }
};

// Writes the 40-byte block at 0-based offset q - 1 and checks that the file
// now ends with it. A file whose length says the block would not end it (it
// changed since it was listed, or bytes follow its old block) is refused
// with 501 before anything is written. On failure the file gets its old bytes, length and date
// and time back, the error is shown ("Disk FULL!" for 10, otherwise "OCLOG
// 023 Error: n occured in BRANDING files!"), path is emptied and the error
// returned. A file now shorter than q - 1 bytes has changed since it was
// listed: it gets error 501 and no write.
int WriteBrandBlock(FileContext& ctx, std::string_view block, std::string& path, int64_t q,
                    uint8_t errorAttr);

// Where the block of a file goes (1-based): after its end, or over its old
// block.
int64_t BrandWritePosition(const BrandTarget& target);

// Brands one file with the block (state N or Y). On success the file keeps
// its listed date and time and target gets its new size, brandPos and state
// 'Y'; the result is true.
bool BrandFile(FileContext& ctx, BrandTarget& target, std::string_view block, uint8_t alertAttr);

// The colours the unbrand messages are shown in.
struct UnbrandColours {
  uint8_t title = 0;  // "Copying ..." and "Renaming ..."
  uint8_t panel = 0;  // "Deleting ..."
  uint8_t alert = 0;  // errors
};

enum class UnbrandOutcome {
  kDone,          // target now describes the unbranded file
  kCopyFailed,    // reported by the copy; the file is as it was
  kDeleteFailed,  // the branded file could not be removed; it is as it was
  kRenameFailed,  // the copy could not take the file's name: it stays as backupName
};

struct UnbrandResult {
  UnbrandOutcome outcome = UnbrandOutcome::kDone;
  int code = 0;            // the DOS error of a failed delete or rename
  std::string backupName;  // "PROG.BAK", or another free name when that exists
};

// The step names under which the browser reports a failed delete or rename.
inline constexpr const char* kUnbrandDeleteStep = "Deleting temp file!";
inline constexpr const char* kUnbrandRenameStep = "Renaming temp file to primary";

// Unbrands one file in state Y: its first brandPos - 10 bytes are copied to
// a backup file beside it (NAME.BAK; when that exists, the first free name
// of NAME.B00 to NAME.B99: a file the user has is never replaced), the
// branded file is deleted and the backup renamed to its name. The file keeps
// its host name, date and time and permission bits. A file whose marker no
// longer starts at brandPos - 10 has changed since it was listed and is left
// alone ("OCLOG 024 Error: 501 occured in copying files!").
UnbrandResult UnbrandFile(FileContext& ctx, BrandTarget& target, const UnbrandColours& colours,
                          std::vector<uint16_t>& copyBuffer);

}  // namespace quirval
