// DOS 8.3 names on a host file system: which host names are shown as they
// are, the aliases the others get, DOS wildcard matching, and the table of
// one host directory that ties its host names to the DOS names shown.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace quirval::dos {

// ASCII letters upper-cased; every other byte as it is.
std::string UpperAscii(std::string_view text);
std::string LowerAscii(std::string_view text);

// A character a DOS name may hold once upper-cased (letters, digits and
// ! # $ % & ' ( ) - @ ^ _ ` { } ~). Bytes above 127 are not accepted: host
// names are UTF-8 and the screen shows code page 437.
bool IsDosNameChar(unsigned char c);

// "NAME.EXT": 1-8 name characters, optionally "." and 1-3 extension
// characters. Lower-case letters are accepted (they upper-case to valid).
bool IsValid83(std::string_view name);

bool HasWildcards(std::string_view text);

// The 11-character directory form: name padded to 8, extension to 3. "."
// and ".." keep their dots in the name part.
using FcbName = std::array<char, 11>;
FcbName FcbForm(std::string_view dosName);
// A search pattern in the same form: "*" fills the rest of its part with
// "?", characters after it in that part are ignored, over-long parts are
// cut as DOS cuts them.
FcbName FcbPattern(std::string_view pattern);
// "?" matches any character, the padding included.
bool FcbMatches(const FcbName& pattern, const FcbName& name);
bool DosWildcardMatch(std::string_view pattern, std::string_view dosName);

// The parts an alias is made of: the host name without leading dots,
// spaces and further dots, upper-cased, other characters as "_" (one per
// UTF-8 character), and the first three such characters of its last
// extension.
struct AliasParts {
  std::string stem;
  std::string extension;
};
AliasParts MakeAliasParts(std::string_view hostName);
// stem cut so that stem + "~" + number fits 8 characters, then "." + extension.
std::string MakeAlias(const AliasParts& parts, int number);

// Kinds of host entries a directory table keeps.
enum HostEntryType : uint8_t { kHostUnknown, kHostFile, kHostDirectory, kHostLink };

struct HostListingEntry {
  std::string hostName;
  HostEntryType type = kHostUnknown;
};

// Host name <-> DOS name of one directory. Names keep their DOS name for
// as long as the table lives; newcomers get plain names when theirs are
// valid and unique, aliases otherwise.
//
// A directory may hold thousands of names, so the table is kept flat: the
// names in one vector in no particular order, and two sorted vectors of
// positions into it (by host name, by DOS name) for binary searches. A
// pointer this table hands out stays valid until the table next changes.
class DirectoryNames {
 public:
  struct Entry {
    std::string dosName;
    HostEntryType type = kHostUnknown;
  };

  DirectoryNames() = default;
  DirectoryNames(DirectoryNames&&) = default;
  DirectoryNames& operator=(DirectoryNames&&) = default;
  DirectoryNames(const DirectoryNames&) = delete;
  DirectoryNames& operator=(const DirectoryNames&) = delete;

  // Brings the table to a new listing of the directory: names gone are
  // dropped, names kept keep their DOS names, new names get theirs.
  void Merge(const std::vector<HostListingEntry>& listing);
  // Registers a name this layer just created (dosName must be free).
  void Insert(const std::string& hostName, const std::string& dosName, HostEntryType type);
  // Registers a host name that appeared: it shows as itself where a new
  // listing would show it so and no one else shows that name, else under
  // an alias of its own. Names already there keep theirs.
  void Add(const std::string& hostName, HostEntryType type);
  void Erase(const std::string& hostName);

  const Entry* ByHost(const std::string& hostName) const;
  // The host name shown under an (upper-case) DOS name, or nullptr.
  const std::string* ByDos(const std::string& dosName) const;
  // The same, with the entry of that name (nullptr when there is none).
  const std::string* ByDos(std::string_view dosName, const Entry*& entry) const;
  // A host name equal to name ignoring ASCII case, when exactly one is.
  const std::string* ByHostIgnoringCase(std::string_view name) const;
  bool DosNameTaken(std::string_view dosName) const { return DosPosition(dosName).second; }
  size_t Size() const { return records_.size() - freeSlots_.size(); }
  // Calls visit(hostName, entry) for every name, in DOS-name order. Right
  // after Merge these are exactly the names of that listing.
  template <typename Visit>
  void ForEachInDosOrder(Visit visit) const {
    for (uint32_t at : byDos_) visit(records_[at].hostName, records_[at].entry);
  }

 private:
  struct Record {
    std::string hostName;
    Entry entry;
  };
  using Position = std::pair<size_t, bool>;  // where in the index, and whether found there

  Position HostPosition(std::string_view hostName) const;
  Position DosPosition(std::string_view dosName) const;
  // Files the listing of a table read for the first time; false (and the
  // table left empty) when two of its names upper-case alike.
  bool FileFirstListing(const std::vector<HostListingEntry>& listing);
  // Appends the names that need aliases, in host-name order, and files them.
  void AddAliased(std::vector<const HostListingEntry*>& needAlias);
  // Appends a record and files it in both indexes.
  void AddRecord(const std::string& hostName, const std::string& dosName, HostEntryType type);
  // Files records from `first` on (appended without filing) in both indexes.
  void FileRecordsFrom(size_t first);
  // Drops the records marked in `gone` and files the rest again.
  void DropRecords(const std::vector<bool>& gone);
  // An alias no one shows, nor one of `unfiled` (handed out, not yet filed).
  std::string FreeAlias(const std::string& hostName,
                        const std::unordered_set<std::string>* unfiled = nullptr);
  // Keeps the hashes of the host names' upper-cased forms, so a name no host
  // name matches ignoring case is told apart without a scan.
  static uint32_t UpperKey(std::string_view name);
  void Track(std::string_view hostName);
  void Untrack(std::string_view hostName);
  bool MaybeSameIgnoringCase(std::string_view name) const;

  std::vector<Record> records_;
  // Records Erase emptied (no names, in no index), taken again by the next
  // names added: erasing moves no other record, so no other record has to
  // be found again in the indexes. A listing merged drops them.
  std::vector<uint32_t> freeSlots_;
  std::vector<uint32_t> byHost_;  // positions in records_, in host-name order
  std::vector<uint32_t> byDos_;   // positions in records_, in DOS-name order
  std::unordered_map<std::string, int> nextAliasNumber_;  // by alias stem + extension
  std::vector<uint32_t> upperKeys_;                       // sorted, one per host name
};

}  // namespace quirval::dos
