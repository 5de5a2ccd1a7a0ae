#include "dos/dos_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace quirval::dos {
namespace {

TEST(DosNames, ValidEightThreeNames) {
  struct Case {
    const char* name;
    bool valid;
  } cases[] = {
      {"README.TXT", true},     {"readme.txt", true},  {"A", true},
      {"12345678.123", true},   {"123456789", false},  {"NAME.1234", false},
      {"NAME.", false},         {".PROFILE", false},   {"A.B.C", false},
      {"MY FILE.TXT", false},   {"A+B.TXT", false},    {"~$WORD.DOC", true},
      {"{A}-(B)@.^_`", true},   {"CAF\xC3\xA9.TXT", false}, {"", false},
      {"TAB\t.TXT", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsValid83(c.name), c.valid) << c.name;
}

TEST(DosNames, WildcardsFollowDosRules) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  } cases[] = {
      {"*.*", "README.TXT", true},
      {"*.*", "README", true},          // no extension: still matched
      {"*", "README", true},
      {"*", "README.TXT", false},       // "*" alone: names without extension only
      {"*.", "README", true},
      {"*.", "README.TXT", false},
      {"*.EXE", "PROG.EXE", true},
      {"*.exe", "PROG.EXE", true},      // the pattern is upper-cased
      {"*.EXE", "PROG.COM", false},
      {"P?OG.*", "PROG.EXE", true},
      {"P?OG.*", "PLOGS.EXE", false},
      {"PROG?.EXE", "PROG.EXE", true},  // ? also matches the padding
      {"??", "A", true},
      {"?", "AB", false},
      {"AB*XYZ.T*", "ABCDEF.TXT", true},  // characters after * are ignored
      {"LONGNAMES.TXT", "LONGNAME.TXT", true},  // cut to 8 as DOS cuts it
      {"*.*", ".", true},
      {"*.*", "..", true},
      {"*", ".", true},
      {"*.EXE", ".", false},
      {"?.*", "..", false},
      {"*.T?T", "A.TXT", true},
      {"*.T?T", "A.TX", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DosWildcardMatch(c.pattern, c.name), c.matches) << c.pattern << " vs " << c.name;
  }
}

TEST(DosNames, AliasPartsFromHostNames) {
  struct Case {
    const char* host;
    const char* stem;
    const char* extension;
  } cases[] = {
      {"My Long File.txt", "MYLONGFILE", "TXT"},
      {"archive.tar.gz", "ARCHIVETAR", "GZ"},
      {".bashrc", "BASHRC", ""},
      {".config.yaml", "CONFIG", "YAM"},
      {"caf\xC3\xA9.txt", "CAF_", "TXT"},       // one "_" per UTF-8 character
      {"\xE6\x97\xA5\xE6\x9C\xAC.doc", "__", "DOC"},
      {"a\x01" "b\x1b[1m.c", "A_B__1M", "C"},    // control bytes cannot reach the screen
      {"x+y=z;w", "X_Y_Z_W", ""},
      {"name with spaces", "NAMEWITHSPACES", ""},
      {"....", "_", ""},
      {"trailing.", "TRAILING", ""},
      {"bad\xFF" "byte.t\xC3\xA9xt", "BAD_BYTE", "T_X"},
  };
  for (const auto& c : cases) {
    AliasParts parts = MakeAliasParts(c.host);
    EXPECT_EQ(parts.stem, c.stem) << c.host;
    EXPECT_EQ(parts.extension, c.extension) << c.host;
  }
}

TEST(DosNames, AliasFitsEightCharacters) {
  AliasParts parts{"MYLONGFILE", "TXT"};
  EXPECT_EQ(MakeAlias(parts, 1), "MYLONG~1.TXT");
  EXPECT_EQ(MakeAlias(parts, 10), "MYLON~10.TXT");
  EXPECT_EQ(MakeAlias(AliasParts{"AB", ""}, 3), "AB~3");
}

std::vector<HostListingEntry> Listing(std::initializer_list<const char*> names) {
  std::vector<HostListingEntry> listing;
  for (const char* name : names) listing.push_back(HostListingEntry{name, kHostFile});
  return listing;
}

std::string DosOf(const DirectoryNames& names, const std::string& host) {
  const DirectoryNames::Entry* entry = names.ByHost(host);
  return entry == nullptr ? "<none>" : entry->dosName;
}

TEST(DirectoryNames, PlainNamesAliasesAndDuplicatesAfterUpperCasing) {
  DirectoryNames names;
  names.Merge(Listing({"ReadMe.Txt", "prog.exe", "Long Name.txt", "notes.txt", "NOTES.TXT",
                       "Long Nail.txt"}));
  EXPECT_EQ(DosOf(names, "ReadMe.Txt"), "README.TXT");
  EXPECT_EQ(DosOf(names, "prog.exe"), "PROG.EXE");
  // Neither of two names that upper-case alike is shown as itself.
  EXPECT_EQ(DosOf(names, "NOTES.TXT"), "NOTES~1.TXT");
  EXPECT_EQ(DosOf(names, "notes.txt"), "NOTES~2.TXT");
  EXPECT_EQ(DosOf(names, "Long Nail.txt"), "LONGNA~1.TXT");
  EXPECT_EQ(DosOf(names, "Long Name.txt"), "LONGNA~2.TXT");
  ASSERT_NE(names.ByDos("LONGNA~2.TXT"), nullptr);
  EXPECT_EQ(*names.ByDos("LONGNA~2.TXT"), "Long Name.txt");
}

TEST(DirectoryNames, NamesStayStableForTheRun) {
  DirectoryNames names;
  names.Merge(Listing({"Long Name.txt", "readme.txt"}));
  ASSERT_EQ(DosOf(names, "Long Name.txt"), "LONGNA~1.TXT");
  // A newcomer sorting before it does not take its alias; one that
  // upper-cases to a name already shown gets an alias instead.
  names.Merge(Listing({"Long Name.txt", "readme.txt", "Long Aardvark.txt", "README.TXT"}));
  EXPECT_EQ(DosOf(names, "Long Name.txt"), "LONGNA~1.TXT");
  EXPECT_EQ(DosOf(names, "Long Aardvark.txt"), "LONGAA~1.TXT");
  EXPECT_EQ(DosOf(names, "readme.txt"), "README.TXT");
  EXPECT_EQ(DosOf(names, "README.TXT"), "README~1.TXT");
  // A plain name equal to an alias in use is aliased too.
  names.Merge(Listing({"Long Name.txt", "longna~1.txt"}));
  EXPECT_EQ(DosOf(names, "Long Name.txt"), "LONGNA~1.TXT");
  EXPECT_NE(DosOf(names, "longna~1.txt"), "LONGNA~1.TXT");
  // Names gone are dropped.
  EXPECT_EQ(names.ByHost("readme.txt"), nullptr);
  EXPECT_EQ(names.ByDos("README.TXT"), nullptr);
}

TEST(DirectoryNames, InsertedNameDisplacesNobodySilently) {
  DirectoryNames names;
  names.Merge(Listing({"a.txt"}));
  names.Insert("Other.txt", "A.TXT", kHostFile);
  EXPECT_EQ(*names.ByDos("A.TXT"), "Other.txt");
  std::string moved = DosOf(names, "a.txt");
  EXPECT_NE(moved, "A.TXT");
  EXPECT_EQ(*names.ByDos(moved), "a.txt");
}

TEST(DirectoryNames, CaseInsensitiveMatchMustBeUnique) {
  DirectoryNames names;
  names.Merge(Listing({"Makefile.Linux", "data.TXT", "DATA.txt"}));
  ASSERT_NE(names.ByHostIgnoringCase("makefile.linux"), nullptr);
  EXPECT_EQ(*names.ByHostIgnoringCase("makefile.linux"), "Makefile.Linux");
  EXPECT_EQ(names.ByHostIgnoringCase("data.txt"), nullptr);
}

// Every name is found both ways, and no two names show alike.
void ExpectConsistent(const DirectoryNames& names, const std::vector<std::string>& hosts) {
  ASSERT_EQ(names.Size(), hosts.size());
  std::set<std::string> shown;
  for (const std::string& host : hosts) {
    const DirectoryNames::Entry* entry = names.ByHost(host);
    ASSERT_NE(entry, nullptr) << host;
    ASSERT_NE(names.ByDos(entry->dosName), nullptr) << host;
    EXPECT_EQ(*names.ByDos(entry->dosName), host);
    EXPECT_TRUE(shown.insert(entry->dosName).second) << entry->dosName;
  }
  // The walk in DOS-name order meets these names and nothing else.
  std::vector<std::string> walked;
  names.ForEachInDosOrder([&walked](const std::string& host, const DirectoryNames::Entry&) { walked.push_back(host); });
  std::vector<std::string> expected = hosts;
  std::sort(walked.begin(), walked.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(walked, expected);
}

TEST(DirectoryNames, ChangesKeepBothLookupsAndKeptAliases) {
  DirectoryNames names;
  std::vector<std::string> hosts;
  for (int i = 0; i < 60; ++i) {
    hosts.push_back(i % 3 == 0 ? "Long File Name " + std::to_string(i) + ".txt" : "f" + std::to_string(i) + ".c");
  }
  std::vector<HostListingEntry> listing;
  for (const auto& host : hosts) listing.push_back(HostListingEntry{host, kHostFile});
  names.Merge(listing);
  ExpectConsistent(names, hosts);
  std::map<std::string, std::string> before;
  for (const auto& host : hosts) before[host] = names.ByHost(host)->dosName;

  // Erase from the front, the middle and the end of what was added, then
  // add, insert over a shown name and merge a listing with some gone.
  for (const char* gone : {"f1.c", "Long File Name 30.txt", "f59.c"}) {
    names.Erase(gone);
    hosts.erase(std::find(hosts.begin(), hosts.end(), gone));
    before.erase(gone);
    ExpectConsistent(names, hosts);
  }
  names.Add("F2.C", kHostFile);  // upper-cases like f2.c: an alias
  hosts.push_back("F2.C");
  ExpectConsistent(names, hosts);
  EXPECT_NE(names.ByHost("F2.C")->dosName, "F2.C");
  names.Insert("new.c", "F4.C", kHostFile);  // f4.c moves to an alias
  hosts.push_back("new.c");
  ExpectConsistent(names, hosts);
  EXPECT_EQ(*names.ByDos("F4.C"), "new.c");
  before.erase("f4.c");

  listing.clear();
  for (size_t i = 0; i < hosts.size(); i += 2) listing.push_back(HostListingEntry{hosts[i], kHostFile});
  listing.push_back(HostListingEntry{"Long File Name 999.txt", kHostFile});
  names.Merge(listing);
  std::vector<std::string> kept;
  for (const auto& entry : listing) kept.push_back(entry.hostName);
  ExpectConsistent(names, kept);
  for (const auto& host : kept) {
    if (before.count(host) != 0) {
      EXPECT_EQ(names.ByHost(host)->dosName, before[host]) << host;
    }
  }
  for (size_t i = 1; i < hosts.size(); i += 2) EXPECT_EQ(names.ByHost(hosts[i]), nullptr) << hosts[i];
}

// A first listing is filed in one go; a later one is merged name by name.
// Both must come out alike, in both orders, whatever the names' case.
TEST(DirectoryNames, FirstListingIsFiledAsALaterMergeFilesIt) {
  const std::vector<std::vector<std::string>> cases = {
      // One case throughout, but "_" sorts after the capitals and before the
      // small letters: host order and DOS order differ.
      {"a_b.txt", "aab.txt", "a.txt", "a`c", "a[1]", "zeta.c", "b.c"},
      {"A_B.TXT", "AAB.TXT", "Mixed.Txt", "mixed2.txt"},
      // Two names alike ignoring case, and names that need aliases.
      {"data.txt", "DATA.TXT", "Long Name.txt", "readme", "Long Nail.txt", ".hidden"},
      {},
  };
  for (const auto& hosts : cases) {
    std::vector<HostListingEntry> listing;
    for (const auto& host : hosts) listing.push_back(HostListingEntry{host, kHostFile});
    DirectoryNames first;
    first.Merge(listing);
    ExpectConsistent(first, hosts);

    // The same names merged into a table that already knows one other name
    // (one that no alias or plain name of the listing can take).
    DirectoryNames later;
    later.Merge({HostListingEntry{"zzzzzzzz.zzz", kHostFile}});
    std::vector<HostListingEntry> withOther = listing;
    withOther.push_back(HostListingEntry{"zzzzzzzz.zzz", kHostFile});
    later.Merge(withOther);
    for (const auto& host : hosts) EXPECT_EQ(DosOf(first, host), DosOf(later, host)) << host;

    std::vector<std::string> dosOrder;
    first.ForEachInDosOrder([&dosOrder](const std::string&, const DirectoryNames::Entry& entry) {
      dosOrder.push_back(entry.dosName);
    });
    EXPECT_TRUE(std::is_sorted(dosOrder.begin(), dosOrder.end()));
    for (const auto& host : hosts) {
      const std::string* found = first.ByHostIgnoringCase(UpperAscii(host));
      const bool alone = std::count_if(hosts.begin(), hosts.end(), [&host](const std::string& other) {
                           return UpperAscii(other) == UpperAscii(host);
                         }) == 1;
      EXPECT_EQ(found != nullptr && *found == host, alone) << host;
    }
  }
}

TEST(DirectoryNames, EmptiedTableTakesNewNamesAndListings) {
  DirectoryNames names;
  std::vector<std::string> hosts = {"a.c", "b.c", "Long File Name.txt", "d.c"};
  std::vector<HostListingEntry> listing;
  for (const auto& host : hosts) listing.push_back(HostListingEntry{host, kHostFile});
  names.Merge(listing);
  // Every name erased, the last one first and then from the front.
  for (const char* gone : {"d.c", "a.c", "b.c", "Long File Name.txt"}) names.Erase(gone);
  ExpectConsistent(names, {});
  EXPECT_EQ(names.ByDos("A.C"), nullptr);
  names.Add("e.c", kHostFile);
  names.Insert("f.c", "F.C", kHostFile);
  names.Add("a.c", kHostFile);
  ExpectConsistent(names, {"e.c", "f.c", "a.c"});
  EXPECT_EQ(*names.ByDos("A.C"), "a.c");
  names.Erase("e.c");
  names.Merge(Listing({"a.c", "g.c"}));
  ExpectConsistent(names, {"a.c", "g.c"});
  EXPECT_EQ(names.ByHost("f.c"), nullptr);
}

}  // namespace
}  // namespace quirval::dos
