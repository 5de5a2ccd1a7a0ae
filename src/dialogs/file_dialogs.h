// The dialogs of the delete, rename and attribute commands: the delete
// question, the new name and the attribute form. Rename and attributes
// change the file themselves through the file primitives.
#pragma once

#include <cstdint>
#include <string>

#include "fileops/file_primitives.h"
#include "machine/machine.h"

namespace quirval::dialogs {

// "You are about to delete" n " files continue (Y/N)". fileCount below 1
// becomes 1 and the word " file". The answer upper-cased; a left click on
// the "Y" of "(Y/N)" answers 'Y', a click elsewhere 0.
uint8_t DeleteConfirm(machine::Machine& pc, int& fileCount, uint8_t colour, bool mouse);

// Asks for a new name of directory + name. error: -1 Esc, 0 no change or
// renamed (name then holds the new name, 12 characters), else RenameFile's
// DOS number. An empty entry changes nothing.
void RenameDialog(machine::Machine& pc, fileops::FileContext& ctx, const std::string& directory,
                  std::string& name, int& error, uint8_t boxAttr, uint8_t fieldAttr);

// Edits the read-only, hidden and system states of directory + name.
// letters: the record's four attribute letters ("R.SA"); positions 1-3
// come back as the new states when the change was made. error: -1 Esc at
// the question, 0 nothing to do or done, else FileAttributes' code.
void AttributeDialog(machine::Machine& pc, fileops::FileContext& ctx, const std::string& directory,
                     const std::string& name, std::string& letters, int& error, uint8_t boxAttr,
                     uint8_t fieldAttr);

}  // namespace quirval::dialogs
