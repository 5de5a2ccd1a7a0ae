/*
 * Runs the browser's B and U commands on the selection. ForEachSelected hands each tagged record
 * (or the current one) to a body that checks, in a fixed order, the reasons to leave the file
 * alone. If none applies, it passes a BrandTarget built from the record to BrandFile or
 * UnbrandFile. When that succeeds, the new brand state, size and brand position go back into the
 * record, and the brand text is set or cleared. A refusal shows the file name and the reason on
 * the message line, which is cleared after every file. B first asks for the brand text when the
 * session has none.
 */
#include "browser/brand_commands.h"

#include <string>

#include "brand/brand_block.h"
#include "brand/brand_file.h"
#include "brand/pe_signature.h"
#include "browser/browser.h"
#include "browser/file_messages.h"
#include "browser/last_error.h"
#include "catalogue/directory_scanner.h"
#include "catalogue/record_codec.h"
#include "dialogs/setting_dialogs.h"

namespace quirval::browser {

using brand::BrandKey;
using brand::BrandTarget;
using brand::BrandableName;
using brand::IsSignedExecutable;
using brand::MakeBrandBlock;
using brand::TooSmallToBrand;
using brand::kBrandTextChars;
using catalogue::BrandState;
using catalogue::BrandStateOfLetter;
using catalogue::FileRowEditor;
using catalogue::FileRowView;
using catalogue::LetterOfBrandState;
using dialogs::AskBrandText;

namespace {

bool TextBlank(const std::string& brandText) {
  // Only the first kBrandTextChars characters count; an empty string is blank too, since
  // find_first_not_of on it gives npos.
  return brandText.substr(0, kBrandTextChars).find_first_not_of(' ') == std::string::npos;
}

// Copies into a BrandTarget the record fields that the brand routines use to find and check the
// file.
BrandTarget TargetOf(const std::string& record) {
  const FileRowView row(record);
  BrandTarget target;
  target.directory = row.DirPath();
  target.name = row.Name();
  target.size = row.Size();
  target.brandPos = row.BrandPosition();
  target.brandState = LetterOfBrandState(row.Brand());
  target.timeText = row.TimeText();
  target.dateText = row.DateText();
  return target;
}

// Writes back only what branding changes: the state, the size and the brand position.
void StoreTarget(std::string& record, const BrandTarget& target) {
  FileRowEditor editor(record);
  editor.SetBrand(BrandStateOfLetter(target.brandState));
  editor.SetSize(static_cast<uint64_t>(target.size));
  editor.SetBrandPosition(static_cast<uint64_t>(target.brandPos));
}

// A file skipped with a message: bell and a second's wait while the command
// still runs (always for U).
void Refuse(ScreenFileContext& files, const std::string& name, const char* why, uint8_t attr,
            bool wait) {
  // The message always appears; the bell and the one-second wait come only when wait is set.
  files.line.Show(kMessageColumn, name + why, attr);
  if (!wait) return;
  files.line.Beep();
  WaitSeconds(files.line, 1);
}

constexpr const char* kProtectedFile = " Read only/hidden/system file!";
constexpr const char* kNotBrandable = " This is NOT an EXE/COM/ZIP file!";
constexpr const char* kTooSmall = " Too small to carry a brand!";
constexpr const char* kSigned = " Signed program: a brand would break it!";
constexpr const char* kLocked = " Brand is PASSWORD LOCKED!";
constexpr const char* kNoBrand = " Has no brand to remove!";

// A command that ends before it starts leaves no tag behind.
void DropSelection(BrowserState& state, const char* stepName) {
  // Each tagged record is untagged and stored, so the store's tag marks agree with the emptied tag
  // list.
  while (!state.tags.Empty()) {
    const int k = state.tags.TakeFirst();
    FetchRecord(state, k);
    FileRowEditor(state.record).SetTagged(false);
    StoreRecord(state, k, stepName);
  }
  state.taggedCount = 0;
  state.bytesTagged = 0;
}

}  // namespace

bool BrandCommand(BrowserState& state) {
  BrowserSession& session = state.session;
  const ColourScheme& colours = state.Colours();
  // Tells the caller whether the dialog covered the screen.
  bool dialogOpened = false;
  if (TextBlank(session.brandText)) {
    // The counter of the first file goes up before its body asks for the text.
    ShowProgressCounter(state.pc, "Working =", 1, colours.ProgressAttr);
    // A blank answer means the user gave no text; nothing gets branded then.
    session.brandText = AskBrandText(state.pc, session.brandText, colours.BoxAttr, colours.HeadAttr);
    dialogOpened = true;
    if (TextBlank(session.brandText)) {
      // Returns true even though nothing ran, because the dialog still has to be painted over.
      DropSelection(state, "Store after brand");
      ClearProgressCounter(state.pc, colours.TitleAttr);
      return true;
    }
  }
  ScreenFileContext files(state.pc, state.dos, state.conventional);
  files.printer.OnFailureShown([&state](int code) { NoteShownError(state, code); });
  // Worked out once, so every file in this run is branded with the same key.
  const BrandKey key = BrandKeyOf(session, state.options);
  SelectionWalk walk;
  walk.stepName = "Store after brand";
  walk.counterLabel = "Working =";
  walk.counterAttr = colours.ProgressAttr;
  // With visitAll the body runs for deleted files and after Esc too, so it checks continueFlag
  // itself to decide what to say and whether to brand.
  walk.visitAll = true;
  ForEachSelected(state, walk, [&](BrowserState& s, int) {
    const FileRowView row(s.record);
    const std::string name(row.Name());
    const BrandState brandState = row.Brand();
    // Every file the command leaves alone says why, as long as the command
    // runs (after Esc the rest are passed over without a word).
    if (brandState == BrandState::kDeleted) {
      if (s.continueFlag) Refuse(files, name, kFileGoneText, colours.AlertAttr, true);
    } else {
      // The checks run in this order, and the first one that applies gives the message. A
      // protected file whose brand is locked is not refused as protected; it goes on to the name
      // check and then the lock.
      if (row.Protected() && brandState != BrandState::kLocked) {
        Refuse(files, name, kProtectedFile, colours.AlertAttr, s.continueFlag);
      } else if (!BrandableName(files.ctx, TargetOf(s.record))) {
        // After Esc, continueFlag is false, so refusals like this one flash on the line without a
        // bell or wait and are cleared at once.
        Refuse(files, name, kNotBrandable, colours.AlertAttr, s.continueFlag);
      } else if (brandState == BrandState::kLocked) {
        if (s.continueFlag) Refuse(files, name, kLocked, colours.AlertAttr, true);
      } else if (TooSmallToBrand(TargetOf(s.record), session.fileOffset)) {
        Refuse(files, name, kTooSmall, colours.AlertAttr, s.continueFlag);
      } else if (IsSignedExecutable(files.ctx.dos, TargetOf(s.record).FullPath())) {
        Refuse(files, name, kSigned, colours.AlertAttr, s.continueFlag);
      } else if (s.continueFlag) {
        BrandTarget target = TargetOf(s.record);
        const std::string block = MakeBrandBlock(session.brandText, key);
        // BrandFile updates target in place, and only a success is stored back into the record.
        if (BrandFile(files, target, block, colours.AlertAttr)) {
          StoreTarget(s.record, target);
          FileRowEditor(s.record).SetBrandText(session.brandText);
        }
      }
    }
    // Cleared after every file, refused or not, so the next message starts on a clean line.
    ClearMessageLine(state.pc, colours.PanelAttr);
    return true;
  });
  ClearProgressCounter(state.pc, colours.TitleAttr);
  return dialogOpened;
}

void UnbrandCommand(BrowserState& state) {
  const ColourScheme& colours = state.Colours();
  ScreenFileContext files(state.pc, state.dos, state.conventional);
  files.printer.OnFailureShown([&state](int code) { NoteShownError(state, code); });
  SelectionWalk walk;
  walk.stepName = "Storing in unbrand";
  walk.counterLabel = "Working =";
  walk.counterAttr = colours.TitleAttr;
  walk.visitAll = true;
  // Esc is polled only after a file for which the body returns true; refusals of non-readable
  // brands return true, so the user can stop those messages.
  walk.escOnlyAfterWork = true;
  ForEachSelected(state, walk, [&](BrowserState& s, int) {
    const FileRowView row(s.record);
    const std::string name(row.Name());
    const BrandState brandState = row.Brand();
    // Only a readable brand can be taken out; locked, deleted and unbranded files are refused
    // here.
    if (brandState != BrandState::kReadable) {
      // Left alone, and told why while the command runs; Esc is looked for
      // after it, as after a file unbranded, so the messages can be stopped.
      if (!s.continueFlag) return false;
      const char* why = brandState == BrandState::kLocked    ? kLocked
                        : brandState == BrandState::kDeleted ? kFileGoneText
                                                             : kNoBrand;
      Refuse(files, name, why, colours.AlertAttr, true);
      ClearMessageLine(state.pc, colours.PanelAttr);
      return true;
    }
    bool worked = false;
    // Protected and wrongly named files are refused with a bell even after Esc, and they return
    // false, so no Esc poll follows them.
    if (row.Protected()) {
      Refuse(files, name, kProtectedFile, colours.AlertAttr, true);
    } else if (!BrandableName(files.ctx, TargetOf(s.record))) {
      // A brand is taken out only where B may put one.
      Refuse(files, name, kNotBrandable, colours.AlertAttr, true);
    } else if (s.continueFlag) {
      // Counts as work even when UnbrandFile fails, so Esc is polled after every attempt.
      worked = true;
      BrandTarget target = TargetOf(s.record);
      if (UnbrandFile(files, target, colours.AlertAttr)) {
        StoreTarget(s.record, target);
        // The record keeps no brand text once its brand is removed.
        FileRowEditor(s.record).SetBrandText("");
      }
    }
    ClearMessageLine(state.pc, colours.PanelAttr);
    return worked;
  });
  ClearProgressCounter(state.pc, colours.TitleAttr);
}

}  // namespace quirval::browser
