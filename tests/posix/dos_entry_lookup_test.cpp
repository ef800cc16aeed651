// The one lookup of a DOS name among a host directory's names, which the
// launcher's file layer and vballs-shell share.

#include "platform/posix/files/dos_entry_lookup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/posix/posix_test_support.h"

namespace vballs::posix {
namespace {

using testing::TempDir;
using testing::write_file;

// One directory and one wanted name per row. An empty found stands for no match, so hits and
// misses go through the same comparison.
struct LookupCase {
  const char* why;
  std::vector<std::string> names;  // as the directory hands them out
  const char* wanted;
  std::optional<std::string> found;
};

TEST(DosEntryLookup, TheExactSpellingElseTheFirstInNameOrder) {
  // Name order is byte order, where capitals come before small letters. For "uSER.txt" no entry is
  // exact, and of the three that match, USER.TXT wins because 'S' (0x53) sorts before 's' (0x73).
  const LookupCase cases[] = {
      {"the exact spelling", {"USER.TXT", "user.txt", "User.txt"}, "user.txt", "user.txt"},
      {"the exact spelling, wherever it comes",
       {"user.txt", "User.txt", "USER.TXT"},
       "USER.TXT",
       "USER.TXT"},
      {"else the first in name order, not in the directory's order",
       {"user.txt", "User.txt", "USER.TXT"},
       "uSER.txt",
       "USER.TXT"},
      {"one spelling in another case", {"param.dat", "USER.TXT"}, "user.txt", "USER.TXT"},
      {"missing", {"USER.TXT"}, "user.tmp", std::nullopt},
      {"a prefix is no match", {"USER.TXT"}, "user.tx", std::nullopt},
      {"longer is no match", {"USER.TXT"}, "user.txt2", std::nullopt},
      {"empty directory", {}, "user.txt", std::nullopt},
      {"bytes from 128 on are compared as they are",
       {"CAF\x82.TXT", "CAF\x90.TXT"},
       "caf\x90.txt",
       "CAF\x90.TXT"},
      {"no case from 128 on", {"\xC3\xA4.TXT"}, "\xC3\x84.TXT", std::nullopt},
  };
  for (const LookupCase& c : cases) {
    EXPECT_EQ(find_dos_spelling(c.names, c.wanted), c.found) << c.why;
  }
}

TEST(DosEntryLookup, TheFilterLeavesEntriesOutBeforeTheChoice) {
  const std::vector<std::string> names = {"games", "Games", "GAMES"};
  // The exact spelling wins only if the filter lets it through. With "games" left out, "Games" and
  // "GAMES" remain, and 'A' before 'a' makes it GAMES.
  const auto not_exact = [](const std::string& name) { return name != "games"; };
  EXPECT_EQ(find_dos_spelling(names, "games", not_exact), "GAMES");
  // The reverse case: the wanted spelling is in the directory but filtered out, so the one name
  // left is taken although its case differs.
  const auto only_mixed = [](const std::string& name) { return name == "Games"; };
  EXPECT_EQ(find_dos_spelling(names, "GAMES", only_mixed), "Games");
  const auto none = [](const std::string&) { return false; };
  EXPECT_EQ(find_dos_spelling(names, "games", none), std::nullopt);
}

TEST(DosEntryLookup, ListsEveryEntryButTheDotsAndReportsWhatCannotBeRead) {
  TempDir dir;
  write_file(dir / "USER.TXT", "x");
  write_file(dir / "user.tmp", "x");
  std::filesystem::create_directory(dir / "GAME");
  DirectoryListing listing = list_directory(dir.path());
  EXPECT_EQ(listing.error, 0);
  // A directory hands out its names in no fixed order, so they are sorted before the comparison.
  std::sort(listing.names.begin(), listing.names.end());
  EXPECT_EQ(listing.names, (std::vector<std::string>{"GAME", "USER.TXT", "user.tmp"}));

  // The listing carries the plain errno value. A path that is missing and one that is a file stay
  // distinguishable.
  EXPECT_EQ(list_directory(dir / "gone").error, ENOENT);
  EXPECT_EQ(list_directory(dir / "USER.TXT").error, ENOTDIR);
}

}  // namespace
}  // namespace vballs::posix
