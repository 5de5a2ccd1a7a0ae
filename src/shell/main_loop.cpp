#include "shell/main_loop.h"

#include <string>

#include "browser/browser.h"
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
#include "machine/platform.h"
#include "shell/command_line.h"
#include "shell/reservation_report.h"
#include "sysinfo/system_info_screen.h"

namespace quirval {

namespace {

constexpr int kDirArrayCount = 1000;
constexpr uint8_t kScanInfo = 0x17;  // I

// The commands the browser calls by key that live above it: the
// information screen. The brand and file commands live in the browser.
BrowserCommands ProgramCommands(const ProgramServices& services) {
  BrowserCommands commands;
  // The information pages cover everything below the title bar, and an
  // array error clears the title bar too: the whole screen is drawn again.
  commands[kScanInfo] = [&services](BrowserState& state) {
    SystemInfoScreen(state.pc, {services.probes, services.records, services.conventional, services.expanded},
                     state.settings, state.settings.ReservedBytes);
    DrawTitleBar(state.pc, state.settings);
    RedrawScreen(state, true);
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

void WaitOneKey(platform::Machine& pc) {
  uint16_t shift = 0, scan = 0, character = 0;
  GetKeyAt(pc, 0, 0, 0, 0, shift, scan, character);
}

void CentredLine(platform::Machine& pc, std::string_view text, int row, uint8_t attr) {
  ScreenPrint(pc, text, 0, row, 40 - static_cast<int>(text.size()) / 2, attr);
}

// A message on a cleared screen.
void ScreenMessage(platform::Machine& pc, const std::string& text) {
  ConsoleClear(pc);
  ConsoleWriteLine(pc, "");
  ConsoleWriteLine(pc, text);
}

// A scan shows its progress on rows 3 and 4; one that meets a fatal error
// has shown its message and requests the program's end: the callers return.
ScanOutcome Scan(platform::Machine& pc, const ProgramServices& services, const Settings& settings,
                 const std::string& base, const std::string& mask, int& count, int mode) {
  int abort = 0;
  ScanProgressPrinter progress(pc);
  ScanOutcome outcome =
      ScanDirectory(services.dos, services.records, progress, settings, base, mask, count, abort, mode);
  if (outcome.Failed()) pc.RequestEnd(platform::kFailureExitStatus);
  return outcome;
}

// A full list says on the message line how many files it could not hold
// (the beep alone told nobody what was missing), and that /E holds more;
// files whose path is too long to list are named there too.
std::string FilesLeftOutText(const Settings& settings, const ScanOutcome& outcome) {
  std::string text;
  if (outcome.leftOut > 0) {
    text = "List FULL!" + MessageNumber(outcome.leftOut);
    if (outcome.leftOutAtLeast) text += " or more";
    text += outcome.leftOut == 1 && !outcome.leftOutAtLeast ? " file" : " files";
    text += " not listed";
  }
  if (outcome.tooLong > 0) {
    if (text.empty()) {
      text = std::to_string(outcome.tooLong) + (outcome.tooLong == 1 ? " file" : " files") + " not listed";
    } else {
      text += ";" + MessageNumber(outcome.tooLong) + " more";
    }
    text += ": path too long";
  }
  if (outcome.leftOut > 0 && settings.EmsRequested != 1) text += "; /E lists more";
  return text + ".";
}

void ReportFilesLeftOut(platform::Machine& pc, const Settings& settings,
                        const ScanOutcome& outcome) {
  if (outcome.leftOut == 0 && outcome.tooLong == 0) return;
  ClearMessageRow(pc, settings);
  ScreenPrint(pc, FilesLeftOutText(settings, outcome).substr(0, 78), 0, kMessageRow, 2,
              settings.Colours.AlertAttr);
}

// A failure is reported on a cleared screen (the file array's message after
// an empty line) and the pass goes on after a key.
void EmptyArray(platform::Machine& pc, RecordStore& records, Settings& settings, int array, int capacity,
                const char* message) {
  int32_t size = settings.ReservedBytes;
  int status = 0;
  records.StoreControl(kStoreEmpty, array, size, capacity, status);
  settings.LastError = static_cast<uint16_t>(status);
  if (status == 0) return;
  ConsoleClear(pc);
  if (array == FileArray) ConsoleWriteLine(pc, "");
  ConsoleWriteLine(pc, message + MessageNumber(status));
  WaitOneKey(pc);
}

// The tree of the current drive is built once per drive.
void BuildDirectoryTree(platform::Machine& pc, const ProgramServices& services, Settings& settings) {
  EmptyArray(pc, services.records, settings, DirArray, kDirArrayCount,
             "OCLOG 033 Error releasing memory for array #2 error=");
  const uint16_t keptRecursion = settings.NoRecursion;
  settings.NoRecursion = 0;
  const std::string root = settings.CurrentDrive + ":\\";
  int status = 0;
  services.records.PutRecord(DirArray, 1, EncodeNewDirRow(root), status);
  settings.DirRecordCount = 1;
  int count = 1;
  const ScanOutcome outcome = Scan(pc, services, settings, root, "*.*", count, kScanDirectoryMode);
  settings.NoRecursion = keptRecursion;
  if (pc.EndRequested()) return;
  settings.DirRecordCount = static_cast<uint16_t>(count);
  settings.DirLeftOut = outcome.leftOut;
  settings.DirLeftOutAtLeast = outcome.leftOutAtLeast;
}

void ChangeDirectory(platform::Machine& pc, const ProgramServices& services, Settings& settings) {
  const ColourScheme& colours = settings.Colours;
  ScreenPrintKeep(pc, std::string(78, ' '), 0, 3, 2);
  ScreenPrintKeep(pc, std::string(78, ' '), 0, 4, 2);
  ScreenBox(pc, colours.BoxAttr, 2, colours.BoxAttr, 0, 10, 25, 15, 63);
  ScreenPrint(pc, "Working!", 0, 12, 40, colours.WorkingAttr);
  settings.FileCount = 0;
  if (settings.DirRecordCount < 1) BuildDirectoryTree(pc, services, settings);
  if (pc.EndRequested()) return;
  if (settings.DirRecordCount == 1) {
    settings.ScanPath = settings.CurrentDrive + ":\\";
    return;
  }
  DirectoryTree(pc, services.records, settings, settings.TreeMouse, colours.NormalAttr, colours.AlertAttr,
                colours.TreeAttr, settings.DirRecordCount, settings.ScanPath);
}

void MainLoop(platform::Machine& pc, const ProgramServices& services, Settings& settings) {
  const ColourScheme& colours = settings.Colours;
  const BrowserCommands commands = ProgramCommands(services);
  while (true) {
    DrawMainFrame(pc, colours.NormalAttr, colours.HeadAttr);
    DrawKeyLegend(pc, colours.TitleAttr, colours.PanelAttr, settings);
    EmptyArray(pc, services.records, settings, FileArray, settings.MaxFileRecords,
               "OCLOG 032 Error releasing memory for array #1 error=");
    int count = 0;
    const ScanOutcome outcome = Scan(pc, services, settings, settings.ScanPath,
                                     settings.MaskName + "." + settings.MaskExt, count,
                                     platform::kAttrAllEntries);
    if (pc.EndRequested()) return;
    ReportFilesLeftOut(pc, settings, outcome);
    settings.FileCount = static_cast<int16_t>(count);
    const BrowserExit ended =
        Browse(pc, settings, {services.records, services.dos, services.conventional}, commands);
    if (pc.EndRequested()) return;
    if (ended == BrowserExit::kRescan) {
      settings.FileCount = 0;
    } else if (ended == BrowserExit::kChangeDirectory) {
      ChangeDirectory(pc, services, settings);
      settings.FileCount = 0;
      if (pc.EndRequested()) return;
    } else {
      return;
    }
  }
}

void ReleaseArray(platform::Machine& pc, RecordStore& records, int array, int capacity, const char* message) {
  int32_t size = 0;
  int status = 0;
  records.StoreControl(kStoreRelease, array, size, capacity, status);
  if (status == 0) return;
  ConsoleWriteLine(pc, "");
  ConsoleWriteLine(pc, message + MessageNumber(status));
}

int ExitSequence(platform::Machine& pc, const ProgramServices& services, Settings& settings) {
  ConsoleClear(pc);
  pc.SetCursor(0, 24, 1, 0x0607);
  ConsoleLocate(pc, 24, 1);
  ReleaseArray(pc, services.records, FileArray, settings.MaxFileRecords,
               "OCLOG 021 Error releasing memory #1 error=");
  ReleaseArray(pc, services.records, DirArray, kDirArrayCount,
               "OCLOG 022 Error releasing memory #2 error=");
  services.conventional.GrowHeap(settings.ReservedBytes);
  settings.ReservedBytes = 0;
  return 0;
}

// Finds the starting drive and its directory; false sends the program to
// its exit sequence.
bool FindStartingDirectory(platform::Machine& pc, platform::DosFiles& dos, Settings& settings) {
  int drive = 0;
  std::string path;
  int status = 0;
  DirService(dos, 1, drive, path, status);
  if (status != 0) {
    ScreenMessage(pc, "Error trying to determine default drive at startup");
    ConsoleWriteLine(pc, "OCLOG 020 Error = " + MessageNumber(status));
    WaitOneKey(pc);
    return false;
  }
  settings.CurrentDrive = std::string(1, static_cast<char>(drive + 64));
  std::string driveText = settings.CurrentDrive;
  ReadDriveInfo(pc, dos, settings, driveText, settings.Colours.BoxAttr,
                settings.Colours.WorkingAttr, settings.Colours.AlertAttr);
  if (driveText == "-1") return false;
  settings.ScanPath = driveText;
  settings.CurrentDrive = driveText.substr(0, 1);
  return true;
}

}  // namespace

void StartPanel(platform::Machine& pc, Settings& settings, uint8_t outerAttr, uint8_t innerAttr) {
  pc.SetCursor(0, 0, 0, kHiddenCursor);
  ConsoleClear(pc);
  ScreenBox(pc, outerAttr, 1, outerAttr, 0, 3, 1, 20, 80);
  for (int row = 4; row <= 19; ++row) {
    ScreenPrint(pc, std::string(78, '\xB0'), 0, row, 2, 0x0F);
  }
  ScreenBox(pc, innerAttr, 2, innerAttr, 0, 6, 10, 11, 70);
  ScreenPaint(pc, 0, 12, 12, 0x07, 60);
  for (int row = 7; row <= 11; ++row) ScreenPaint(pc, 0, row, 71, 0x07, 1);
  for (int i = 0; i < 4; ++i) CentredLine(pc, kAboutLines[i], 6 + i, innerAttr);
  CentredLine(pc, VersionLine(), 10, innerAttr);
  MouseReset(pc, settings.MouseButtonCount);
  WarningBeep(pc);
  uint16_t character = 0, scan = 0, left = 0, right = 0;
  WaitKeyOrMouse(pc, settings.MouseButtonCount != 0 ? 1 : 0, character, scan, left, right);
}

int RunStartupAndMainLoop(platform::Machine& pc, const ProgramServices& services, Settings& settings) {
  const ColourScheme& colours = settings.Colours;
  StartPanel(pc, settings, colours.NormalAttr, colours.AlertAttr);
  const ReservationOutcome reservation = ReserveArrayMemory(services.conventional, services.expanded,
                                                            services.records, settings, settings.ReservedBytes);
  if (!reservation.Ok()) {
    ShowReservationReport(pc, reservation);
    pc.RequestEnd(platform::kFailureExitStatus);
    return 0;
  }
  if (settings.MouseButtonCount != 0) {
    MouseSetPosition(pc, 320, 0);
    settings.TreeMouse = 1;
  }
  DrawTitleBar(pc, settings);
  if (!FindStartingDirectory(pc, services.dos, settings)) {
    if (pc.EndRequested()) return 0;
    ExitSequence(pc, services, settings);
    return platform::kFailureExitStatus;
  }
  MainLoop(pc, services, settings);
  // A fatal end leaves the arrays to the process's end, as the report asked.
  if (pc.EndRequested()) return 0;
  return ExitSequence(pc, services, settings);
}

}  // namespace quirval
