// Find first and find next: a directory is listed once into a snapshot
// (dos_snapshot.h), and its entries' sizes, dates and attributes are looked
// up as they are delivered. A find first on the subdirectory just delivered
// is opened through the enumeration that delivered it, and the enumeration
// a scanner comes back to after a subdirectory is taken up again without a
// new listing (see DosFiles::FindFirst).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "dos/dos_attribute_store.h"
#include "dos/dos_files.h"
#include "dos/dos_host_context.h"
#include "dos/dos_name_cache.h"
#include "dos/dos_names.h"
#include "dos/dos_snapshot.h"

namespace quirval::dos {

class DosSearches {
 public:
  DosSearches(DosHostContext& host, DosNameCache& names, DosAttributeStore& attributes)
      : host_(host), names_(names), attributes_(attributes) {}
  DosSearches(const DosSearches&) = delete;
  DosSearches& operator=(const DosSearches&) = delete;

  DosStatus FindFirst(std::string_view pattern, uint8_t attributes, DosSearch& search);
  DosStatus FindNext(DosSearch& search);
  // The open directory of the listing whose entries are being delivered,
  // when it is hostDir (-1 otherwise): a file read there is opened in it.
  int ListingDirectoryFd(const std::string& hostDir) const;

 private:
  DosStatus BuildSnapshot(char drive, const std::string& hostDir, bool driveRoot,
                          std::shared_ptr<Snapshot>& snapshot);
  // The subdirectory parent delivered as its entry index, opened through
  // the parent where its path is too long for the host.
  DosStatus BuildNestedSnapshot(const std::shared_ptr<Snapshot>& parent, size_t index,
                                std::shared_ptr<Snapshot>& snapshot);
  DosStatus SnapshotByPath(const DosPathParts& parts, bool labelOnly, const std::shared_ptr<Snapshot>& deliveredFrom,
                           const std::shared_ptr<Snapshot>& reusable, std::shared_ptr<Snapshot>& snapshot);
  void ReopenParent(const Snapshot& ending);
  // A search for the volume label alone: the label comes from the drive's
  // name, so the directory is looked at but not read.
  DosStatus BuildLabelSnapshot(const Resolved& dir, std::shared_ptr<Snapshot>& snapshot);
  void SetLabel(char drive, bool driveRoot, Snapshot& snapshot) const;
  void EnsureEntryDetails(Snapshot& snapshot, SnapshotEntry& entry);
  static bool IsLoop(const Snapshot& snapshot, dev_t dev, ino_t ino);
  bool LabelMatches(char drive, const FcbName& pattern) const;
  // Nobody changed the directory's entries since the listing.
  bool StillAsListed(const Snapshot& snapshot);
  DosStatus Deliver(DosSearchState& state, DosDirEntry& out);
  DosStatus FindExact(const Resolved& r, uint8_t attributes, DosSearch& search);

  DosHostContext& host_;
  DosNameCache& names_;
  DosAttributeStore& attributes_;
  // The enumeration a directory entry was last delivered from, and that
  // entry's place in it: a find first on it is a nested enumeration.
  std::shared_ptr<Snapshot> deliveredFrom_;
  // The enumeration any entry was last delivered from, while it lives.
  std::weak_ptr<Snapshot> lastListing_;
  size_t deliveredEntry_ = 0;
  // The enumeration whose nested one has just ended: a find first on its
  // directory re-establishes it without a new listing.
  std::shared_ptr<Snapshot> reusable_;
  // The host path of the entry being looked at, its room kept from one
  // entry to the next.
  std::string entryPath_;
};

}  // namespace quirval::dos
