// Removing and renaming entries by DOS path (DosFiles::Delete, CanRemove and
// Rename). Each is done to the entry in the very directory it was looked up
// in, opened under the link rules, and told to the name cache.
#pragma once

#include <string_view>

#include "dos/dos_files.h"
#include "dos/dos_host_context.h"
#include "dos/dos_name_cache.h"

namespace quirval::dos {

DosStatus DeleteEntry(DosHostContext& host, DosNameCache& names, std::string_view dosPath);
DosStatus CanRemoveEntry(DosHostContext& host, DosNameCache& names, std::string_view dosPath);
DosStatus RenameEntry(DosHostContext& host, DosNameCache& names, std::string_view fromPath,
                      std::string_view toPath);

}  // namespace quirval::dos
