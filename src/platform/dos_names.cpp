/*
 * Handles DOS 8.3 names. It offers ASCII case helpers, a validity test, and wildcard matching
 * through blank-padded FCB forms in which '*' becomes '?' up to the end of its field. Host names
 * that cannot be shown as they are get aliases of the form stem~N.ext. DirectoryNames keeps a
 * two-way map for one directory: byHost_ gives each host name its DOS name and type, byDos_ points
 * back at the host key stored in byHost_, and upperCounts_ counts host names by a hash of their
 * upper-cased form so case clashes can be ruled out quickly. Merge reconciles the table with a
 * full listing, while Add, Insert and Erase change one entry.
 */
#include "platform/dos_names.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace quirval::platform {
namespace {

constexpr size_t kNameLength = 8;
constexpr size_t kExtensionLength = 3;

// Only ASCII letters change case; bytes of 0x80 and above are never touched, whatever the locale.
bool IsAsciiLower(unsigned char c) { return c >= 'a' && c <= 'z'; }
bool IsAsciiUpper(unsigned char c) { return c >= 'A' && c <= 'Z'; }

// Appends the alias characters of one part of a host name.
void AppendAliasChars(std::string_view part, std::string& out) {
  for (size_t i = 0; i < part.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(part[i]);
    // Spaces and dots are dropped: "my file" contributes "MYFILE".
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
    // Other characters outside the DOS set, such as '+', become '_'.
    out += IsDosNameChar(c) ? static_cast<char>(c) : '_';
  }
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

bool IsDosNameChar(unsigned char c) {
  if (IsAsciiUpper(c) || IsAsciiLower(c) || (c >= '0' && c <= '9')) return true;
  // The c != 0 test is needed because strchr would find the string's terminator for a zero byte.
  return c != 0 && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

// Needs a stem of 1 to 8 characters and, if there is a dot, 1 to 3 after it. A second dot fails
// because '.' is not a name character. Lower case passes: "readme.txt" is valid, while ".profile"
// and "a." are not.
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
  return text.find_first_of("?*") != std::string_view::npos;
}

FcbName FcbForm(std::string_view dosName) {
  FcbName out;
  out.fill(' ');
  // "." and ".." go into the name field whole; splitting them at the dot would leave an empty
  // stem.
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
  // FcbForm never changes case, so DosWildcardMatch upper-cases the name as well.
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

// '?' matches any byte, blank padding included, so "A?" matches "A". "*" alone matches only names
// with no extension, because its extension field stays blank.
bool FcbMatches(const FcbName& pattern, const FcbName& name) {
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '?' && pattern[i] != name[i]) return false;
  }
  return true;
}

bool DosWildcardMatch(std::string_view pattern, std::string_view dosName) {
  return FcbMatches(FcbPattern(pattern), FcbForm(UpperAscii(dosName)));
}

// Leading dots are skipped and the last dot splits stem from extension. The extension is cut to 3
// and an empty stem becomes "_". For example, "report.final.pdf" gives stem "REPORTFINAL" and
// extension "PDF", and ".bashrc" gives stem "BASHRC".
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
  // The stem keeps 8 minus the suffix length, but at least 1 character, and the last 8 are kept if
  // that is still too long. "REPORTFINAL" with 12 gives "REPOR~12"; with 1234567 it gives
  // "~1234567".
  size_t room = suffix.size() < kNameLength ? kNameLength - suffix.size() : 0;
  std::string alias = parts.stem.substr(0, std::max<size_t>(room, 1)) + suffix;
  if (alias.size() > kNameLength) alias = alias.substr(alias.size() - kNameLength);
  if (!parts.extension.empty()) alias += "." + parts.extension;
  return alias;
}

// Entries no longer listed are dropped first, together with their DOS name and case count. Known
// entries keep their name and only take a new type when the listing knows it. New names then get
// plain or alias names.
void DirectoryNames::Merge(const std::vector<HostListingEntry>& listing) {
  // Sorted views rather than hash sets: a directory of thousands of names
  // is merged without a node per name.
  std::vector<std::string_view> present;
  present.reserve(listing.size());
  for (const auto& entry : listing) present.push_back(entry.hostName);
  // The views point into listing, which lives for the whole call. Sorting them lets binary_search
  // find each kept name.
  std::sort(present.begin(), present.end());
  for (auto it = byHost_.begin(); it != byHost_.end();) {
    if (!std::binary_search(present.begin(), present.end(), std::string_view(it->first))) {
      byDos_.erase(it->second.dosName);
      Untrack(it->first);
      it = byHost_.erase(it);
    } else {
      ++it;
    }
  }

  // A plain name is shown only when no other host name upper-cases to it.
  std::vector<std::string> uppers;
  for (const auto& entry : listing) {
    if (IsValid83(entry.hostName)) uppers.push_back(UpperAscii(entry.hostName));
  }
  std::sort(uppers.begin(), uppers.end());
  auto shownOnce = [&uppers](const std::string& upper) {
    const auto [first, last] = std::equal_range(uppers.begin(), uppers.end(), upper);
    // True when exactly one listed 8.3 name has this upper-cased form. With "Readme" and "README"
    // both new, neither is shown plainly.
    return last - first == 1;
  };
  std::vector<const HostListingEntry*> needAlias;
  for (const auto& entry : listing) {
    auto known = byHost_.find(entry.hostName);
    if (known != byHost_.end()) {
      if (entry.type != kHostUnknown) known->second.type = entry.type;
      continue;
    }
    std::string upper = UpperAscii(entry.hostName);
    if (IsValid83(entry.hostName) && shownOnce(upper) && !DosNameTaken(upper)) {
      Insert(entry.hostName, upper, entry.type);
    } else {
      needAlias.push_back(&entry);
    }
  }
  // Aliases in host-name order, so a fresh table comes out the same on every run.
  std::sort(needAlias.begin(), needAlias.end(),
            [](const HostListingEntry* a, const HostListingEntry* b) { return a->hostName < b->hostName; });
  // Aliases are handed out only after every plain name is in, so in this pass an alias never takes
  // a plain name's place.
  for (const HostListingEntry* entry : needAlias) {
    Insert(entry->hostName, FreeAlias(entry->hostName), entry->type);
  }
}

std::string DirectoryNames::FreeAlias(const std::string& hostName) {
  AliasParts parts = MakeAliasParts(hostName);
  // Names whose aliases begin alike share one counter, so a directory of
  // thousands of long names does not try every number from 1 each time.
  int& next = nextAliasNumber_[parts.stem.substr(0, 6) + "." + parts.extension];
  for (int number = std::max(next, 1);; ++number) {
    std::string alias = MakeAlias(parts, number);
    if (!DosNameTaken(alias)) {
      next = number + 1;
      return alias;
    }
  }
}

void DirectoryNames::Insert(const std::string& hostName, const std::string& dosName,
                            HostEntryType type) {
  // Erasing first frees this host name's old DOS name, so insert_or_assign then always makes a new
  // node.
  Erase(hostName);
  auto holder = byDos_.find(dosName);
  // The previous holder is copied before byDos_ is repointed.
  std::string displaced = holder == byDos_.end() ? std::string{} : *holder->second;
  auto inserted = byHost_.insert_or_assign(hostName, Entry{dosName, type}).first;
  Track(hostName);
  // Keys of a node-based map stay at one address while the entry lives, which keeps this pointer
  // usable.
  byDos_[dosName] = &inserted->first;
  // Whoever showed under that name before gets an alias of its own.
  if (!displaced.empty()) {
    auto other = byHost_.find(displaced);
    other->second.dosName = FreeAlias(displaced);
    byDos_[other->second.dosName] = &other->first;
  }
}

// Adding a host name already known does nothing. Unlike Insert, Add never displaces anyone: a
// taken or case-clashing name gets an alias instead.
void DirectoryNames::Add(const std::string& hostName, HostEntryType type) {
  if (byHost_.count(hostName) != 0) return;
  const std::string upper = UpperAscii(hostName);
  bool plain = IsValid83(hostName) && !DosNameTaken(upper);
  // When the hash count says no host name can share the upper form, the loop ends before scanning.
  for (auto it = byHost_.begin(); plain && MaybeSameIgnoringCase(upper) && it != byHost_.end(); ++it) {
    if (UpperAscii(it->first) == upper) plain = false;
  }
  const std::string dosName = plain ? upper : FreeAlias(hostName);
  auto inserted = byHost_.insert_or_assign(hostName, Entry{dosName, type}).first;
  byDos_[dosName] = &inserted->first;
  Track(hostName);
}

void DirectoryNames::Erase(const std::string& hostName) {
  auto it = byHost_.find(hostName);
  if (it == byHost_.end()) return;
  byDos_.erase(it->second.dosName);
  Untrack(it->first);
  byHost_.erase(it);
}

// A lower-case byte is folded before mixing, so "readme" and "README" share a key. Because
// different names can also collide, a match only means "maybe".
size_t DirectoryNames::UpperKey(std::string_view name) {
  // FNV-1a over the upper-cased bytes: no string is made for the key.
  uint64_t hash = 1469598103934665603ULL;
  for (char c : name) {
    const unsigned char byte = static_cast<unsigned char>(c);
    hash = (hash ^ (IsAsciiLower(byte) ? byte - 'a' + 'A' : byte)) * 1099511628211ULL;
  }
  return static_cast<size_t>(hash);
}

void DirectoryNames::Track(const std::string& hostName) { ++upperCounts_[UpperKey(hostName)]; }

void DirectoryNames::Untrack(const std::string& hostName) {
  auto it = upperCounts_.find(UpperKey(hostName));
  if (it == upperCounts_.end()) return;
  // The key is erased at zero, so count() in MaybeSameIgnoringCase means at least one tracked
  // name. Untracking an unknown key does nothing.
  if (--it->second == 0) upperCounts_.erase(it);
}

bool DirectoryNames::MaybeSameIgnoringCase(std::string_view name) const {
  return upperCounts_.count(UpperKey(name)) != 0;
}

const DirectoryNames::Entry* DirectoryNames::ByHost(const std::string& hostName) const {
  auto it = byHost_.find(hostName);
  return it == byHost_.end() ? nullptr : &it->second;
}

// The result points at the key in byHost_ and stays valid until that entry is erased.
const std::string* DirectoryNames::ByDos(const std::string& dosName) const {
  auto it = byDos_.find(dosName);
  return it == byDos_.end() ? nullptr : it->second;
}

// Returns nullptr when none or more than one host name matches ignoring case: with "Readme" and
// "README" both present, "readme" finds nothing.
const std::string* DirectoryNames::ByHostIgnoringCase(std::string_view name) const {
  if (!MaybeSameIgnoringCase(name)) return nullptr;
  std::string upper = UpperAscii(name);
  const std::string* found = nullptr;
  for (const auto& [host, entry] : byHost_) {
    if (host.size() != upper.size() || UpperAscii(host) != upper) continue;
    if (found != nullptr) return nullptr;
    found = &host;
  }
  return found;
}

}  // namespace quirval::platform
