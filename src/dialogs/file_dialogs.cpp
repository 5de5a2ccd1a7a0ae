/*
 * Draws the delete, rename and attribute pop-ups, reads the answers through AskField, and for
 * rename and attributes changes the file itself with RenameFile or FileAttributes on directory +
 * name. The attribute form keeps its three On/Off states in a string array. EditStates cycles
 * through that array while ShowStates paints the labels, and the states become the record's
 * letters only after a Y answer. Each dialog reports through its error out-parameter: -1 for Esc,
 * and 0 when nothing was changed or the change went through.
 */
#include "dialogs/file_dialogs.h"

#include "dos/dos_names.h"

#include <array>
#include <string>

#include "dialogs/setting_dialogs.h"
#include "fileops/file_moves.h"
#include "console/console_output.h"
#include "console/keyboard.h"
#include "console/screen.h"

namespace quirval::dialogs {

using console::MessageNumber;
using console::MouseHide;
using console::MousePosition;
using console::MouseShow;
using console::ScreenBox;
using console::ScreenPrint;
using console::ScreenPrintKeep;
using console::ScreenRead;
using console::UpperCaseInPlace;
using console::WaitKeyOrMouse;
using fileops::AttributeWordFromLetters;
using fileops::FileAttributes;
using fileops::FileContext;
using fileops::RenameFile;

namespace {

constexpr uint16_t kEscKey = 27;
constexpr uint16_t kUpKey = 72;
constexpr uint16_t kDownKey = 80;
constexpr std::string_view kStopLine = "\"\x11\xD9\" for no change, \"Esc\" to stop.";
constexpr std::string_view kOn = "On ";
constexpr std::string_view kOff = "Off";

// Column that centres the text on the given column: a 12-character name centred on 43 starts at
// 37.
int NameColumn(int centre, const std::string& name) { return centre - static_cast<int>(name.size()) / 2; }

// The three states of the attribute form: their labels and where they stand.
struct AttributeField {
  const char* label;
  // Letter written into the attribute letters when this state is On.
  char letter;
  // labelColumn plus the label's length lands on stateColumn (27 + 10 = 37), so the state printed
  // after the label sits exactly where its field is later edited.
  int labelColumn;
  int stateColumn;
};
constexpr std::array<AttributeField, 3> kAttributeFields = {{
    {"Read only ", 'R', 27, 37},
    {"Hidden ", 'H', 41, 48},
    {"System ", 'S', 52, 59},
}};

// Prints each label followed by its state on one row, for example "Read only On " at column 27.
void ShowStates(machine::Machine& pc, const std::array<std::string, 3>& states, int row,
                uint8_t attr) {
  for (size_t i = 0; i < kAttributeFields.size(); ++i) {
    ScreenPrint(pc, kAttributeFields[i].label + states[i], 0, row, kAttributeFields[i].labelColumn,
                attr);
  }
}

// Runs the three fields until Esc; true when a change was noted.
bool EditStates(machine::Machine& pc, std::array<std::string, 3>& states, uint8_t fieldAttr) {
  bool changed = false;
  size_t i = 0;
  while (true) {
    uint16_t key = 0;
    std::string entered =
        AskField(pc, states[i], 3, 15, kAttributeFields[i].stateColumn, fieldAttr, key);
    // Up or Down flips the current field and redraws it without moving on, so repeated presses
    // keep toggling the same state.
    if (key == kUpKey || key == kDownKey) {
      states[i] = states[i] == kOn ? std::string(kOff) : std::string(kOn);
      ScreenPrintKeep(pc, states[i], 0, 15, kAttributeFields[i].stateColumn);
      changed = true;
      continue;
    }
    UpperCaseInPlace(entered);
    // The field starts with the state: ON typed over "Off" leaves "ONF",
    // and OFF over "On " is "OFF". What was typed is read from the start.
    const bool typedOff = entered.rfind("OFF", 0) == 0;
    const bool typedOn = !typedOff && entered.rfind("ON", 0) == 0;
    if (typedOff || typedOn) {
      states[i] = typedOn ? std::string(kOn) : std::string(kOff);
      changed = true;
    }
    // The stored state is redrawn whatever was typed, so text that is neither ON nor OFF is wiped
    // back to the old state.
    ScreenPrintKeep(pc, states[i], 0, 15, kAttributeFields[i].stateColumn);
    // Enter and any other ending key move to the next field, wrapping from System back to Read
    // only.
    i = (i + 1) % kAttributeFields.size();
    // Esc ends the loop only after its field's text has been taken in, so a state typed just
    // before Esc still counts.
    if (key == kEscKey) return changed;
  }
}

}  // namespace

uint8_t DeleteConfirm(machine::Machine& pc, int& fileCount, uint8_t colour, bool mouse) {
  std::string word = " files";
  if (fileCount < 1) {
    fileCount = 1;
    word = " file";
  }
  ScreenBox(pc, colour, 2, colour, 0, 12, 25, 15, 55);
  ScreenPrint(pc, "You are about to delete", 0, 13, 28, colour);
  ScreenPrint(pc, MessageNumber(fileCount) + word + " continue (Y/N)", 0, 14, 26, colour);
  if (mouse) MouseShow(pc);
  uint16_t character = 0, scan = 0, left = 0, right = 0;
  // With a mouse, waits for either a key or a button; the character or the left-button value is
  // checked next.
  WaitKeyOrMouse(pc, mouse ? 1 : 0, character, scan, left, right);
  if (mouse && left != 0) {
    int x = 0, y = 0;
    MousePosition(pc, x, y);
    std::string cell(1, ' ');
    // Pixel position divided by 8 gives the text cell, plus one for the 1-based row and column;
    // the character there is read back from the screen.
    ScreenRead(pc, cell, 0, y / 8 + 1, x / 8 + 1, 1);
    // Row 14, the line holding "(Y/N)", is the only row where a clicked Y counts.
    character = cell == "Y" && y / 8 == 13 ? 'Y' : 0;
  }
  if (mouse) MouseHide(pc);
  // Lower-case letters are upper-cased by ASCII offset: 'y' (121) becomes 'Y' (89).
  if (character >= 'a' && character <= 'z') character -= 32;
  return static_cast<uint8_t>(character);
}

void RenameDialog(machine::Machine& pc, FileContext& ctx, const std::string& directory,
                  std::string& name, int& error, uint8_t boxAttr, uint8_t fieldAttr) {
  error = 0;
  ScreenBox(pc, boxAttr, 2, boxAttr, 0, 10, 25, 14, 63);
  ScreenPrint(pc, "Enter NEW file NAME", 0, 11, 35, boxAttr);
  ScreenPrint(pc, kStopLine, 0, 12, 27, boxAttr);
  uint16_t key = 0;
  // The 12-wide field is centred on column 43 and starts with the current name.
  std::string entered = AskField(pc, name, 12, 13, NameColumn(43, name), fieldAttr, key);
  if (key == kEscKey) {
    error = -1;
    return;
  }
  UpperCaseInPlace(entered);
  while (!entered.empty() && entered.back() == ' ') entered.pop_back();
  // Blanks were trimmed, so retyping the same name or clearing the field returns with error 0 and
  // no rename.
  if (entered == name || entered.empty()) return;
  // A new name, not a path: a separator, a drive or ".." would move the file.
  if (entered.find_first_of("\\/:") != std::string::npos || !dos::IsValid83(entered)) {
    // Anything that is not a plain 8.3 name is refused with the access-denied number before any
    // rename is tried.
    error = dos::kDosAccessDenied;
    return;
  }
  // Both paths share the directory, so the file stays where it is and only its name changes.
  RenameFile(ctx, directory + name, directory + entered, error);
  if (error != 0) return;
  name = entered;
  // Padded back to 12 characters: "A.TXT" becomes "A.TXT" followed by seven blanks.
  name.resize(12, ' ');
}

void AttributeDialog(machine::Machine& pc, FileContext& ctx, const std::string& directory,
                     const std::string& name, std::string& letters, int& error, uint8_t boxAttr,
                     uint8_t fieldAttr) {
  error = 0;
  // Short letters are padded with dots so indexes 0-3 are always valid: "R" becomes "R...".
  letters.resize(4, '.');
  ScreenBox(pc, boxAttr, 2, boxAttr, 0, 10, 25, 17, 63);
  ScreenPrint(pc, "Enter NEW file attributes", 0, 11, 29, boxAttr);
  ScreenPrint(pc, kStopLine, 0, 12, 27, boxAttr);
  std::array<std::string, 3> states;
  for (size_t i = 0; i < states.size(); ++i) {
    // Any letter other than a dot counts as On.
    states[i] = letters[i] != '.' ? std::string(kOn) : std::string(kOff);
  }
  // Row 13 keeps the old states, row 14 a marker under each field, and row 15 the states being
  // edited.
  ShowStates(pc, states, 13, boxAttr);
  ScreenPrint(pc, name, 0, 16, NameColumn(44, name), boxAttr);
  for (const auto& field : kAttributeFields) ScreenPrintKeep(pc, "\x19", 0, 14, field.stateColumn);
  ShowStates(pc, states, 15, boxAttr);

  // When nothing was toggled or typed, the name line is blanked and error stays 0.
  if (!EditStates(pc, states, fieldAttr)) {
    ScreenPrint(pc, std::string(35, ' '), 0, 16, 27, boxAttr);
    return;
  }
  ScreenPrint(pc, "Make changes (Y/N) Esc=Abort ?", 0, 16, 29, boxAttr);
  uint16_t key = 0;
  // The one-character answer field starts filled with Y.
  std::string answer = AskField(pc, "Y", 1, 16, 60, fieldAttr, key);
  if (key == kEscKey) {
    error = -1;
    return;
  }
  UpperCaseInPlace(answer);
  // Any answer but Y leaves both the file and the letters alone, with error 0.
  if (answer != "Y") return;
  // Copying letters keeps the fourth letter as it was, and only the first three are rebuilt:
  // "R..A" with Off, On, Off gives ".H.A".
  std::string changed = letters;
  for (size_t i = 0; i < states.size(); ++i) {
    changed[i] = states[i] == kOn ? kAttributeFields[i].letter : '.';
  }
  uint16_t word = AttributeWordFromLetters(changed);
  FileAttributes(ctx, directory + name, 2, word, error);
  // The record's letters change only when FileAttributes reports success.
  if (error == 0) letters = changed;
}

}  // namespace quirval::dialogs
