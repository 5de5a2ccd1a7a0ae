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

namespace quirval {

// TransferFile's own codes besides the primitives' (bare DOS numbers, shown
// with 256 added by the listing).
constexpr int kTransferSameDirectory = 5;   // source and target directory are one
constexpr int kTransferSameFile = 5;        // the target names the source itself
constexpr int kTransferCopyFailed = -1;     // the copy failed and told the status
constexpr int kTransferLengthDiffers = 13;  // the copy is not as long as the source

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
// the first delete is refused). Answers 0, kTransferSameDirectory,
// kTransferSameFile, kTransferCopyFailed (the copy
// told the status its failure; the command must stop), kTransferLengthDiffers
// (both files kept) or the delete's DOS number (both files kept).
int TransferFile(FileContext& ctx, const TransferRequest& request,
                 std::vector<uint16_t>& copyBuffer);

// Deletes a listed file and answers DeleteFile's DOS number.
// clearAttributesFirst: it is read-only, hidden or system; when the delete
// is refused, its attribute word is set to 0 and the delete tried again (a
// symbolic link goes at the first try, its target untouched). A failure to
// clear goes to attributesRefused (with FileAttributes' code), which answers
// whether the delete is still to be tried (if not: access denied, nothing
// deleted). A file that is not deleted gets its attributes back.
int DeleteListedFile(FileContext& ctx, std::string_view path, bool clearAttributesFirst,
                     const std::function<bool(int)>& attributesRefused);

// The attribute word for the record's letters: R, H, S at positions 1-3
// ("." when off) and A at position 4.
uint16_t AttributeWordFromLetters(std::string_view letters);

// The length of a file, through a handle opened for reading. 0 on success.
int FileLength(FileContext& ctx, std::string_view path, int64_t& length);

}  // namespace quirval
