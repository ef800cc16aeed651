// vballs-shell and the launcher's file layer keep one rule of DOS names:
// the same host names are DOS names for both, a directory's name written
// in another letter case finds the same spelling in both, and a file's
// name held in two letter cases is taken by neither.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/posix/files/dos_files.h"
#include "shell/dos_directory.h"
#include "shell/dos_name.h"
#include "tests/shell/shell_test_support.h"

namespace vballs::shell {
namespace {

using testing::read_file;
using testing::ScratchDir;
using testing::write_file;

struct NameCase {
  const char* host_name;  // upper case, so that the file layer shows what it takes
  bool dos_name;
  const char* why;
};

// The file layer shows which names it takes for DOS names by the case of a
// file it creates: that of the directory's DOS names, as given when there
// are none.
bool file_layer_takes(const ScratchDir& dir) {
  const platform::FileOpen created =
      posix::open_dos_file(dir / "new.tmp", platform::FileAccess::append);
  EXPECT_EQ(created.error, RunError::none);
  posix::close_dos_file(created.handle);
  return std::filesystem::exists(dir / "NEW.TMP");
}

TEST(DosNamesAgree, TheShellAndTheFileLayerTakeTheSameHostNames) {
  const NameCase cases[] = {
      {"USER.TXT", true, "the game's names"},
      {"A", true, "no extension"},
      {"CAF\xC3\x89.TXT", true, "UTF-8 bytes from 128 on"},
      {"CAF\x90.TXT", true, "a CP437 byte from 128 on"},
      {"\xE5TUDE.DAT", true, "0xE5 first"},
      {"A~B!C_D.$$$", true, "DOS's punctuation"},
      {"A+B.TXT", false, "a byte DOS refuses"},
      {"[X].DAT", false, "brackets"},
      {"A;B=C,D", false, "separators of a command's parameters"},
      {"A\\B.TXT", false, "a backslash"},
      {"A\x7F.TXT", false, "DEL"},
      {"A\x1B.TXT", false, "a control byte"},
      {"MY FILE.TXT", false, "a blank"},
      {"LONGNAME1.TXT", false, "a base of 9"},
      {"USER.TEXT", false, "an extension of 4"},
      {"A.B.C", false, "two dots"},
      {"USER.", false, "a dot with nothing after it"},
      {".PROFILE", false, "an empty base"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(std::string(c.host_name) + ": " + c.why);
    ScratchDir dir;
    write_file(dir / c.host_name, "x");
    const std::vector<DirectoryEntry> listed = dos_entries(dir.path());
    const bool shell_lists =
        std::any_of(listed.begin(), listed.end(),
                    [&](const DirectoryEntry& e) { return e.host_name == c.host_name; });
    EXPECT_EQ(dos_name_of(c.host_name).has_value(), c.dos_name);
    EXPECT_EQ(shell_lists, c.dos_name);
    EXPECT_EQ(file_layer_takes(dir), c.dos_name);
  }
}

struct SpellingCase {
  std::vector<std::string> spellings;
  const char* typed;
  const char* found;
};

// The shell finds a path's directories by the one lookup: the same
// spellings give the same choice. A file's name that the directory holds
// in several letter cases is no one file for either: the file layer
// refuses it, and the shell marks each of its entries, which RENAME and
// ERASE then leave alone.
TEST(DosNamesAgree, BothFindTheSameDirectoryAndNeitherTakesAFileHeldTwice) {
  const SpellingCase cases[] = {
      {{"GAME", "Game", "game"}, "game", "game"},  // the exact spelling
      {{"GAME", "Game"}, "gAmE", "GAME"},          // else the first in name order
      {{"Game", "gAME"}, "GAME", "Game"},
      {{"SAVES.OLD", "saves.old"}, "Saves.Old", "SAVES.OLD"},
      {{"CAF\x82", "caf\x82"}, "Caf\x82", "CAF\x82"},
  };
  for (const SpellingCase& c : cases) {
    SCOPED_TRACE(c.typed);
    ScratchDir directories;
    ScratchDir files;
    for (const std::string& spelling : c.spellings) {
      std::filesystem::create_directory(directories / spelling);
      write_file(files / spelling, spelling);
    }
    const std::optional<TypedPath> path =
        resolve_typed_path(directories.path() + "/" + c.typed + "\\user.txt");
    ASSERT_TRUE(path);
    EXPECT_EQ(path->directory, directories / c.found);

    const platform::FileOpen opened =
        posix::open_dos_file(files / c.typed, platform::FileAccess::read);
    EXPECT_EQ(opened.error, RunError::path_file_access_error);
    for (const DirectoryEntry& entry : dos_entries(files.path())) {
      EXPECT_TRUE(entry.name_shared) << entry.host_name;
    }
    for (const std::string& spelling : c.spellings)
      EXPECT_EQ(read_file(files / spelling), spelling);
  }
}

}  // namespace
}  // namespace vballs::shell
