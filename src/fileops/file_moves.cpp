#include "fileops/file_moves.h"

#include <cctype>

namespace quirval::fileops {

namespace {

bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// A delete that answered DeleteFile's error.
DeleteResult Deleted(int error) {
  return error == 0 ? DeleteResult{} : DeleteResult{DeleteStep::kDelete, error};
}

// Deletes a file; a delete refused for its attributes clears them and
// tries once more, and gives them back when that fails too, so a file
// that stays keeps its read-only, hidden and system state. A delete the
// system refuses (a symbolic link in a sticky directory, say) leaves every
// attribute alone: only the DOS read-only refusal is worth a clearing.
// attributesRefused hears of a failed clearing and answers whether the
// delete is still to be tried.
DeleteResult DeleteClearingAttributes(FileContext& ctx, std::string_view path,
                                      const std::function<bool(int)>& attributesRefused) {
  int error = 0;
  DeleteFile(ctx, path, error);
  if (error != dos::kDosAccessDenied) return Deleted(error);
  // Refused by the system itself (a sticky directory, one that may not be
  // written, an immutable file): clearing attributes cannot help, and they
  // are not touched, nor those of a file a link points to.
  if (!ctx.dos.CanRemove(path).Ok()) return Deleted(error);
  uint16_t before = 0;
  int readError = 0;
  FileAttributes(ctx, path, 1, before, readError);
  uint16_t none = 0;
  int attributeError = 0;
  FileAttributes(ctx, path, 2, none, attributeError);
  if (attributeError != 0 && attributesRefused && !attributesRefused(attributeError)) {
    return {DeleteStep::kClearAttributes, dos::kDosAccessDenied};
  }
  DeleteFile(ctx, path, error);
  if (error != 0 && attributeError == 0 && readError == 0) {
    int restoreError = 0;
    FileAttributes(ctx, path, 2, before, restoreError);
  }
  return Deleted(error);
}

}  // namespace

bool SameDirectory(std::string_view a, std::string_view b) { return SameLetters(a, b); }

bool SameDrive(std::string_view a, std::string_view b) {
  return a.size() >= 2 && b.size() >= 2 && SameLetters(a.substr(0, 2), b.substr(0, 2));
}

int FileLength(FileContext& ctx, std::string_view path, int64_t& length) {
  dos::DosHandle handle = 0;
  int error = 0;
  FileOpen(ctx, kFileOpenRead, path, 0, 0, handle, error);
  if (error != 0) return error;
  uint64_t end = 0;
  error = ctx.dos.Seek(handle, 0, dos::kSeekFromEnd, end).PrimitiveCode();
  int closeError = 0;
  CloseFile(ctx, handle, closeError);
  if (error == 0) error = closeError;
  length = static_cast<int64_t>(end);
  return error;
}

TransferResult TransferFile(FileContext& ctx, const TransferRequest& request,
                            std::vector<uint16_t>& copyBuffer) {
  if (SameDirectory(request.sourceDirectory, request.targetDirectory)) {
    return {TransferStep::kSameDirectory, kTransferSameDirectory};
  }
  const std::string source = request.sourceDirectory + request.name;
  const std::string destination = request.targetDirectory + request.name;
  if (request.move) {
    if (SameDrive(source, request.targetDirectory)) {
      int error = 0;
      RenameFile(ctx, source, destination, error);
      if (error == 0) return {};
    }
    // A refused rename (a file of that name is there, another device) goes
    // on as a copy that replaces the target, as C does, then a delete.
  }
  // One host file under two names: a copy would replace the original with
  // itself, and a move would then delete the only one.
  bool same = false;
  if (ctx.dos.SameFile(source, destination, same).Ok() && same) {
    return {TransferStep::kSameFile, kTransferSameFile};
  }
  // A move whose source could not be removed afterwards would leave two
  // files: asked first, and then nothing is copied.
  if (request.move) {
    // Anything but a refusal (a source gone meanwhile) is the copy's to report.
    if (ctx.dos.CanRemove(source).error == dos::kDosAccessDenied) {
      return {TransferStep::kDeleteSource, dos::kDosAccessDenied};
    }
  }
  int64_t copyLength = -1;
  const FileFailure copy =
      CopyFile(ctx, source, destination, INT64_MAX, request.largeBuffer, copyBuffer, request.move, &copyLength);
  if (copy.Failed()) return {TransferStep::kCopy, copy.code};
  if (!request.move) return {};
  // The copy took what the source held when it was read; a source that
  // has changed since stays.
  int64_t sourceLength = -2;
  if (FileLength(ctx, source, sourceLength) != 0 || sourceLength != copyLength) {
    return {TransferStep::kLengthCheck, kTransferLengthDiffers};
  }
  const DeleteResult deleted = DeleteClearingAttributes(ctx, source, nullptr);
  if (deleted.Failed()) return {TransferStep::kDeleteSource, deleted.code};
  return {};
}

DeleteResult DeleteListedFile(FileContext& ctx, std::string_view path, bool clearAttributesFirst,
                              const std::function<bool(int)>& attributesRefused) {
  if (clearAttributesFirst) return DeleteClearingAttributes(ctx, path, attributesRefused);
  int error = 0;
  DeleteFile(ctx, path, error);
  return Deleted(error);
}

uint16_t AttributeWordFromLetters(std::string_view letters) {
  auto on = [&](size_t at) { return letters.size() > at && letters[at] != '.' && letters[at] != ' '; };
  uint16_t word = 0;
  if (on(0)) word |= dos::kAttrReadOnly;
  if (on(1)) word |= dos::kAttrHidden;
  if (on(2)) word |= dos::kAttrSystem;
  if (letters.size() > 3 && letters[3] == 'A') word |= dos::kAttrArchive;
  return word;
}

}  // namespace quirval::fileops
