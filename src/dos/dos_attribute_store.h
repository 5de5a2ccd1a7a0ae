// The DOS attributes of host files: R is the owner's write permission, H, S
// and A live in the attribute record user.DOSATTRIB (dos_attribute_record.h)
// where the file system keeps one, and a name starting with "." is hidden.
// The store reads and writes those records, remembers which devices keep
// none, and answers the attribute calls by DOS path.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "dos/dos_files.h"
#include "dos/dos_host_context.h"
#include "dos/dos_name_cache.h"

namespace quirval::dos {

inline constexpr const char* kDosAttribXattr = "user.DOSATTRIB";

// The attributes a file shows, from its status, its host name and its
// attribute record when it has one.
uint8_t AttributesFrom(bool hasRecord, unsigned stored, std::string_view hostName, const struct stat& st);

class DosAttributeStore {
 public:
  DosAttributeStore(DosHostContext& host, DosNameCache& names) : host_(host), names_(names) {}
  DosAttributeStore(const DosAttributeStore&) = delete;
  DosAttributeStore& operator=(const DosAttributeStore&) = delete;

  // DosFiles::GetAttributes and SetAttributes.
  DosStatus Get(std::string_view dosPath, uint8_t& attributes);
  DosStatus Set(std::string_view dosPath, uint8_t attributes);

  // The stored record bytes, of the open file fd or (fd < 0) of path.
  bool ReadRecordBytes(const std::string& path, int fd, dev_t dev, std::string& bytes);
  // The attributes the stored record holds.
  bool ReadRecord(const std::string& path, int fd, dev_t dev, unsigned& value);
  // The record of path changed to value, in the form it has.
  DosStatus WriteRecord(const std::string& path, dev_t dev, unsigned value);
  uint8_t AttributesOf(const std::string& path, std::string_view hostName, const struct stat& st);
  // The same for an entry of an open directory, looked up by its name there.
  // hostDir is the open directory's path, for a kernel that cannot look an
  // attribute record up by directory and name.
  uint8_t AttributesAt(int dirFd, const std::string& hostDir, const std::string& hostName, const struct stat& st);
  // A file written through an open handle gets the archive bit back in its
  // stored record, as every DOS write sets it.
  void SetArchiveBit(int fd, dev_t dev);
  // The record of the open file from (if it has one) onto to, saying
  // archive only. 0, or the errno of the write that failed.
  int CarryArchiveOnly(int from, dev_t fromDev, int to);

 private:
  // The attribute record as `read(buffer, size)` gets it (getxattr's
  // answer), counted, and not asked of a device that keeps none.
  template <typename RecordRead>
  bool ReadRecordWith(dev_t dev, std::string& bytes, RecordRead&& read);
  // H, S and A into the extended attribute (with R, as Samba keeps it).
  DosStatus StoreKeptAttributes(const std::string& path, const std::string& hostName, const struct stat& st,
                                uint8_t attributes);
  bool KeepsNoRecords(dev_t dev) const { return noXattrDevices_.count(dev) != 0; }

  DosHostContext& host_;
  DosNameCache& names_;
  std::unordered_map<dev_t, bool> noXattrDevices_;
  bool xattrByDirectory_ = true;  // the kernel looks attribute records up by directory and name
};

}  // namespace quirval::dos
