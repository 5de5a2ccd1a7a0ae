/*
 * Runs the interactive part of the program. It shows the start-up panel, reserves memory for the
 * file and directory record arrays, and finds the starting drive. It then loops: scan the current
 * path into the file array, browse it, and act on how the browser ended. A BrowserSession carries
 * the drive, scan path and record counts between these steps. After every step that can fail
 * fatally, the code checks `pc.EndRequested()` and returns at once. A normal end goes through
 * ExitSequence, which releases both arrays and gives the reserved bytes back to the heap.
 */
#include "shell/main_loop.h"

#include <optional>
#include <string>

#include "browser/browser.h"
#include "browser/browser_session.h"
#include "browser/drive_info_box.h"
#include "browser/main_frame.h"
#include "browser/scan_progress.h"
#include "browser/title_bar.h"
#include "catalogue/directory_scanner.h"
#include "catalogue/memory_reservation.h"
#include "catalogue/record_codec.h"
#include "catalogue/record_store.h"
#include "console/console_output.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "dialogs/directory_tree.h"
#include "dos/dos_memory.h"
#include "dos/dos_types.h"
#include "machine/machine.h"
#include "shell/command_line.h"
#include "shell/reservation_report.h"
#include "sysinfo/system_info_screen.h"

namespace quirval::shell {

using browser::Browse;
using browser::BrowserCommands;
using browser::BrowserExit;
using browser::BrowserSession;
using browser::BrowserState;
using browser::ClearMessageRow;
using browser::ColourScheme;
using browser::CommandResult;
using browser::DrawKeyLegend;
using browser::DrawMainFrame;
using browser::DrawTitleBar;
using browser::RedrawScreen;
using browser::RunOptions;
using browser::ScanOptionsOf;
using browser::ScanProgressPrinter;
using browser::StartingSession;
using browser::Theme;
using browser::kMessageRow;
using catalogue::DirArray;
using catalogue::DirService;
using catalogue::DriveFigures;
using catalogue::EncodeNewDirRow;
using catalogue::FileArray;
using catalogue::RecordStore;
using catalogue::ReservationOutcome;
using catalogue::ReserveArrayMemory;
using catalogue::ReservedArrays;
using catalogue::ScanDirectory;
using catalogue::ScanOptions;
using catalogue::ScanOutcome;
using catalogue::kScanDirectoryMode;
using catalogue::kStoreEmpty;
using catalogue::kStoreRelease;
using console::ConsoleClear;
using console::ConsoleLocate;
using console::ConsoleWriteLine;
using console::GetKeyAt;
using console::MessageNumber;
using console::MouseReset;
using console::MouseSetPosition;
using console::ScreenBox;
using console::ScreenPaint;
using console::ScreenPrint;
using console::ScreenPrintKeep;
using console::WaitKeyOrMouse;
using console::WarningBeep;
using console::kHiddenCursor;
using dialogs::DirectoryTree;
using dialogs::TreeFigures;
using sysinfo::SystemInfoScreen;

namespace {

// Capacity used both when emptying and when releasing the directory array; the file array's
// capacity comes from the reservation instead.
constexpr int kDirArrayCount = 1000;
constexpr uint8_t kScanInfo = 0x17;  // I

// The commands the browser calls by key that live above it: the
// information screen. The brand and file commands live in the browser.
BrowserCommands ProgramCommands(const ProgramServices& services, const ReservedArrays& arrays) {
  // The handler captures services and arrays by reference, so the returned table must only be used
  // while both still live, as MainLoop does for its own parameters.
  BrowserCommands commands;
  // The information pages cover everything below the title bar, and an
  // array error clears the title bar too: the whole screen is drawn again.
  commands[kScanInfo] = [&services, &arrays](BrowserState& state) {
    SystemInfoScreen(state.pc, {services.probes, services.records, services.conventional, services.expanded},
                     state.session, state.options, arrays);
    DrawTitleBar(state.pc, state.theme);
    RedrawScreen(state, true);
    // Returned only after the title bar and the whole screen have been drawn again.
    return CommandResult::kRedrawList;
  };
  return commands;
}

const char* const kAboutLines[] = {
    " Quirval ",
    "Brands .EXE, .COM and .ZIP files with their owner's text",
    "and lists, copies, moves and tidies the files around them.",
    "Press any key to start.",
};

void WaitOneKey(machine::Machine& pc) {
  // The key GetKeyAt reads is thrown away; only the wait matters.
  uint16_t shift = 0, scan = 0, character = 0;
  GetKeyAt(pc, 0, 0, 0, 0, shift, scan, character);
}

void CentredLine(machine::Machine& pc, std::string_view text, int row, uint8_t attr) {
  // Integer division centres the text on column 40: a 9-character text starts at 40 - 4 = 36.
  ScreenPrint(pc, text, 0, row, 40 - static_cast<int>(text.size()) / 2, attr);
}

// A message on a cleared screen.
void ScreenMessage(machine::Machine& pc, const std::string& text) {
  ConsoleClear(pc);
  ConsoleWriteLine(pc, "");
  ConsoleWriteLine(pc, text);
}

// A scan shows its progress on rows 3 and 4; one that meets a fatal error
// has shown its message and requests the program's end: the callers return.
ScanOutcome Scan(machine::Machine& pc, const ProgramServices& services, const ScanOptions& options,
                 const std::string& base, const std::string& mask, int& count, int mode) {
  int abort = 0;
  ScanProgressPrinter progress(pc);
  ScanOutcome outcome =
      ScanDirectory(services.dos, services.records, progress, options, base, mask, count, abort, mode);
  // The outcome is still returned, so each caller checks `pc.EndRequested()` rather than the
  // outcome.
  if (outcome.Failed()) pc.RequestEnd(machine::kFailureExitStatus);
  return outcome;
}

// A full list says on the message line how many files it could not hold
// (the beep alone told nobody what was missing), and that /E holds more;
// files whose path is too long to list are named there too.
std::string FilesLeftOutText(bool emsRequested, const ScanOutcome& outcome) {
  std::string text;
  if (outcome.leftOut > 0) {
    // Example: 1 file left out with leftOutAtLeast false gives singular " file"; with
    // leftOutAtLeast true it reads " or more files", always plural.
    text = "List FULL!" + MessageNumber(outcome.leftOut);
    if (outcome.leftOutAtLeast) text += " or more";
    text += outcome.leftOut == 1 && !outcome.leftOutAtLeast ? " file" : " files";
    text += " not listed";
  }
  if (outcome.tooLong > 0) {
    if (text.empty()) {
      // When the list was not full, the path-too-long count opens the sentence with
      // std::to_string; otherwise it is appended as ";" plus MessageNumber and " more".
      text = std::to_string(outcome.tooLong) + (outcome.tooLong == 1 ? " file" : " files") + " not listed";
    } else {
      text += ";" + MessageNumber(outcome.tooLong) + " more";
    }
    text += ": path too long";
  }
  // The /E hint appears only when the list was full and EMS was not already requested.
  if (outcome.leftOut > 0 && !emsRequested) text += "; /E lists more";
  return text + ".";
}

void ReportFilesLeftOut(machine::Machine& pc, const Theme& theme, bool emsRequested,
                        const ScanOutcome& outcome) {
  // With nothing missed, the message row keeps whatever it showed before.
  if (outcome.leftOut == 0 && outcome.tooLong == 0) return;
  ClearMessageRow(pc, theme);
  // Starting at column 2, at most 78 characters keep the text within the 80-column row.
  ScreenPrint(pc, FilesLeftOutText(emsRequested, outcome).substr(0, 78), 0, kMessageRow, 2,
              theme.colours.AlertAttr);
}

// A failure is reported on a cleared screen (the file array's message after
// an empty line) and the pass goes on after a key.
void EmptyArray(machine::Machine& pc, RecordStore& records, int array, int capacity, const char* message) {
  // A zero status means success and shows nothing.
  int32_t size = 0;  // emptying keeps the array's memory: no size is looked at
  int status = 0;
  records.StoreControl(kStoreEmpty, array, size, capacity, status);
  if (status == 0) return;
  ConsoleClear(pc);
  // Only the file array's message is preceded by an empty line.
  if (array == FileArray) ConsoleWriteLine(pc, "");
  ConsoleWriteLine(pc, message + MessageNumber(status));
  WaitOneKey(pc);
}

// The tree of the current drive is built once per drive.
void BuildDirectoryTree(machine::Machine& pc, const ProgramServices& services, BrowserSession& session,
                        const RunOptions& options) {
  // The tree is rebuilt from an empty array, with the root as record 1.
  EmptyArray(pc, services.records, DirArray, kDirArrayCount,
             "OCLOG 033 Error releasing memory for array #2 error=");
  const std::string root = session.currentDrive + ":\\";
  int status = 0;
  // PutRecord's status is not checked here.
  services.records.PutRecord(DirArray, 1, EncodeNewDirRow(root), status);
  session.dirRecordCount = 1;
  // The count starts at 1 so the scan appends after the root record.
  int count = 1;
  ScanOptions scan = ScanOptionsOf(session, options);
  // Recursion fills the array with every directory under the root, whatever the session's own scan
  // options say.
  scan.recurse = true;
  const ScanOutcome outcome = Scan(pc, services, scan, root, "*.*", count, kScanDirectoryMode);
  // On a fatal end the count stays 1 and the left-out figures keep their old values.
  if (pc.EndRequested()) return;
  session.dirRecordCount = static_cast<uint16_t>(count);
  session.dirLeftOut = outcome.leftOut;
  session.dirLeftOutAtLeast = outcome.leftOutAtLeast;
}

// F10 chose a drive: the directory there is picked in its drawn tree and
// becomes the one the next scan reads.
void ChangeDirectory(machine::Machine& pc, const ProgramServices& services, BrowserSession& session,
                     const RunOptions& options, const Theme& theme) {
  const ColourScheme& colours = theme.colours;
  // Rows 3 and 4 are blanked because the scan prints its progress there.
  ScreenPrintKeep(pc, std::string(78, ' '), 0, 3, 2);
  ScreenPrintKeep(pc, std::string(78, ' '), 0, 4, 2);
  ScreenBox(pc, colours.BoxAttr, 2, colours.BoxAttr, 0, 10, 25, 15, 63);
  ScreenPrint(pc, "Working!", 0, 12, 40, colours.WorkingAttr);
  // The file list counts as empty from here, since the next pass scans a new path.
  session.fileCount = 0;
  if (session.dirRecordCount < 1) BuildDirectoryTree(pc, services, session, options);
  if (pc.EndRequested()) return;
  // A drive with only its root has no tree to pick from, so the root becomes the scan path.
  if (session.dirRecordCount == 1) {
    session.scanPath = session.currentDrive + ":\\";
    return;
  }
  const TreeFigures figures{session.drive.volumeLabel, session.dirLeftOut, session.dirLeftOutAtLeast};
  // The chosen path is stored as the drive's current directory as well, so the tree opens on it
  // the next time.
  session.scanPath = DirectoryTree(pc, services.records, session.drive.currentDirectory, figures, session.treeMouse,
                                   colours.NormalAttr, colours.AlertAttr, colours.TreeAttr, session.dirRecordCount);
  session.drive.currentDirectory = session.scanPath;
}

void MainLoop(machine::Machine& pc, const ProgramServices& services, BrowserSession& session,
              const RunOptions& options, const Theme& theme, const ReservedArrays& arrays) {
  const ColourScheme& colours = theme.colours;
  // Built once and shared by every pass of the loop.
  const BrowserCommands commands = ProgramCommands(services, arrays);
  while (true) {
    DrawMainFrame(pc, colours.NormalAttr, colours.HeadAttr);
    DrawKeyLegend(pc, colours.TitleAttr, colours.PanelAttr, session.drive.volumeLabel);
    // Each pass empties the file array first, so a rescan never appends to the previous list.
    EmptyArray(pc, services.records, FileArray, arrays.maxFileRecords,
               "OCLOG 032 Error releasing memory for array #1 error=");
    int count = 0;
    const ScanOutcome outcome = Scan(pc, services, ScanOptionsOf(session, options), session.scanPath,
                                     session.maskName + "." + session.maskExt, count, dos::kAttrAllEntries);
    if (pc.EndRequested()) return;
    ReportFilesLeftOut(pc, theme, options.emsRequested, outcome);
    session.fileCount = static_cast<int16_t>(count);
    const BrowserExit ended =
        Browse(pc, session, options, theme, {services.records, services.dos, services.conventional}, commands);
    if (pc.EndRequested()) return;
    // A rescan keeps the same path; a directory change picks a new one first; any other exit
    // leaves the loop for the normal exit.
    if (ended == BrowserExit::kRescan) {
      session.fileCount = 0;
    } else if (ended == BrowserExit::kChangeDirectory) {
      ChangeDirectory(pc, services, session, options, theme);
      session.fileCount = 0;
      if (pc.EndRequested()) return;
    } else {
      return;
    }
  }
}

// Unlike EmptyArray, this neither clears the screen nor waits, so both release messages can stack
// at the bottom of the screen.
void ReleaseArray(machine::Machine& pc, RecordStore& records, int array, int capacity, const char* message) {
  int32_t size = 0;
  int status = 0;
  records.StoreControl(kStoreRelease, array, size, capacity, status);
  if (status == 0) return;
  ConsoleWriteLine(pc, "");
  ConsoleWriteLine(pc, message + MessageNumber(status));
}

int ExitSequence(machine::Machine& pc, const ProgramServices& services, const ReservedArrays& arrays) {
  ConsoleClear(pc);
  pc.SetCursor(0, 24, 1, 0x0607);
  // Messages from the releases are written from the bottom row.
  ConsoleLocate(pc, 24, 1);
  ReleaseArray(pc, services.records, FileArray, arrays.maxFileRecords,
               "OCLOG 021 Error releasing memory #1 error=");
  ReleaseArray(pc, services.records, DirArray, kDirArrayCount,
               "OCLOG 022 Error releasing memory #2 error=");
  // The reserved bytes go back to the heap only after both arrays are released.
  services.conventional.GrowHeap(arrays.reservedBytes);
  // The result is 0 even when a release reported an error.
  return 0;
}

// Finds the starting drive and its directory; false sends the program to
// its exit sequence.
bool FindStartingDirectory(machine::Machine& pc, dos::DosFiles& dos, BrowserSession& session,
                           const Theme& theme) {
  int drive = 0;
  std::string path;
  int status = 0;
  DirService(dos, 1, drive, path, status);
  // A failure here shows its message on a cleared screen and waits for a key before the caller
  // runs the exit sequence.
  if (status != 0) {
    ScreenMessage(pc, "Error trying to determine default drive at startup");
    ConsoleWriteLine(pc, "OCLOG 020 Error = " + MessageNumber(status));
    WaitOneKey(pc);
    return false;
  }
  // The drive number is turned into a letter: 3 + 64 gives 'C'.
  session.currentDrive = std::string(1, static_cast<char>(drive + 64));
  std::string driveText = session.currentDrive;
  const ColourScheme& colours = theme.colours;
  const std::optional<DriveFigures> figures = ReadDriveInfo(
      pc, dos, driveText, colours.BoxAttr, colours.WorkingAttr, colours.AlertAttr, session.lastShownError);
  // An empty result can also come with an end request, which RunStartupAndMainLoop checks before
  // anything else.
  if (!figures) return false;
  session.drive = *figures;
  session.scanPath = driveText;
  session.currentDrive = driveText.substr(0, 1);
  return true;
}

}  // namespace

uint16_t StartPanel(machine::Machine& pc, uint8_t outerAttr, uint8_t innerAttr) {
  // The cursor stays hidden from here, until ExitSequence sets it again.
  pc.SetCursor(0, 0, 0, kHiddenCursor);
  ConsoleClear(pc);
  ScreenBox(pc, outerAttr, 1, outerAttr, 0, 3, 1, 20, 80);
  for (int row = 4; row <= 19; ++row) {
    ScreenPrint(pc, std::string(78, '\xB0'), 0, row, 2, 0x0F);
  }
  ScreenBox(pc, innerAttr, 2, innerAttr, 0, 6, 10, 11, 70);
  // Repaints the cells just below and just right of the inner box in attribute 0x07.
  ScreenPaint(pc, 0, 12, 12, 0x07, 60);
  for (int row = 7; row <= 11; ++row) ScreenPaint(pc, 0, row, 71, 0x07, 1);
  // The four fixed lines go on rows 6 to 9; the version line goes on row 10.
  for (int i = 0; i < 4; ++i) CentredLine(pc, kAboutLines[i], 6 + i, innerAttr);
  CentredLine(pc, VersionLine(), 10, innerAttr);
  uint16_t mouseButtonCount = 0;
  MouseReset(pc, mouseButtonCount);
  WarningBeep(pc);
  uint16_t character = 0, scan = 0, left = 0, right = 0;
  // Mouse buttons end the wait only when the reset found a mouse.
  WaitKeyOrMouse(pc, mouseButtonCount != 0 ? 1 : 0, character, scan, left, right);
  return mouseButtonCount;
}

int RunStartupAndMainLoop(machine::Machine& pc, const ProgramServices& services, const RunOptions& options,
                          const Theme& theme) {
  BrowserSession session = StartingSession(options);
  session.mouseButtonCount = StartPanel(pc, theme.colours.NormalAttr, theme.colours.AlertAttr);
  const ReservationOutcome reservation = ReserveArrayMemory(services.conventional, services.expanded,
                                                            services.records, options.emsRequested);
  // On failure the report is shown and a fatal end is requested; the returned 0 is not the exit
  // status, because RunProgram takes the end's status instead.
  if (!reservation.Ok()) {
    ShowReservationReport(pc, reservation);
    pc.RequestEnd(machine::kFailureExitStatus);
    return 0;
  }
  const ReservedArrays& arrays = reservation.arrays;
  if (session.mouseButtonCount != 0) {
    // With a mouse present, its pointer is moved to the top row and the tree dialog is told to use
    // it.
    MouseSetPosition(pc, 320, 0);
    session.treeMouse = 1;
  }
  DrawTitleBar(pc, theme);
  if (!FindStartingDirectory(pc, services.dos, session, theme)) {
    // An end requested while the drive was being read skips ExitSequence, as a fatal end does
    // after MainLoop.
    if (pc.EndRequested()) return 0;
    ExitSequence(pc, services, arrays);
    return machine::kFailureExitStatus;
  }
  MainLoop(pc, services, session, options, theme, arrays);
  // A fatal end leaves the arrays to the process's end, as the report asked.
  if (pc.EndRequested()) return 0;
  return ExitSequence(pc, services, arrays);
}

}  // namespace quirval::shell
