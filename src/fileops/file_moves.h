// The file work of the copy, move, delete and attribute commands, free of
// any screen: a batch tool can run them on a FileContext as the listing does.
//
// Safety rules they keep: a copy never harms a file that was there before
// unless it is complete (CopyFile's temporary file), and replaces only
// a file of the source's host name; a move to another drive removes the
// source only after the copy is complete and as long as the source; a
// delete changes the attributes only of a file it then deletes (a file that
// stays gets them back).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "fileops/file_primitives.h"

namespace quirval::fileops {

// The step at which a copy or move of one file stopped.
enum class TransferStep {
  kNone,           // the file is where it was asked to go
  kSameDirectory,  // source and target directory are one: nothing done
  kSameFile,       // the target names the source itself: nothing done
  kCopy,           // the copy failed and told the status: the command stops
  kLengthCheck,    // the copy is not as long as the source: both files kept
  kDeleteSource,   // the source of a move could not be deleted: both files kept
};

// How a copy or move ended. code: a bare DOS number for the listing to show
// (with 256 added): 5 for the same directory or file, 13 for a length that
// differs, the delete's number; for kCopy, the copy's code (its failure is
// told already).
struct TransferResult {
  TransferStep step = TransferStep::kNone;
  int code = 0;

  bool Failed() const { return step != TransferStep::kNone; }
};

// TransferFile's codes besides the primitives'.
constexpr int kTransferSameDirectory = 5;
constexpr int kTransferSameFile = 5;
constexpr int kTransferLengthDiffers = 13;

// The step at which a delete of a listed file stopped.
enum class DeleteStep {
  kNone,             // the file is deleted
  kClearAttributes,  // its attributes could not be cleared and the delete was not tried again
  kDelete,           // the delete was refused
};

// How a delete ended; code: DeleteFile's DOS number (not 256 + n);
// kDosAccessDenied for kClearAttributes.
struct DeleteResult {
  DeleteStep step = DeleteStep::kNone;
  int code = 0;

  bool Failed() const { return step != DeleteStep::kNone; }
};

struct TransferRequest {
  std::string sourceDirectory;  // "C:\WORK\"
  std::string name;             // "FILE.EXE"
  std::string targetDirectory;  // "D:\BACKUP\"
  bool move = false;
  bool largeBuffer = true;
};

// True when the two directory texts name the same directory (letters in
// either case).
bool SameDirectory(std::string_view a, std::string_view b);

// True when both paths start with the same drive letter and colon.
bool SameDrive(std::string_view a, std::string_view b);

// Copies or moves one file. A move within one drive renames the file; if
// that is refused (a file of that name is there) or the drive differs, the
// file is copied (replacing the target as a copy does), the copy's length checked against the
// source's, and the source deleted (attributes cleared and tried again when
// the first delete is refused).
TransferResult TransferFile(FileContext& ctx, const TransferRequest& request,
                            std::vector<uint16_t>& copyBuffer);

// Deletes a listed file. clearAttributesFirst: it is read-only, hidden or
// system; when the delete is refused, its attribute word is set to 0 and
// the delete tried again (a symbolic link goes at the first try, its target
// untouched). A failure to clear goes to attributesRefused (with
// FileAttributes' code), which answers whether the delete is still to be
// tried (if not: kClearAttributes, nothing deleted). A file that is not
// deleted gets its attributes back.
DeleteResult DeleteListedFile(FileContext& ctx, std::string_view path, bool clearAttributesFirst,
                              const std::function<bool(int)>& attributesRefused);

// The attribute word for the record's letters: R, H, S at positions 1-3
// ("." when off) and A at position 4.
uint16_t AttributeWordFromLetters(std::string_view letters);

// The length of a file, through a handle opened for reading. 0 on success.
int FileLength(FileContext& ctx, std::string_view path, int64_t& length);

}  // namespace quirval::fileops
