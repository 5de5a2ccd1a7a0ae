// Symbolic links as the listing describes them (DosFiles::LinkInfo): the
// entry is looked at in its own directory, one name deep, and never opened.
#pragma once

#include <string_view>

#include "dos/dos_files.h"
#include "dos/dos_host_context.h"
#include "dos/dos_name_cache.h"

namespace quirval::dos {

DosStatus ReadLinkInfo(DosHostContext& host, DosNameCache& names, std::string_view dosPath, HostLinkInfo& info);

}  // namespace quirval::dos
