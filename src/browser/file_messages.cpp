/*
 * Turns file-operation failures into message-line text and shows them. It also wraps the brand and
 * unbrand operations so that their failures appear in a chosen colour. FailureText picks the text,
 * FileMessagePrinter::Failed shows it with a bell and a wait, and BrandFile and UnbrandFile set
 * the printer's colour before each operation.
 */
#include "browser/file_messages.h"

#include "machine/machine.h"
#include "console/console_output.h"

namespace quirval::browser {

using brand::BrandListedFile;
using brand::BrandTarget;
using brand::UnbrandListedFile;
using console::MessageNumber;
using fileops::FileFailure;
using fileops::FileStep;
using fileops::FileWork;
using fileops::kErrorDiskFull;

namespace {

std::string OclogText(const char* number, int code, const char* where) {
  return std::string("OCLOG ") + number + " Error:" + MessageNumber(code) + " occured in " + where + "!";
}

}  // namespace

std::string FailureText(FileWork work, const FileFailure& failure) {
  // This is checked before the work, so a time-restore failure reads OCLOG 031 for copy, brand and
  // unbrand alike, even with the disk-full code.
  if (failure.step == FileStep::kTimeRestore) {
    return OclogText("031", failure.code, "resetting file date/time");
  }
  switch (work) {
    case FileWork::kCopy:
      return failure.code == kErrorDiskFull ? "Disk FULL!" : OclogText("024", failure.code, "copying files");
    case FileWork::kBrand:
      return failure.code == kErrorDiskFull ? "Disk FULL!" : OclogText("023", failure.code, "BRANDING files");
    case FileWork::kUnbrand:
      // Unbrand has no disk-full text, so every code falls through to OCLOG 034.
      break;
  }
  return OclogText("034", failure.code, "UNBRANDING files");
}

void FileMessagePrinter::Failed(FileWork work, const FileFailure& failure) {
  // The line is cleared first so that no part of the old text shows past a shorter message.
  line_.Clear();
  line_.Show(kMessageColumn, FailureText(work, failure), alertAttr_);
  if (failure.partialCopyRemoved) line_.Show(kTempMessageColumn, "Removing Temp file!", alertAttr_);
  if (told_) told_(failure.code);
  line_.Beep();
  // A copy failure waits two seconds, but a copy's time-restore failure waits one, like the rest.
  const bool copyFailed = work == FileWork::kCopy && failure.step != FileStep::kTimeRestore;
  WaitSeconds(line_, copyFailed ? 2 : 1);
}

ScreenFileContext::ScreenFileContext(machine::Machine& pc, dos::DosFiles& dos, dos::DosMemory& memory)
    : ScreenLineHolder(pc, memory), MessageLineFiles(dos, screenLine) {}

bool BrandFile(MessageLineFiles& files, BrandTarget& target, std::string_view block, uint8_t alertAttr) {
  files.printer.SetAlertAttr(alertAttr);
  if (BrandListedFile(files.ctx, target, block).Done()) return true;
  // The line is blanked after the printer's wait, so a failed brand leaves no text, while a failed
  // unbrand keeps its message.
  files.line.Clear();
  return false;
}

bool UnbrandFile(MessageLineFiles& files, BrandTarget& target, uint8_t alertAttr) {
  files.printer.SetAlertAttr(alertAttr);
  return UnbrandListedFile(files.ctx, target).Done();
}

}  // namespace quirval::browser
