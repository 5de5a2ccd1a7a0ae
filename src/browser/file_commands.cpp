/*
 * Runs the listing's file commands on the tagged records, or on the current record when none is
 * tagged: copy or move, delete, rename and attribute change. Each command walks the selection with
 * ForEachSelected, whose callback finds the fetched record in state.record. The callback acts on
 * the file through a ScreenFileContext and edits the record to match. A failure is shown on the
 * message line and noted as the last error shown. Copy or move first asks for a target directory
 * and may rebuild the directory array by a recursive scan, then draws a progress screen for each
 * file. Delete, and a move without EMS requested, purge the records marked deleted before the
 * screen is redrawn.
 */
#include "browser/file_commands.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>

#include "browser/browser.h"
#include "browser/drive_info_box.h"
#include "browser/file_messages.h"
#include "browser/last_error.h"
#include "browser/scan_progress.h"
#include "catalogue/directory_scanner.h"
#include "dialogs/directory_tree.h"
#include "catalogue/record_codec.h"
#include "catalogue/record_store.h"
#include "dialogs/file_dialogs.h"
#include "dialogs/setting_dialogs.h"
#include "fileops/file_moves.h"
#include "machine/machine.h"
#include "console/console_output.h"
#include "console/keyboard.h"
#include "console/screen.h"

namespace quirval::browser {

using catalogue::DirArray;
using catalogue::DriveFigures;
using catalogue::EncodeNewDirRow;
using catalogue::FileRowEditor;
using catalogue::FileRowView;
using catalogue::RecordStore;
using catalogue::ScanDirectory;
using catalogue::ScanOptions;
using catalogue::ScanOutcome;
using catalogue::kAttributeArchive;
using catalogue::kProtectingAttributes;
using catalogue::kScanDirectoryMode;
using catalogue::kStoreEmpty;
using console::MessageNumber;
using console::ScreenBox;
using console::ScreenPrint;
using console::ScreenPrintKeep;
using dialogs::AskDriveLetter;
using dialogs::AttributeDialog;
using dialogs::DeleteConfirm;
using dialogs::DirectoryTree;
using dialogs::RenameDialog;
using dialogs::TreeFigures;
using fileops::AttributeWordFromLetters;
using fileops::DeleteListedFile;
using fileops::DeleteResult;
using fileops::FileContext;
using fileops::SameDirectory;
using fileops::SameDrive;
using fileops::TransferFile;
using fileops::TransferRequest;
using fileops::TransferResult;
using fileops::TransferStep;
using fileops::kTransferSameDirectory;

namespace {

// The width in cells of both progress bars; BarCells scales counts to it.
constexpr int kBarWidth = 78;
// The capacity handed to StoreControl when the directory array is emptied.
constexpr int kDirArrayCapacity = 1000;
constexpr const char* kBytesScaleLabels =
    "0% Bytes         25%                  50%                 75%               100%";
constexpr const char* kFilesScaleLabels =
    "0% Files         25%                  50%                 75%               100%";

// The ruler under the scale labels: a corner at each end and tee marks between runs of 17, 20, 19
// and 19 bars, 80 cells in all.
std::string ScaleLine() {
  return "\xDA" + std::string(17, '\xC4') + "\xC2" + std::string(20, '\xC4') + "\xC2" +
         std::string(19, '\xC4') + "\xC2" + std::string(19, '\xC4') + "\xBF";
}

// Writes the file's number and size on rows 13 and 14. Only a job of more than one file also gets
// the remaining bytes, a byte bar and a file bar on rows 15 to 23, and the Esc hint on row 25. The
// byte bar uses total minus remaining, so it counts only files already transferred.
void ShowCounts(machine::Machine& pc, const CopyMoveJob& job) {
  ScreenPrintKeep(
      pc, "Total count    :" + MessageNumber(job.fileNumber) + " -" + MessageNumber(job.fileCount),
      0, 13, 5);
  ScreenPrintKeep(pc, "File Bytes     :" + MessageNumber(job.fileSize) + std::string(10, ' '), 0,
                  14, 5);
  if (job.fileCount <= 1) return;
  ScreenPrintKeep(pc, "Remaining Bytes:" + MessageNumber(job.remaining) + std::string(20, ' '), 0,
                  15, 5);
  ScreenPrintKeep(pc, kBytesScaleLabels, 0, 17, 1);
  ScreenPrintKeep(pc, ScaleLine(), 0, 18, 1);
  ScreenPrintKeep(pc, std::string(BarCells(job.total - job.remaining, job.total), '\xDB'), 0, 19,
                  2);
  ScreenPrintKeep(pc, kFilesScaleLabels, 0, 21, 1);
  ScreenPrintKeep(pc, ScaleLine(), 0, 22, 1);
  ScreenPrintKeep(pc, std::string(BarCells(job.fileNumber, job.fileCount), '\xDB'), 0, 23, 2);
  ScreenPrintKeep(pc, "Press ESC to abort!", 0, 25, 32);
}

// The sum is taken in 64 bits and clamped to the int32 maximum, so adding freed bytes cannot wrap.
// For example, 2,000,000,000 plus 500,000,000 gives 2,147,483,647.
int32_t AddCapped(int32_t base, int64_t add) {
  return static_cast<int32_t>(std::min<int64_t>(int64_t{base} + add, std::numeric_limits<int32_t>::max()));
}

// name + " Error=" + code on the message line with the bell and a second.
void ShowFileError(ScreenFileContext& files, const std::string& text, uint8_t attr, bool wait) {
  files.line.Show(kMessageColumn, text, attr);
  // Without wait the text stays on the line with no bell and no pause; DeleteCommand passes
  // continueFlag here.
  if (!wait) return;
  files.line.Beep();
  WaitSeconds(files.line, 1);
}

// What a copy or move that stopped before its copy means, where the number
// shown alone (261, access denied) would not tell it.
std::string TransferMeaning(TransferStep step) {
  switch (step) {
    case TransferStep::kSameDirectory: return "source and target are the same directory: nothing done";
    case TransferStep::kSameFile: return "the target is the source itself: nothing done";
    case TransferStep::kLengthCheck: return "the copy is not as long as its source: both files kept";
    // Any other step gets an empty meaning, so only its number is noted.
    default: return "";
  }
}

// The current record alone when nothing is tagged; true when the selection
// was made here, so a command that ends before it starts can undo it.
bool MakeSelection(BrowserState& state) {
  // continueFlag is reset to true whether or not this call makes the selection.
  state.continueFlag = true;
  if (state.taggedCount != 0) return false;
  // The tag list is reset to just the current record; for example, current 7 gives tags {7} and
  // taggedCount 1.
  state.tags.Clear();
  state.tags.Append(state.current);
  state.taggedCount = 1;
  return true;
}

// Only a selection that MakeSelection made is undone; tags the user set stay as they are.
void UndoSelection(BrowserState& state, bool madeHere) {
  if (!madeHere) return;
  state.tags.Clear();
  state.taggedCount = 0;
}

// Reads the directories of the drive into the directory array, recursion
// on whatever the switch says.
void BuildTargetTree(BrowserState& state) {
  machine::Machine& pc = state.pc;
  BrowserSession& session = state.session;
  RecordStore& records = state.records;
  int32_t size = 0;  // emptying keeps the array's memory: no size is looked at
  int status = 0;
  // The array is emptied before the root goes in as element 1. A nonzero status goes to
  // FatalReport, and the build carries on once that returns.
  records.StoreControl(kStoreEmpty, DirArray, size, kDirArrayCapacity, status);
  if (status != 0) FatalReport(pc, "Releasing memory in c/m function", status);
  const std::string root = session.currentDrive + ":\\";
  records.PutRecord(DirArray, 1, EncodeNewDirRow(root), status);
  if (status != 0) FatalReport(pc, "Storing root before c/m function", status);
  // The count starts at 1 for the root. Whatever ScanDirectory leaves in count becomes
  // dirRecordCount.
  session.dirRecordCount = 1;
  ScanOptions options = ScanOptionsOf(session, state.options);
  // Recursion is forced on here, whatever the session's options hold.
  options.recurse = true;
  int count = 1, abort = 0;
  ScanProgressPrinter progress(pc);
  const ScanOutcome outcome = ScanDirectory(state.dos, records, progress, options, root, "*.*", count,
                                            abort, kScanDirectoryMode);
  session.dirRecordCount = static_cast<uint16_t>(count);
  session.dirLeftOut = outcome.leftOut;
  session.dirLeftOutAtLeast = outcome.leftOutAtLeast;
  // The failure is on the screen already; the program ends with a failure
  // status, as after every other fatal error.
  if (outcome.Failed()) pc.RequestEnd(machine::kFailureExitStatus);
}

// Asks for the target drive and directory. Empty when the user gave none
// (or the drive could not be read).
std::string AskTargetDirectory(BrowserState& state) {
  BrowserSession& session = state.session;
  const ColourScheme& colours = state.Colours();
  const std::string letter = AskDriveLetter(state.pc, session.currentDrive, colours.BoxAttr, colours.HeadAttr);
  if (letter.empty()) return "";
  // The tree shows the target drive's figures; the listing keeps its own.
  DriveFigures shown = session.drive;
  // A drive other than the listing's, or A or B even when current, is read afresh. On success its
  // figures go to the tree, dirRecordCount is zeroed so the tree is rebuilt, and currentDrive
  // changes to that drive.
  if (letter != session.currentDrive || letter == "A" || letter == "B") {
    std::string driveText = letter;
    const std::optional<DriveFigures> figures = ReadDriveInfo(state, driveText);
    // Set even when the reading fails and the function returns empty.
    session.volumeInfoElsewhere = true;
    if (!figures) return "";
    shown = *figures;
    session.dirRecordCount = 0;
    // The drive text comes back as the target's current directory; for example, "D:\DATA\" gives
    // "D".
    session.currentDrive = driveText.substr(0, 1);
  }
  // Blanks rows 3 and 4, then shows the Working box in the reading box's place, rows 10 to 15 and
  // columns 25 to 63.
  ScreenPrintKeep(state.pc, std::string(78, ' '), 0, 3, 2);
  ScreenPrintKeep(state.pc, std::string(78, ' '), 0, 4, 2);
  ScreenBox(state.pc, colours.BoxAttr, 2, colours.BoxAttr, 0, 10, 25, 15, 63);
  ScreenPrint(state.pc, "Working!", 0, 12, 40, colours.WorkingAttr);
  // The array is scanned only when it holds nothing, so a later copy to the same drive reuses the
  // tree already read.
  if (session.dirRecordCount < 1) BuildTargetTree(state);
  std::string target = session.currentDrive + ":\\";
  // An end requested during the scan gives an empty target. When the array holds only the root,
  // the root itself is the target and no tree is shown.
  if (state.pc.EndRequested()) {
    target.clear();
  } else if (session.dirRecordCount > 1) {
    const TreeFigures figures{shown.volumeLabel, session.dirLeftOut, session.dirLeftOutAtLeast};
    target = DirectoryTree(state.pc, state.records, shown.currentDirectory, figures, session.treeMouse,
                           colours.NormalAttr, colours.AlertAttr, colours.TreeAttr, session.dirRecordCount);
  }
  // Rows 2 to 25 are blanked in the normal colour, so nothing the boxes or the tree left remains
  // for the command's own screen.
  for (int row = 2; row <= 25; ++row) {
    ScreenPrint(state.pc, std::string(80, ' '), 0, row, 1, colours.NormalAttr);
  }
  return target;
}

}  // namespace

// Gives done/all scaled to 78 cells and rounded to nearest; a negative done counts as zero, and
// all of zero or less gives 0. For example, done 1 and all 4: scaled 78, whole 19, twice the
// remainder 4 equals all and 19 is odd, so 20. With done 1 and all 8 the result is 10. The 128-bit
// product keeps large byte counts from overflowing.
int BarCells(int64_t done, int64_t all) {
  if (all <= 0) return 0;
  // Halves to the even cell count, in whole numbers: the program then needs
  // nothing of the maths library, whose start-up alone costs ~300 kB resident.
  const unsigned __int128 scaled = static_cast<unsigned __int128>(std::max<int64_t>(done, 0)) * kBarWidth;
  const auto whole = static_cast<int64_t>(scaled / static_cast<uint64_t>(all));
  const unsigned __int128 twice = 2 * (scaled % static_cast<uint64_t>(all));
  const bool up = twice > static_cast<uint64_t>(all) || (twice == static_cast<uint64_t>(all) && whole % 2 == 1);
  return static_cast<int>(whole + (up ? 1 : 0));
}

// Blanks rows 4 and 9, then draws the From and To arrows with the full source and target paths on
// rows 4 to 9. When source and target are the same directory it returns kSameDirectory at once: no
// counts are drawn and no transfer is tried. Otherwise TransferFile does the work with the
// session's shared copy buffer.
TransferResult CopyMoveScreen(machine::Machine& pc, FileContext& ctx, const CopyMoveJob& job,
                              std::vector<uint16_t>& copyBuffer) {
  ScreenPrintKeep(pc, std::string(77, ' '), 0, 4, 4);
  ScreenPrintKeep(pc, std::string(77, ' '), 0, 9, 4);
  ScreenPrintKeep(pc, job.move ? "Moving files" : "Copying files", 0, 3, 3);
  ScreenPrintKeep(pc, "\xDA\xC4\xC4\x11" + job.sourceDirectory + job.name, 0, 4, 1);
  ScreenPrintKeep(pc, "\xB3 From", 0, 5, 1);
  ScreenPrintKeep(pc, "\xB3", 0, 6, 1);
  ScreenPrintKeep(pc, "\xB3", 0, 7, 1);
  ScreenPrintKeep(pc, "\xB3 To", 0, 8, 1);
  ScreenPrintKeep(pc, "\xC0\xC4\xC4\x10" + job.targetDirectory + job.name, 0, 9, 1);
  if (SameDirectory(job.sourceDirectory, job.targetDirectory)) {
    return {TransferStep::kSameDirectory, kTransferSameDirectory};
  }
  ShowCounts(pc, job);
  TransferRequest request;
  request.sourceDirectory = job.sourceDirectory;
  request.name = job.name;
  request.targetDirectory = job.targetDirectory;
  request.move = job.move;
  request.largeBuffer = job.largeBuffer;
  return TransferFile(ctx, request, copyBuffer);
}

void CopyMoveCommand(BrowserState& state) {
  BrowserSession& session = state.session;
  const ColourScheme& colours = state.Colours();
  // Made before the target is asked for, so that a cancel can undo it.
  const bool selectionMadeHere = MakeSelection(state);
  const std::string target = AskTargetDirectory(state);
  // An empty target undoes any selection made here and redraws without the legend. It comes from
  // no drive chosen, an unreadable drive or an end requested.
  if (target.empty()) {
    UndoSelection(state, selectionMadeHere);
    RedrawScreen(state, false);
    return;
  }
  ScreenFileContext files(state.pc, state.dos, state.conventional);
  files.printer.SetAlertAttr(colours.AlertAttr);
  // Failures the printer shows are noted as the last error shown, the same as the command's own
  // errors.
  files.printer.OnFailureShown([&state](int code) { NoteShownError(state, code); });
  const bool move = state.moveFlag;
  CopyMoveJob job;
  job.targetDirectory = target;
  job.fileCount = state.taggedCount;
  job.total = state.bytesTagged;
  job.remaining = job.total;
  job.move = move;
  int moved = 0;
  int i = 0;
  SelectionWalk walk;
  walk.stepName = "Storing after c/m function";
  walk.visitAll = true;
  ForEachSelected(state, walk, [&](BrowserState& s, int) {
    // i counts every record visited, skipped ones included, so fileNumber is the record's place in
    // the selection.
    ++i;
    const FileRowView row(s.record);
    // A record already deleted, or any record after the walk was stopped, is skipped. Only a
    // blinking "Working =" counter with its position, padded to 20 cells, is shown at row 4,
    // column 60.
    if (row.Deleted() || !s.continueFlag) {
      std::string working = "Working =" + MessageNumber(i);
      working.resize(20, ' ');
      ScreenPrint(state.pc, working, 0, 4, 60, colours.BlinkAlertAttr);
      return false;
    }
    job.sourceDirectory = row.DirPath();
    job.name = row.Name();
    job.fileSize = row.Size();
    job.fileNumber = i;
    const TransferResult result = CopyMoveScreen(state.pc, files.ctx, job, session.copyBuffer);
    // A transfer that ended at its copy step stops the walk without an error line here.
    if (result.step == TransferStep::kCopy) {
      s.continueFlag = false;
    } else if (result.Failed()) {
      // The number shown and noted is the result code plus 256; for example, a code of 5 shows as
      // 261.
      ShowFileError(files, job.name + " Error=" + MessageNumber(result.code + 256), colours.AlertAttr, true);
      NoteShownError(state, result.code + 256, TransferMeaning(result.step));
      ClearMessageLine(state.pc, colours.NormalAttr);
      // A move stops at a file it could not move, as the other commands stop
      // at a failing file: the files after it stay where they are.
      const bool nothingTried =
          result.step == TransferStep::kSameDirectory || result.step == TransferStep::kSameFile;
      // Same-directory and same-file results tried nothing, so a move goes on to the next file
      // after them.
      if (move && !nothingTried) s.continueFlag = false;
    } else {
      if (move) {
        // The moved record is marked deleted. bytesFree grows by the file's size only when target
        // and source are on different drives.
        FileRowEditor(s.record).MarkDeleted();
        ++moved;
        if (!SameDrive(target, job.sourceDirectory)) {
          session.drive.bytesFree = AddCapped(session.drive.bytesFree, job.fileSize);
        }
      }
      // Remaining falls only for transferred files; skipped and failed files keep their bytes in
      // it.
      job.remaining -= job.fileSize;
    }
    return true;
  });
  // With EMS requested, moved records stay in the array marked deleted. Otherwise they are purged
  // and the progress counter is cleared.
  if (moved > 0 && !state.options.emsRequested) {
    PurgeDeletedRecords(state, moved, false);
    ClearProgressCounter(state.pc, colours.TitleAttr);
  }
  // Every tag and the byte total are dropped after the walk, whether or not the selection was made
  // here.
  state.tags.Clear();
  state.taggedCount = 0;
  state.bytesTagged = 0;
  // The progress screen covered the legend too.
  RedrawScreen(state, true);
}

void DeleteCommand(BrowserState& state) {
  BrowserSession& session = state.session;
  const ColourScheme& colours = state.Colours();
  // The confirmation gets the tag count as it is. With nothing tagged, the walk below falls back
  // to the current record, as ForEachSelected does.
  int count = state.taggedCount;
  // Any answer but 'Y' cancels and only redraws.
  if (DeleteConfirm(state.pc, count, colours.AlertAttr, state.mouse) != 'Y') {
    RedrawScreen(state, false);
    return;
  }
  ScreenFileContext files(state.pc, state.dos, state.conventional);
  int deleted = 0;
  SelectionWalk walk;
  walk.stepName = "Storing after delete";
  walk.counterLabel = "Deleting =";
  walk.counterAttr = colours.ProgressAttr;
  ForEachSelected(state, walk, [&](BrowserState& s, int) {
    const FileRowView row(s.record);
    const std::string name(row.Name());
    // The callback reports a failure to set the file's attributes for the delete. Its return tells
    // DeleteListedFile whether to go on, which is false once an end has been requested.
    const DeleteResult result = DeleteListedFile(files.ctx, std::string(row.DirPath()) + name,
                                                 row.Protected(), [&s](int attributeError) {
                                                   FatalReport(s.pc, "Setting file attrib for a delete", attributeError);
                                                   return !s.pc.EndRequested();
                                                 });
    // A failure during an ending is left unreported. Otherwise the error shows with bell and pause
    // only while continueFlag is still set.
    if (result.Failed() && state.pc.EndRequested()) {
      // Ending: nothing more to say about this file.
    } else if (result.Failed()) {
      ShowFileError(files, name + " Error=" + MessageNumber(result.code + 256), colours.AlertAttr,
                    s.continueFlag);
      NoteShownError(state, result.code + 256);
    } else {
      ++deleted;
      FileRowEditor(s.record).MarkDeleted();
      // Freed bytes are added capped at the int32 maximum.
      session.drive.bytesFree = AddCapped(session.drive.bytesFree, row.Size());
    }
    // The message line is cleared after every file, success or not.
    ClearMessageLine(state.pc, colours.PanelAttr);
    return true;
  });
  // Records are purged only when some file was deleted; the progress counter is cleared either
  // way.
  if (deleted > 0) PurgeDeletedRecords(state, deleted, true);
  ClearProgressCounter(state.pc, colours.TitleAttr);
  RedrawScreen(state, false);
}

void RenameCommand(BrowserState& state) {
  const ColourScheme& colours = state.Colours();
  ScreenFileContext files(state.pc, state.dos, state.conventional);
  ForEachSelected(state, "Storing in rename function", [&](BrowserState& s, int) {
    const FileRowView row(s.record);
    std::string name(row.Name());
    // The name as listed is kept for the error line, since the dialog may change name.
    const std::string shownName = name;
    int error = 0;
    RenameDialog(state.pc, files.ctx, std::string(row.DirPath()), name, error,
                 colours.BoxAttr, colours.HeadAttr);
    // An error of -1 stops the walk; any other nonzero error is shown and noted plus 256; zero
    // puts the dialog's new name into the record.
    if (error == -1) {
      s.continueFlag = false;
    } else if (error != 0) {
      ShowFileError(files, shownName + " Error=" + MessageNumber(error + 256), colours.AlertAttr, true);
      NoteShownError(state, error + 256);
      ClearMessageLine(state.pc, colours.PanelAttr);
    } else {
      FileRowEditor(s.record).SetName(name);
    }
    return true;
  });
  RedrawScreen(state, false);
}

void AttributeCommand(BrowserState& state) {
  const ColourScheme& colours = state.Colours();
  ScreenFileContext files(state.pc, state.dos, state.conventional);
  SelectionWalk walk;
  walk.stepName = "Storing in attrib";
  walk.visitAll = true;
  ForEachSelected(state, walk, [&](BrowserState& s, int) {
    // This callback checks continueFlag itself, so after a -1 from the dialog every later record
    // returns false without a dialog.
    if (!s.continueFlag) return false;
    const FileRowView row(s.record);
    const std::string name(row.Name());
    // A record already marked deleted gets no dialog, only the gone text with bell and pause.
    if (row.Deleted()) {
      // Left alone, and told why.
      ShowFileError(files, name + kFileGoneText, colours.AlertAttr, true);
      ClearMessageLine(state.pc, colours.PanelAttr);
      return false;
    }
    std::string letters(row.AttributeLetters());
    int error = 0;
    AttributeDialog(state.pc, files.ctx, std::string(row.DirPath()), name, letters,
                    error, colours.BoxAttr, colours.HeadAttr);
    if (error == -1) {
      s.continueFlag = false;
    } else if (error != 0) {
      // Attribute errors are shown and noted as the dialog gives them, without the 256 the other
      // commands add.
      ShowFileError(files, name + " OCLOG 030 Error=" + MessageNumber(error), colours.AlertAttr, true);
      NoteShownError(state, error);
      ClearMessageLine(state.pc, colours.PanelAttr);
    } else {
      // The archive bit stays as listed.
      const auto chosen = static_cast<uint8_t>(AttributeWordFromLetters(letters) & kProtectingAttributes);
      FileRowEditor(s.record).SetAttributes(chosen | (row.Attributes() & kAttributeArchive));
    }
    return true;
  });
  RedrawScreen(state, false);
}

}  // namespace quirval::browser
