// Symbolic links as the listing describes them.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "dos/dos_files_impl.h"
#include "dos/host_dos_files.h"

namespace quirval::platform {

DosStatus HostDosFiles::LinkInfo(std::string_view dosPath, HostLinkInfo& info) {
  info = HostLinkInfo{};
  (void)dosPath;
  return DosStatus::Success();
}

}  // namespace quirval::platform
