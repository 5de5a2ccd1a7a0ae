#include "dos/dos_names.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

namespace quirval::dos {
namespace {

constexpr size_t kNameLength = 8;
constexpr size_t kExtensionLength = 3;

bool IsAsciiLower(unsigned char c) { return c >= 'a' && c <= 'z'; }
bool IsAsciiUpper(unsigned char c) { return c >= 'A' && c <= 'Z'; }

// Appends the alias characters of one part of a host name.
void AppendAliasChars(std::string_view part, std::string& out) {
  for (size_t i = 0; i < part.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(part[i]);
    if (c == ' ' || c == '.') continue;
    if (c >= 0x80) {
      // One "_" for a whole UTF-8 sequence: skip its continuation bytes.
      while (i + 1 < part.size() && (static_cast<unsigned char>(part[i + 1]) & 0xC0) == 0x80 &&
             c >= 0xC0) {
        ++i;
      }
      out += '_';
      continue;
    }
    if (IsAsciiLower(c)) c = static_cast<unsigned char>(c - 'a' + 'A');
    out += IsDosNameChar(c) ? static_cast<char>(c) : '_';
  }
}

// The first eight bytes of a name as one number that orders as the bytes do
// (names hold no NUL, so the padding sorts before any character).
uint64_t PrefixKey(std::string_view name) {
  uint64_t key = 0;
  for (size_t i = 0; i < 8; ++i) {
    key = (key << 8) | (i < name.size() ? static_cast<unsigned char>(name[i]) : 0U);
  }
  return key;
}

// Sorts positions by the names nameOf gives them. Most names of a large
// directory differ within their first eight bytes, so most comparisons are
// one of integers rather than a call to compare strings.
template <typename Iterator, typename NameOf>
void SortPositionsByName(Iterator first, Iterator last, NameOf nameOf) {
  std::vector<std::pair<uint64_t, uint32_t>> keyed;
  keyed.reserve(static_cast<size_t>(last - first));
  for (Iterator it = first; it != last; ++it) keyed.emplace_back(PrefixKey(nameOf(*it)), *it);
  std::sort(keyed.begin(), keyed.end(), [&nameOf](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    return nameOf(a.second) < nameOf(b.second);
  });
  for (const auto& [key, at] : keyed) *first++ = at;
}

void FillPart(std::string_view part, char* out, size_t width, bool pattern) {
  for (size_t i = 0; i < part.size() && i < width; ++i) {
    if (pattern && part[i] == '*') {
      std::fill(out + i, out + width, '?');
      return;
    }
    out[i] = part[i];
  }
}

}  // namespace

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (IsAsciiLower(static_cast<unsigned char>(c))) c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (IsAsciiUpper(static_cast<unsigned char>(c))) c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

namespace {

// Every name of a listing is checked, character by character: one look-up each.
constexpr std::array<bool, 256> DosNameChars() {
  std::array<bool, 256> table{};
  for (int c = 0; c < 256; ++c) {
    table[c] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  }
  for (const char* c = "!#$%&'()-@^_`{}~"; *c != '\0'; ++c) table[static_cast<unsigned char>(*c)] = true;
  return table;
}
constexpr std::array<bool, 256> kDosNameChars = DosNameChars();

}  // namespace

bool IsDosNameChar(unsigned char c) { return kDosNameChars[c]; }

bool IsValid83(std::string_view name) {
  size_t dot = name.find('.');
  std::string_view stem = name.substr(0, dot);
  std::string_view extension = dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
  if (stem.empty() || stem.size() > kNameLength) return false;
  if (dot != std::string_view::npos && (extension.empty() || extension.size() > kExtensionLength)) {
    return false;
  }
  auto valid = [](std::string_view part) {
    return std::all_of(part.begin(), part.end(),
                       [](char c) { return IsDosNameChar(static_cast<unsigned char>(c)); });
  };
  return valid(stem) && valid(extension);
}

bool HasWildcards(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return c == '?' || c == '*'; });
}

FcbName FcbForm(std::string_view dosName) {
  FcbName out;
  out.fill(' ');
  if (dosName == "." || dosName == "..") {
    FillPart(dosName, out.data(), kNameLength, false);
    return out;
  }
  size_t dot = dosName.find('.');
  FillPart(dosName.substr(0, dot), out.data(), kNameLength, false);
  if (dot != std::string_view::npos) {
    FillPart(dosName.substr(dot + 1), out.data() + kNameLength, kExtensionLength, false);
  }
  return out;
}

FcbName FcbPattern(std::string_view pattern) {
  std::string upper = UpperAscii(pattern);
  FcbName out;
  out.fill(' ');
  if (upper == "." || upper == "..") {
    FillPart(upper, out.data(), kNameLength, false);
    return out;
  }
  size_t dot = upper.find('.');
  FillPart(std::string_view(upper).substr(0, dot), out.data(), kNameLength, true);
  if (dot != std::string::npos) {
    FillPart(std::string_view(upper).substr(dot + 1), out.data() + kNameLength, kExtensionLength,
             true);
  }
  return out;
}

bool FcbMatches(const FcbName& pattern, const FcbName& name) {
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '?' && pattern[i] != name[i]) return false;
  }
  return true;
}

bool DosWildcardMatch(std::string_view pattern, std::string_view dosName) {
  return FcbMatches(FcbPattern(pattern), FcbForm(UpperAscii(dosName)));
}

AliasParts MakeAliasParts(std::string_view hostName) {
  size_t start = hostName.find_first_not_of('.');
  std::string_view rest = start == std::string_view::npos ? std::string_view{} : hostName.substr(start);
  size_t dot = rest.rfind('.');
  std::string_view stem = rest;
  std::string_view extension;
  if (dot != std::string_view::npos) {
    stem = rest.substr(0, dot);
    extension = rest.substr(dot + 1);
  }
  AliasParts parts;
  AppendAliasChars(stem, parts.stem);
  AppendAliasChars(extension, parts.extension);
  if (parts.extension.size() > kExtensionLength) parts.extension.resize(kExtensionLength);
  if (parts.stem.empty()) parts.stem = "_";
  return parts;
}

std::string MakeAlias(const AliasParts& parts, int number) {
  std::string suffix = "~" + std::to_string(number);
  size_t room = suffix.size() < kNameLength ? kNameLength - suffix.size() : 0;
  std::string alias = parts.stem.substr(0, std::max<size_t>(room, 1)) + suffix;
  if (alias.size() > kNameLength) alias = alias.substr(alias.size() - kNameLength);
  if (!parts.extension.empty()) alias += "." + parts.extension;
  return alias;
}

void DirectoryNames::Merge(const std::vector<HostListingEntry>& listing) {
  // A table read for the first time has nothing to drop and no names to
  // keep: most directories are then filed with a single sort.
  const bool fresh = records_.empty();
  if (fresh && FileFirstListing(listing)) return;
  // Sorted views rather than hash sets: a directory of thousands of names
  // is merged without a node per name.
  if (!fresh) {
    std::vector<std::string_view> present;
    present.reserve(listing.size());
    for (const auto& entry : listing) present.push_back(entry.hostName);
    std::sort(present.begin(), present.end());
    std::vector<bool> gone(records_.size());
    bool anyGone = false;
    for (size_t i = 0; i < records_.size(); ++i) {
      gone[i] = !std::binary_search(present.begin(), present.end(), std::string_view(records_[i].hostName));
      anyGone = anyGone || gone[i];
    }
    if (anyGone) DropRecords(gone);
  }

  // A plain name is shown only when no other host name upper-cases to it.
  // Each valid name is upper-cased once; runs of equal forms are found in
  // one sorted pass.
  std::vector<std::string> uppers(listing.size());
  std::vector<uint32_t> valid;
  valid.reserve(listing.size());
  for (size_t i = 0; i < listing.size(); ++i) {
    if (!IsValid83(listing[i].hostName)) continue;
    uppers[i] = UpperAscii(listing[i].hostName);
    valid.push_back(static_cast<uint32_t>(i));
  }
  SortPositionsByName(valid.begin(), valid.end(), [&uppers](uint32_t i) { return std::string_view(uppers[i]); });
  std::vector<bool> shownOnce(listing.size());
  for (size_t run = 0; run < valid.size();) {
    size_t end = run + 1;
    while (end < valid.size() && uppers[valid[end]] == uppers[valid[run]]) ++end;
    if (end == run + 1) shownOnce[valid[run]] = true;
    run = end;
  }
  std::vector<uint32_t>().swap(valid);
  // Newcomers are appended and filed in one go: no two of them upper-case
  // to the same plain name, so each is checked against the names known before.
  const size_t known = records_.size();
  records_.reserve(known + (listing.size() > known ? listing.size() - known : 0));
  std::vector<const HostListingEntry*> needAlias;
  for (size_t i = 0; i < listing.size(); ++i) {
    const HostListingEntry& entry = listing[i];
    if (!fresh) {
      const auto [at, found] = HostPosition(entry.hostName);
      if (found) {
        if (entry.type != kHostUnknown) records_[byHost_[at]].entry.type = entry.type;
        continue;
      }
    }
    if (shownOnce[i] && !DosNameTaken(uppers[i])) {
      records_.push_back(Record{entry.hostName, Entry{std::move(uppers[i]), entry.type}});
    } else {
      needAlias.push_back(&entry);
    }
  }
  std::vector<std::string>().swap(uppers);
  FileRecordsFrom(known);

  AddAliased(needAlias);
}

bool DirectoryNames::FileFirstListing(const std::vector<HostListingEntry>& listing) {
  // Every valid name goes in under its upper-cased form, and one sort by
  // those forms files them by DOS name and shows whether two are alike.
  records_.reserve(listing.size());
  std::vector<const HostListingEntry*> needAlias;
  for (const HostListingEntry& entry : listing) {
    if (IsValid83(entry.hostName)) {
      records_.push_back(Record{entry.hostName, Entry{UpperAscii(entry.hostName), entry.type}});
    } else {
      needAlias.push_back(&entry);
    }
  }
  auto dosNameOf = [this](uint32_t at) { return std::string_view(records_[at].entry.dosName); };
  auto hostNameOf = [this](uint32_t at) { return std::string_view(records_[at].hostName); };
  byDos_.resize(records_.size());
  for (size_t at = 0; at < byDos_.size(); ++at) byDos_[at] = static_cast<uint32_t>(at);
  SortPositionsByName(byDos_.begin(), byDos_.end(), dosNameOf);
  for (size_t i = 1; i < byDos_.size(); ++i) {
    if (dosNameOf(byDos_[i - 1]) == dosNameOf(byDos_[i])) {
      // Names alike ignoring case are left to the general merge, which
      // gives every one of them an alias.
      records_.clear();
      byDos_.clear();
      return false;
    }
  }
  // Names of one case sort alike upper-cased or not, unless they differ
  // where a letter meets one of [ \ ] ^ _ `: then they are sorted again.
  byHost_ = byDos_;
  for (size_t i = 1; i < byHost_.size(); ++i) {
    if (hostNameOf(byHost_[i]) < hostNameOf(byHost_[i - 1])) {
      SortPositionsByName(byHost_.begin(), byHost_.end(), hostNameOf);
      break;
    }
  }
  upperKeys_.reserve(records_.size());
  for (const Record& record : records_) upperKeys_.push_back(UpperKey(record.hostName));
  std::sort(upperKeys_.begin(), upperKeys_.end());
  AddAliased(needAlias);
  return true;
}

void DirectoryNames::AddAliased(std::vector<const HostListingEntry*>& needAlias) {
  // Aliases in host-name order, so a fresh table comes out the same on every run.
  std::sort(needAlias.begin(), needAlias.end(),
            [](const HostListingEntry* a, const HostListingEntry* b) { return a->hostName < b->hostName; });
  const size_t plainEnd = records_.size();
  std::unordered_set<std::string> handedOut;
  for (const HostListingEntry* entry : needAlias) {
    std::string alias = FreeAlias(entry->hostName, &handedOut);
    handedOut.insert(alias);
    records_.push_back(Record{entry->hostName, Entry{std::move(alias), entry->type}});
  }
  FileRecordsFrom(plainEnd);
}

DirectoryNames::Position DirectoryNames::HostPosition(std::string_view hostName) const {
  auto it = std::lower_bound(byHost_.begin(), byHost_.end(), hostName,
                             [this](uint32_t at, std::string_view name) { return records_[at].hostName < name; });
  return {static_cast<size_t>(it - byHost_.begin()), it != byHost_.end() && records_[*it].hostName == hostName};
}

DirectoryNames::Position DirectoryNames::DosPosition(std::string_view dosName) const {
  auto it = std::lower_bound(byDos_.begin(), byDos_.end(), dosName, [this](uint32_t at, std::string_view name) {
    return records_[at].entry.dosName < name;
  });
  return {static_cast<size_t>(it - byDos_.begin()), it != byDos_.end() && records_[*it].entry.dosName == dosName};
}

void DirectoryNames::AddRecord(const std::string& hostName, const std::string& dosName, HostEntryType type) {
  uint32_t at = 0;
  if (freeSlots_.empty()) {
    at = static_cast<uint32_t>(records_.size());
    records_.push_back(Record{hostName, Entry{dosName, type}});
  } else {
    at = freeSlots_.back();
    freeSlots_.pop_back();
    records_[at] = Record{hostName, Entry{dosName, type}};
  }
  byHost_.insert(byHost_.begin() + static_cast<ptrdiff_t>(HostPosition(hostName).first), at);
  byDos_.insert(byDos_.begin() + static_cast<ptrdiff_t>(DosPosition(dosName).first), at);
  Track(hostName);
}

void DirectoryNames::FileRecordsFrom(size_t first) {
  if (first == records_.size()) return;
  auto fileInto = [this, first](std::vector<uint32_t>& index, auto nameOf) {
    const size_t middle = index.size();
    index.reserve(records_.size());
    for (size_t at = first; at < records_.size(); ++at) index.push_back(static_cast<uint32_t>(at));
    SortPositionsByName(index.begin() + static_cast<ptrdiff_t>(middle), index.end(), nameOf);
    std::inplace_merge(index.begin(), index.begin() + static_cast<ptrdiff_t>(middle), index.end(),
                       [&nameOf](uint32_t a, uint32_t b) { return nameOf(a) < nameOf(b); });
  };
  fileInto(byHost_, [this](uint32_t at) { return std::string_view(records_[at].hostName); });
  fileInto(byDos_, [this](uint32_t at) { return std::string_view(records_[at].entry.dosName); });
  const size_t middle = upperKeys_.size();
  for (size_t at = first; at < records_.size(); ++at) upperKeys_.push_back(UpperKey(records_[at].hostName));
  std::sort(upperKeys_.begin() + static_cast<ptrdiff_t>(middle), upperKeys_.end());
  std::inplace_merge(upperKeys_.begin(), upperKeys_.begin() + static_cast<ptrdiff_t>(middle), upperKeys_.end());
}

void DirectoryNames::DropRecords(const std::vector<bool>& gone) {
  std::vector<Record> kept;
  kept.reserve(records_.size());
  for (size_t i = 0; i < records_.size(); ++i) {
    if (!gone[i]) kept.push_back(std::move(records_[i]));
  }
  records_ = std::move(kept);
  freeSlots_.clear();
  byHost_.clear();
  byDos_.clear();
  upperKeys_.clear();
  FileRecordsFrom(0);
}

std::string DirectoryNames::FreeAlias(const std::string& hostName, const std::unordered_set<std::string>* unfiled) {
  AliasParts parts = MakeAliasParts(hostName);
  // Names whose aliases begin alike share one counter, so a directory of
  // thousands of long names does not try every number from 1 each time.
  int& next = nextAliasNumber_[parts.stem.substr(0, 6) + "." + parts.extension];
  for (int number = std::max(next, 1);; ++number) {
    std::string alias = MakeAlias(parts, number);
    if (!DosNameTaken(alias) && (unfiled == nullptr || unfiled->count(alias) == 0)) {
      next = number + 1;
      return alias;
    }
  }
}

void DirectoryNames::Insert(const std::string& hostName, const std::string& dosName,
                            HostEntryType type) {
  Erase(hostName);
  const auto [dosAt, taken] = DosPosition(dosName);
  if (!taken) {
    AddRecord(hostName, dosName, type);
    return;
  }
  // Whoever showed under that name before gets an alias of its own.
  const uint32_t displaced = byDos_[dosAt];
  const auto at = static_cast<uint32_t>(records_.size());
  records_.push_back(Record{hostName, Entry{dosName, type}});
  byHost_.insert(byHost_.begin() + static_cast<ptrdiff_t>(HostPosition(hostName).first), at);
  byDos_[dosAt] = at;
  Track(hostName);
  std::string alias = FreeAlias(records_[displaced].hostName);
  byDos_.insert(byDos_.begin() + static_cast<ptrdiff_t>(DosPosition(alias).first), displaced);
  records_[displaced].entry.dosName = std::move(alias);
}

void DirectoryNames::Add(const std::string& hostName, HostEntryType type) {
  if (HostPosition(hostName).second) return;
  const std::string upper = UpperAscii(hostName);
  bool plain = IsValid83(hostName) && !DosNameTaken(upper);
  if (plain && MaybeSameIgnoringCase(upper)) {
    for (const Record& record : records_) {
      if (UpperAscii(record.hostName) == upper) plain = false;
    }
  }
  AddRecord(hostName, plain ? upper : FreeAlias(hostName), type);
}

void DirectoryNames::Erase(const std::string& hostName) {
  const auto [hostAt, found] = HostPosition(hostName);
  if (!found) return;
  const uint32_t at = byHost_[hostAt];
  byHost_.erase(byHost_.begin() + static_cast<ptrdiff_t>(hostAt));
  byDos_.erase(byDos_.begin() + static_cast<ptrdiff_t>(DosPosition(records_[at].entry.dosName).first));
  Untrack(hostName);
  // The record stays as an empty slot (the last one simply goes): an empty
  // host name is no name a listing holds, so a merge drops it.
  if (at + 1 == records_.size()) {
    records_.pop_back();
    return;
  }
  records_[at] = Record{};
  freeSlots_.push_back(at);
}

uint32_t DirectoryNames::UpperKey(std::string_view name) {
  // FNV-1a over the upper-cased bytes: no string is made for the key.
  uint32_t hash = 2166136261U;
  for (char c : name) {
    const unsigned char byte = static_cast<unsigned char>(c);
    hash = (hash ^ (IsAsciiLower(byte) ? byte - 'a' + 'A' : byte)) * 16777619U;
  }
  return hash;
}

void DirectoryNames::Track(std::string_view hostName) {
  const uint32_t key = UpperKey(hostName);
  upperKeys_.insert(std::upper_bound(upperKeys_.begin(), upperKeys_.end(), key), key);
}

void DirectoryNames::Untrack(std::string_view hostName) {
  auto it = std::lower_bound(upperKeys_.begin(), upperKeys_.end(), UpperKey(hostName));
  if (it != upperKeys_.end() && *it == UpperKey(hostName)) upperKeys_.erase(it);
}

bool DirectoryNames::MaybeSameIgnoringCase(std::string_view name) const {
  return std::binary_search(upperKeys_.begin(), upperKeys_.end(), UpperKey(name));
}

const DirectoryNames::Entry* DirectoryNames::ByHost(const std::string& hostName) const {
  const auto [at, found] = HostPosition(hostName);
  return found ? &records_[byHost_[at]].entry : nullptr;
}

const std::string* DirectoryNames::ByDos(const std::string& dosName) const {
  const Entry* entry = nullptr;
  return ByDos(std::string_view(dosName), entry);
}

const std::string* DirectoryNames::ByDos(std::string_view dosName, const Entry*& entry) const {
  const auto [at, found] = DosPosition(dosName);
  if (!found) {
    entry = nullptr;
    return nullptr;
  }
  const Record& record = records_[byDos_[at]];
  entry = &record.entry;
  return &record.hostName;
}

const std::string* DirectoryNames::ByHostIgnoringCase(std::string_view name) const {
  if (!MaybeSameIgnoringCase(name)) return nullptr;
  std::string upper = UpperAscii(name);
  const std::string* found = nullptr;
  // In host-name order, as the names were always looked at.
  for (uint32_t at : byHost_) {
    const std::string& host = records_[at].hostName;
    if (host.size() != upper.size() || UpperAscii(host) != upper) continue;
    if (found != nullptr) return nullptr;
    found = &host;
  }
  return found;
}

}  // namespace quirval::dos
