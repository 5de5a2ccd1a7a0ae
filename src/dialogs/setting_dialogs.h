// The six forms that change the settings steering branding and listing:
// scramble base, drive, file mask, file offset, password and brand text.
// Five are pop-up boxes over the middle of the list; the file-mask form
// takes over rows 2 to 25. None restores what it covers and none shows an
// error: an answer that is refused simply leaves the setting as it was.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/settings.h"
#include "machine/platform.h"

namespace quirval {

// Row 12 of every pop-up: the Enter picture, then how to leave unchanged.
extern const std::string_view kReturnLine;

// Runs a field of the given width from the initial text and returns the
// text entered; key is the ending key. The key starts as Esc, so a field
// that cannot run (its initial text does not fit) counts as refused.
std::string AskField(platform::Machine& pc, std::string_view initial, size_t width, int row,
                     int column, uint16_t attribute, uint16_t& key);

// Scramble base 1 to 126; changed = 1 when the base was set to a new value.
void AskScrambleBase(platform::Machine& pc, Settings& settings, uint16_t boxAttr,
                     uint16_t fieldAttr, uint16_t& changed);

// An upper-case letter "A".."Z", or an empty text for no change. Changes no
// setting: whether the drive can be read is found out by whoever uses it.
std::string AskDriveLetter(platform::Machine& pc, const Settings& settings, uint16_t boxAttr,
                           uint16_t fieldAttr);

// Name and extension masks (changed = 1 when both were given and
// confirmed), recursion turned off for a mask that is not "*.*", and the
// COM/EXE-only switch.
void AskFileMask(platform::Machine& pc, Settings& settings, uint16_t fieldAttr, uint16_t& changed);

// The signed adjustment of the brand search position; changed = 1 when a
// different value was entered.
void AskOffset(platform::Machine& pc, Settings& settings, uint16_t boxAttr, uint16_t fieldAttr,
               uint16_t& changed);

// The password of the brand lock, typed into a masked field; changed = 1
// whenever the edit was not ended with Esc.
void AskPassword(platform::Machine& pc, Settings& settings, uint16_t boxAttr, uint16_t fieldAttr,
                 uint16_t& changed);

// The brand text: up to 30 characters, stored padded to 31; an empty answer
// keeps the old one.
void AskBrandText(platform::Machine& pc, Settings& settings, uint16_t boxAttr, uint16_t fieldAttr);

}  // namespace quirval
