// The six forms that change the settings steering branding and listing:
// scramble base, drive, file mask, file offset, password and brand text.
// Five are pop-up boxes over the middle of the list; the file-mask form
// takes over rows 2 to 25. None restores what it covers and none shows an
// error: an answer that is refused simply leaves the setting as it was.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "dos/secrets.h"
#include "machine/machine.h"

namespace quirval::dialogs {

// Row 12 of every pop-up: the Enter picture, then how to leave unchanged.
extern const std::string_view kReturnLine;

// The brand text as the listing keeps it: 30 characters and the place of
// the check byte the brand code writes after them.
constexpr int kBrandTextLength = 31;

// What a form that edits one setting gives back: the value (as it was when
// the answer is refused) and whether it counts as changed (the listing is
// then read again).
template <typename T>
struct EditedSetting {
  T value;
  bool changed = false;
};

// The listing's file mask and the two switches its form also sets.
struct FileMask {
  std::string name = "*";
  std::string ext = "*";
  bool recurse = false;        // subdirectories too
  bool brandableOnly = false;  // COM/EXE (brand candidates) only
};

// Runs a field of the given width from the initial text and returns the
// text entered; key is the ending key. The key starts as Esc, so a field
// that cannot run (its initial text does not fit) counts as refused.
std::string AskField(machine::Machine& pc, std::string_view initial, size_t width, int row,
                     int column, uint16_t attribute, uint16_t& key);

// Scramble base 1 to 126; changed when the base was set to a new value.
EditedSetting<uint16_t> AskScrambleBase(machine::Machine& pc, uint16_t base, uint16_t boxAttr,
                                        uint16_t fieldAttr);

// An upper-case letter "A".."Z", or an empty text for no change; the field
// starts with the current drive's letter. Whether the drive can be read is
// found out by whoever uses it.
std::string AskDriveLetter(machine::Machine& pc, std::string_view currentDrive, uint16_t boxAttr,
                           uint16_t fieldAttr);

// Name and extension masks (changed when both were given and confirmed),
// recursion turned off for a mask that is not "*.*", and the COM/EXE-only
// switch.
EditedSetting<FileMask> AskFileMask(machine::Machine& pc, const FileMask& mask, uint16_t fieldAttr);

// The signed adjustment of the brand search position; changed when a
// different value was entered.
EditedSetting<int16_t> AskOffset(machine::Machine& pc, int16_t offset, uint16_t boxAttr, uint16_t fieldAttr);

// The password of the brand lock, typed into a masked field; changed
// whenever the edit was not ended with Esc.
EditedSetting<dos::SecretString> AskPassword(machine::Machine& pc, std::string_view password,
                                                  uint16_t boxAttr, uint16_t fieldAttr);

// The brand text: up to 30 characters, given back padded to 31; an empty
// answer keeps the old one.
std::string AskBrandText(machine::Machine& pc, const std::string& brandText, uint16_t boxAttr,
                         uint16_t fieldAttr);

}  // namespace quirval::dialogs
