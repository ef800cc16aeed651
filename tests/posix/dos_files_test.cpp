// DOS-style files on real directories: names in any letter case, the case
// of created files, offsets, and the failures as DOS reports them.

#include "platform/posix/files/dos_files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/posix/posix_test_support.h"

namespace vballs::posix {
namespace {

using platform::FileAccess;
using testing::in_child;
using testing::InDirectory;
using testing::names_in;
using testing::read_file;
using testing::SmallDisk;
using testing::TempDir;
using testing::write_file;

using Names = std::vector<std::string>;

std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The whole file behind a handle, read from offset 0 on.
std::string read_all(int handle) {
  std::string all;
  std::uint8_t chunk[100];
  for (;;) {
    platform::FileRead r = read_dos_file(handle, static_cast<std::uint32_t>(all.size()), chunk);
    EXPECT_EQ(r.error, RunError::none);
    if (r.count == 0 || r.error != RunError::none) return all;
    all.append(reinterpret_cast<const char*>(chunk), r.count);
  }
}

class DosFiles : public ::testing::Test {
 protected:
  TempDir dir;
};

TEST_F(DosFiles, NamesAreFoundInAnyLetterCase) {
  write_file(dir / "USER.TXT", "settings");
  InDirectory in(dir.path());
  for (const char* name : {"user.txt", "USER.TXT", "User.Txt"}) {
    SCOPED_TRACE(name);
    platform::FileOpen f = open_dos_file(name, FileAccess::read);
    ASSERT_EQ(f.error, RunError::none);
    EXPECT_EQ(read_all(f.handle), "settings");
    EXPECT_EQ(close_dos_file(f.handle), RunError::none);
  }
  // Appending finds the same file rather than making a second one.
  platform::FileOpen f = open_dos_file("user.txt", FileAccess::append);
  ASSERT_EQ(f.error, RunError::none);
  EXPECT_EQ(write_dos_file(f.handle, 8, bytes_of("!")), RunError::none);
  EXPECT_EQ(close_dos_file(f.handle), RunError::none);
  EXPECT_EQ(names_in(dir.path()), Names{"USER.TXT"});
  EXPECT_EQ(read_file(dir / "USER.TXT"), "settings!");
}

// USER.TXT beside user.txt (a copy from DOS media beside a file edited
// here): the name is no one file, and DOS cannot hold the pair. Refused in
// every spelling, for reading, appending and a look-up alike, as a link
// is; neither file is read or changed.
TEST_F(DosFiles, ANameTheDirectoryHoldsInTwoLetterCasesIsNoOneFile) {
  struct Entry {
    const char* name;
    bool directory;
  };
  struct Case {
    const char* what;
    std::vector<Entry> entries;
  };
  const Case cases[] = {
      {"two files", {{"USER.TXT", false}, {"user.txt", false}}},
      {"three spellings", {{"USER.TXT", false}, {"User.txt", false}, {"user.txt", false}}},
      {"a file and a directory", {{"user.txt", false}, {"USER.TXT", true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir game;
    for (const Entry& e : c.entries) {
      if (e.directory) {
        ASSERT_EQ(::mkdir((game / e.name).c_str(), 0755), 0);
      } else {
        write_file(game / e.name, e.name);
      }
    }
    const Names before = names_in(game.path());
    InDirectory in(game.path());
    for (const char* name : {"user.txt", "USER.TXT", "User.Txt"}) {
      SCOPED_TRACE(name);
      for (FileAccess access : {FileAccess::read, FileAccess::append}) {
        platform::FileOpen f = open_dos_file(name, access);
        EXPECT_EQ(f.error, RunError::path_file_access_error);
        EXPECT_EQ(f.handle, -1);
      }
      EXPECT_EQ(find_dos_entry(name).error, RunError::path_file_access_error);
    }
    EXPECT_EQ(names_in(game.path()), before);
    for (const Entry& e : c.entries) {
      if (!e.directory) {
        EXPECT_EQ(read_file(game / e.name), e.name);
      }
    }
  }
}

// Whether an entry of a name is there, of any kind: what the settings'
// rewrite asks of user.bak and param.bak before it touches a file.
TEST_F(DosFiles, AnEntryOfAnyKindIsFoundInAnyLetterCase) {
  TempDir outside;
  struct Case {
    const char* what;
    std::function<void(const TempDir&)> make;
    bool found;
  };
  const Case cases[] = {
      {"none", [](const TempDir&) {}, false},
      {"a file", [](const TempDir& g) { write_file(g / "user.bak", "mine"); }, true},
      {"in upper case", [](const TempDir& g) { write_file(g / "USER.BAK", "mine"); }, true},
      {"in mixed case", [](const TempDir& g) { write_file(g / "User.Bak", "mine"); }, true},
      {"read-only and empty", [](const TempDir& g) { write_file(g / "user.bak", "", 0444); }, true},
      {"a directory", [](const TempDir& g) { ::mkdir((g / "USER.BAK").c_str(), 0755); }, true},
      {"a link to nothing",
       [](const TempDir& g) { ::symlink("/nonexistent/x", (g / "user.bak").c_str()); }, true},
      {"a link to a file outside",
       [&](const TempDir& g) {
         write_file(outside / "bashrc", "x");
         ::symlink((outside / "bashrc").c_str(), (g / "user.bak").c_str());
       },
       true},
      {"a FIFO", [](const TempDir& g) { ::mkfifo((g / "user.bak").c_str(), 0644); }, true},
      {"a longer name is another", [](const TempDir& g) { write_file(g / "user.bak2", "x"); },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir game;
    write_file(game / "user.txt", "settings");
    c.make(game);
    InDirectory in(game.path());
    platform::EntryLookup lookup = find_dos_entry("user.bak");
    EXPECT_EQ(lookup.error, RunError::none);
    EXPECT_EQ(lookup.found, c.found);
  }
}

// A directory that the player may search but not list: each spelling of
// the name is tried, and one file that two spellings reach counts once.
TEST_F(DosFiles, AnEntryIsFoundInADirectoryThatCannotBeListed) {
  write_file(dir / "USER.BAK", "mine");
  write_file(dir / "param.dat", "parameters");
  ASSERT_EQ(::chmod(dir.path().c_str(), 0711), 0);
  InDirectory in(dir.path());
  int result = in_child([] {
    if (!testing::become_nobody()) return 100;
    if (find_dos_entry("user.bak").error != RunError::none) return 101;
    if (!find_dos_entry("user.bak").found) return 102;
    if (find_dos_entry("param.bak").found) return 103;
    if (!find_dos_entry("PARAM.DAT").found) return 104;
    return 0;
  });
  ::chmod(dir.path().c_str(), 0755);
  ASSERT_NE(result, 100) << "could not drop root";
  EXPECT_EQ(result, 0);
}

TEST_F(DosFiles, ALookUpInTheRemovedCurrentDirectoryIsPathNotFound) {
  TempDir parent;
  std::string gone = parent / "game";
  ASSERT_EQ(::mkdir(gone.c_str(), 0755), 0);
  InDirectory in(gone);
  ASSERT_EQ(::rmdir(gone.c_str()), 0);
  EXPECT_EQ(find_dos_entry("user.bak").error, RunError::path_not_found);
}

TEST_F(DosFiles, ACreatedFileTakesTheCaseOfTheGamesNames) {
  struct Case {
    const char* name;
    Names existing;
    const char* asked;
    const char* created;
  };
  const Case cases[] = {
      {"a directory copied from DOS media",
       {"PARAM.DAT", "SCORE1.DAT", "USER.TXT", "VORTANO.EXE"},
       "user.tmp",
       "USER.TMP"},
      {"a lower-case directory", {"param.dat", "user.txt"}, "user.tmp", "user.tmp"},
      {"an upper-case name asked in a lower-case directory", {"user.txt"}, "USER.TMP", "user.tmp"},
      {"an empty directory: as asked", {}, "user.tmp", "user.tmp"},
      {"the file of the same base name decides",
       {"USER.TXT", "param.dat", "score1.dat"},
       "user.tmp",
       "USER.TMP"},
      {"mixed names: as asked", {"Makefile", "PARAM.DAT", "readme"}, "user.tmp", "user.tmp"},
      {"names DOS could not have written do not count",
       {"LongFileName.text", "PARAM.DAT", "notes.markdown", "SCORE1.DAT"},
       "user.tmp",
       "USER.TMP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir game;
    for (const std::string& n : c.existing) write_file(game / n, "x");
    InDirectory in(game.path());
    platform::FileOpen f = open_dos_file(c.asked, FileAccess::append);
    ASSERT_EQ(f.error, RunError::none);
    EXPECT_EQ(close_dos_file(f.handle), RunError::none);
    Names expected = c.existing;
    expected.push_back(c.created);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names_in(game.path()), expected);
  }
}

TEST_F(DosFiles, ACreatedFileIsEmptyWithNormalPermissions) {
  InDirectory in(dir.path());
  mode_t previous = ::umask(022);
  platform::FileOpen f = open_dos_file("user.tmp", FileAccess::append);
  ::umask(previous);
  ASSERT_EQ(f.error, RunError::none);
  EXPECT_EQ(dos_file_size(f.handle).bytes, 0u);
  close_dos_file(f.handle);
  struct stat st {};
  ASSERT_EQ(::stat((dir / "user.tmp").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(DosFiles, ReadsAndWritesGoWhereTheirOffsetsSay) {
  write_file(dir / "user.tmp", "0123456789");
  InDirectory in(dir.path());
  platform::FileOpen f = open_dos_file("user.tmp", FileAccess::append);
  ASSERT_EQ(f.error, RunError::none);
  EXPECT_EQ(dos_file_size(f.handle).bytes, 10u);
  EXPECT_EQ(write_dos_file(f.handle, 3, bytes_of("abc")), RunError::none);
  EXPECT_EQ(write_dos_file(f.handle, 12, bytes_of("z")), RunError::none);  // a hole of NULs
  std::uint8_t two[2];
  platform::FileRead r = read_dos_file(f.handle, 5, two);
  EXPECT_EQ(r.count, 2u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(two), 2), "c6");
  EXPECT_EQ(read_dos_file(f.handle, 13, two).count, 0u);  // the end
  EXPECT_EQ(close_dos_file(f.handle), RunError::none);
  EXPECT_EQ(read_file(dir / "user.tmp"), std::string("012abc6789\0\0z", 13));
}

TEST_F(DosFiles, AnUpperCaseGameDirectoryKeepsItsNamesThroughTheRewrite) {
  write_file(dir / "USER.TXT", "NUMBALLS = 3\r\n");
  write_file(dir / "PARAM.DAT", "p");
  write_file(dir / "VORTANO.EXE", "MZ");
  InDirectory in(dir.path());
  platform::FileOpen settings = open_dos_file("user.txt", FileAccess::read);
  platform::FileOpen rewritten = open_dos_file("user.tmp", FileAccess::append);
  ASSERT_EQ(settings.error, RunError::none);
  ASSERT_EQ(rewritten.error, RunError::none);
  EXPECT_EQ(write_dos_file(rewritten.handle, 0, bytes_of("NUMBALLS = 9\r\n\r\n\r\n")),
            RunError::none);
  EXPECT_EQ(close_dos_file(rewritten.handle), RunError::none);
  EXPECT_EQ(close_dos_file(settings.handle), RunError::none);
  EXPECT_EQ(names_in(dir.path()), (Names{"PARAM.DAT", "USER.TMP", "USER.TXT", "VORTANO.EXE"}));
  EXPECT_EQ(read_file(dir / "USER.TMP"), "NUMBALLS = 9\r\n\r\n\r\n");
}

// ---- Failures ----------------------------------------------------------------

TEST_F(DosFiles, AMissingFileIsNotFound) {
  InDirectory in(dir.path());
  EXPECT_EQ(open_dos_file("user.txt", FileAccess::read).error, RunError::file_not_found);
  EXPECT_TRUE(names_in(dir.path()).empty());
}

TEST_F(DosFiles, AReadOnlyUserTmpIsRefusedToEveryoneRootIncluded) {
  write_file(dir / "user.tmp", "old");
  ASSERT_EQ(::chmod((dir / "user.tmp").c_str(), 0444), 0);
  InDirectory in(dir.path());
  EXPECT_EQ(open_dos_file("USER.TMP", FileAccess::append).error, RunError::path_file_access_error);
  EXPECT_EQ(read_file(dir / "user.tmp"), "old");
  platform::FileOpen f = open_dos_file("user.tmp", FileAccess::read);  // reading is allowed
  EXPECT_EQ(f.error, RunError::none);
  close_dos_file(f.handle);
}

// The file appended to gets the lines of the player's settings: only a
// file that is the player's alone is taken, looked at through the opened
// descriptor. Anything else is refused before a byte is written.
TEST_F(DosFiles, OnlyAFileThatIsThePlayersAloneIsAppendedTo) {
  TempDir elsewhere;
  struct Case {
    const char* what;
    mode_t mode;
    std::optional<uid_t> owner;  // none: the player (this process)
    bool second_link;
    RunError error;
  };
  const Case cases[] = {
      {"the player's own", 0600, std::nullopt, false, RunError::none},
      {"the player's own, readable by all", 0644, std::nullopt, false, RunError::none},
      {"another user's, writable by all", 0666, 65534, false, RunError::permission_denied},
      {"another user's, private", 0600, 65534, false, RunError::permission_denied},
      {"the player's, with a second link elsewhere", 0600, std::nullopt, true,
       RunError::permission_denied},
      {"another user's, with a second link elsewhere", 0666, 65534, true,
       RunError::permission_denied},
      {"the player's, writable by the group", 0620, std::nullopt, false,
       RunError::permission_denied},
      {"the player's, writable by others", 0602, std::nullopt, false, RunError::permission_denied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.owner && ::geteuid() != 0) continue;  // only root gives a file away
    TempDir game;
    const std::string tmp = game / "user.tmp";
    write_file(tmp, "old", c.mode);
    if (c.owner) {
      ASSERT_EQ(::chown(tmp.c_str(), *c.owner, *c.owner), 0);
    }
    const std::string link = elsewhere / (std::string("kept-") + std::to_string(&c - cases));
    if (c.second_link) {
      ASSERT_EQ(::link(tmp.c_str(), link.c_str()), 0);
    }
    InDirectory in(game.path());
    platform::FileOpen f = open_dos_file("user.tmp", FileAccess::append);
    EXPECT_EQ(f.error, c.error);
    if (f.error == RunError::none) {
      EXPECT_EQ(write_dos_file(f.handle, 3, bytes_of("new")), RunError::none);
      EXPECT_EQ(close_dos_file(f.handle), RunError::none);
      EXPECT_EQ(read_file(tmp), "oldnew");
    } else {
      EXPECT_EQ(f.handle, -1);
      EXPECT_EQ(read_file(tmp), "old");
    }
    EXPECT_EQ(test_support::mode_of(tmp), c.mode);
  }
}

// A user.tmp hard-linked to the player's shell settings: the settings
// would go into them.
TEST_F(DosFiles, AUserTmpLinkedToAnotherOfThePlayersFilesIsRefused) {
  TempDir home;
  write_file(home / ".profile", "PATH=$PATH:~/bin\n", 0644);
  ASSERT_EQ(::link((home / ".profile").c_str(), (dir / "user.tmp").c_str()), 0);
  InDirectory in(dir.path());
  EXPECT_EQ(open_dos_file("user.tmp", FileAccess::append).error, RunError::permission_denied);
  EXPECT_EQ(read_file(home / ".profile"), "PATH=$PATH:~/bin\n");
}

// A new user.tmp takes the group of a set-group-ID directory, or the
// player's own, while its group bits come from user.txt, which may be
// another group's: it takes user.txt's group where the player may give it
// that, and else gives its group nothing.
TEST_F(DosFiles, ACreatedFileGivesNoGroupWhatItsSourceKeepsFromIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give files to other groups";
  constexpr gid_t kDirectoryGroup = 65534;  // nogroup, the player's own in the child
  constexpr gid_t kSettingsGroup = 100;     // users: the player is no member
  struct Case {
    const char* what;
    bool as_root;
    gid_t group;
    mode_t mode;
  };
  const Case cases[] = {
      {"root gives it user.txt's group", true, kSettingsGroup, 0640},
      {"a player who may not: no group access", false, kDirectoryGroup, 0600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir game;
    write_file(game / "user.txt", "secret", 0640);
    ASSERT_EQ(::chown((game / "user.txt").c_str(), 65534, kSettingsGroup), 0);
    ASSERT_EQ(::chown(game.path().c_str(), 0, kDirectoryGroup), 0);
    ASSERT_EQ(::chmod(game.path().c_str(), 02777), 0);
    InDirectory in(game.path());
    int result = in_child([&] {
      if (!c.as_root && !testing::become_nobody()) return 100;
      platform::FileOpen source = open_dos_file("user.txt", FileAccess::read);
      if (source.error != RunError::none) return 101;
      const int sources[] = {source.handle};
      ::umask(022);
      platform::FileOpen made = open_dos_file("user.tmp", FileAccess::append, sources);
      if (made.error != RunError::none) return 102;
      close_dos_file(made.handle);
      return 0;
    });
    ASSERT_EQ(result, 0);
    struct stat st {};
    ASSERT_EQ(::stat((game / "user.tmp").c_str(), &st), 0);
    EXPECT_EQ(st.st_gid, c.group);
    EXPECT_EQ(st.st_mode & 0777, c.mode);
  }
}

TEST_F(DosFiles, ADirectoryIsNoFile) {
  ASSERT_EQ(::mkdir((dir / "USER.TMP").c_str(), 0755), 0);
  InDirectory in(dir.path());
  EXPECT_EQ(open_dos_file("user.tmp", FileAccess::append).error, RunError::path_file_access_error);
  EXPECT_EQ(open_dos_file("user.tmp", FileAccess::read).error, RunError::path_file_access_error);
}

// DOS has no links: a link at the name is refused as a directory is,
// whatever it points to, and what it points to is neither read nor written.
TEST_F(DosFiles, ALinkIsNoFile) {
  TempDir outside;
  write_file(outside / "bashrc", "# the player's own\n");
  ASSERT_EQ(::mkdir((outside / "dir").c_str(), 0755), 0);
  struct Case {
    const char* kind;
    const char* link;
    std::string target;
  };
  const Case cases[] = {
      {"a file outside", "user.tmp", outside / "bashrc"},
      {"a file inside", "user.tmp", "param.dat"},
      {"a file inside, found in another case", "USER.TMP", "param.dat"},
      {"nothing", "user.tmp", outside / "missing"},
      {"a directory", "user.tmp", outside / "dir"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    TempDir game;
    write_file(game / "param.dat", "parameters");
    ASSERT_EQ(::symlink(c.target.c_str(), (game / c.link).c_str()), 0);
    InDirectory in(game.path());
    for (FileAccess access : {FileAccess::read, FileAccess::append}) {
      platform::FileOpen f = open_dos_file("user.tmp", access);
      EXPECT_EQ(f.error, RunError::path_file_access_error);
      EXPECT_EQ(f.handle, -1);
    }
    EXPECT_EQ(read_file(game / "param.dat"), "parameters");
    Names expected{c.link, "param.dat"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names_in(game.path()), expected);
    struct stat st {};
    EXPECT_EQ(::lstat((game / c.link).c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
  }
  EXPECT_EQ(read_file(outside / "bashrc"), "# the player's own\n");
  EXPECT_EQ(names_in(outside.path()), (Names{"bashrc", "dir"}));
}

// Only the name's own entry is held: links on the way to its directory are
// followed, and a loop of them is a path not found.
TEST_F(DosFiles, LinksOnTheWayAreFollowed) {
  TempDir real;
  write_file(real / "user.txt", "settings");
  ASSERT_EQ(::symlink(real.path().c_str(), (dir / "game").c_str()), 0);
  ASSERT_EQ(::symlink("loop", (dir / "loop").c_str()), 0);
  InDirectory in(dir.path());
  platform::FileOpen f = open_dos_file("game\\user.txt", FileAccess::read);
  ASSERT_EQ(f.error, RunError::none);
  EXPECT_EQ(read_all(f.handle), "settings");
  close_dos_file(f.handle);
  EXPECT_EQ(open_dos_file("loop\\user.txt", FileAccess::read).error, RunError::path_not_found);
  EXPECT_EQ(open_dos_file("loop\\user.tmp", FileAccess::append).error, RunError::path_not_found);
}

// A FIFO is no file either, and opening it must not wait for a writer: the
// run would hang before its report.
TEST_F(DosFiles, AFifoIsNoFileAndDoesNotHoldTheRun) {
  ASSERT_EQ(::mkfifo((dir / "user.txt").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo((dir / "user.tmp").c_str(), 0644), 0);
  InDirectory in(dir.path());
  int result = in_child([] {
    ::alarm(60);  // a hung open ends the child, and the test fails
    if (open_dos_file("user.txt", FileAccess::read).error != RunError::path_file_access_error) {
      return 101;
    }
    return static_cast<int>(open_dos_file("user.tmp", FileAccess::append).error);
  });
  ASSERT_NE(result, 101) << "user.txt";
  EXPECT_EQ(result, static_cast<int>(RunError::path_file_access_error));
}

// A file made while the settings file is open for reading may get its
// lines: it gives no reader access that the settings file does not.
TEST_F(DosFiles, ACreatedFileKeepsOutWhomItsSourceKeepsOut) {
  struct Case {
    mode_t source;
    mode_t umask;
    mode_t created;
  };
  const Case cases[] = {
      {0644, 022, 0644},
      {0600, 022, 0600},
      {0640, 022, 0640},
      {0604, 022, 0604},
      // No one but the owner writes it, whatever the umask lets through.
      {0664, 002, 0644},
      {0600, 002, 0600},
      {0640, 002, 0640},
      {0666, 000, 0644},
      {0644, 077, 0600},
      {0444, 022, 0644},  // a read-only source: the new file has normal attributes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::oct << c.source << " umask " << c.umask);
    TempDir game;
    write_file(game / "user.txt", "settings");
    ASSERT_EQ(::chmod((game / "user.txt").c_str(), c.source), 0);
    InDirectory in(game.path());
    platform::FileOpen source = open_dos_file("user.txt", FileAccess::read);
    ASSERT_EQ(source.error, RunError::none);
    const int sources[] = {source.handle};
    mode_t previous = ::umask(c.umask);
    platform::FileOpen made = open_dos_file("user.tmp", FileAccess::append, sources);
    ::umask(previous);
    ASSERT_EQ(made.error, RunError::none);
    close_dos_file(made.handle);
    close_dos_file(source.handle);
    struct stat st {};
    ASSERT_EQ(::stat((game / "user.tmp").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.created);
  }
}

TEST_F(DosFiles, TheRemovedCurrentDirectoryIsPathNotFound) {
  TempDir parent;
  std::string gone = parent / "game";
  ASSERT_EQ(::mkdir(gone.c_str(), 0755), 0);
  InDirectory in(gone);
  ASSERT_EQ(::rmdir(gone.c_str()), 0);
  EXPECT_EQ(open_dos_file("user.txt", FileAccess::read).error, RunError::path_not_found);
  EXPECT_EQ(open_dos_file("user.tmp", FileAccess::append).error, RunError::path_not_found);
}

TEST_F(DosFiles, AMissingDirectoryInTheNameIsPathNotFound) {
  InDirectory in(dir.path());
  EXPECT_EQ(open_dos_file("GAME\\user.txt", FileAccess::read).error, RunError::path_not_found);
  EXPECT_EQ(open_dos_file("game/user.tmp", FileAccess::append).error, RunError::path_not_found);
}

TEST_F(DosFiles, ADirectoryTheUserCannotWriteRefusesTheNewFile) {
  write_file(dir / "USER.TXT", "settings");
  ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
  InDirectory in(dir.path());
  int result = in_child([] {
    if (!testing::become_nobody()) return 100;
    platform::FileOpen read = open_dos_file("user.txt", FileAccess::read);
    if (read.error != RunError::none) return 101;
    return static_cast<int>(open_dos_file("user.tmp", FileAccess::append).error);
  });
  ASSERT_NE(result, 100) << "could not drop root";
  ASSERT_NE(result, 101) << "could not read in the directory";
  EXPECT_EQ(result, static_cast<int>(RunError::path_file_access_error));
  EXPECT_EQ(names_in(dir.path()), Names{"USER.TXT"});
}

TEST_F(DosFiles, AFileSizeLimitIsAFullDisk) {
  // ulimit -f: with SIGXFSZ ignored the write fails with EFBIG.
  InDirectory in(dir.path());
  int result = in_child([] {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{4096, 4096};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 100;
    platform::FileOpen f = open_dos_file("user.tmp", FileAccess::append);
    if (f.error != RunError::none) return 101;
    std::string big(10000, 'x');
    RunError e = write_dos_file(f.handle, 0, bytes_of(big));
    close_dos_file(f.handle);
    return static_cast<int>(e);
  });
  EXPECT_EQ(result, static_cast<int>(RunError::disk_full));
  EXPECT_EQ(read_file(dir / "user.tmp"), std::string(4096, 'x'));  // as much as fitted
}

TEST_F(DosFiles, ASmallDiskFillsUp) {
  SmallDisk disk;
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs CAP_SYS_ADMIN)";
  InDirectory in(disk.dir().path());
  platform::FileOpen f = open_dos_file("user.tmp", FileAccess::append);
  ASSERT_EQ(f.error, RunError::none);
  std::string big(64 * 1024, 'x');
  EXPECT_EQ(write_dos_file(f.handle, 0, bytes_of(big)), RunError::disk_full);
  close_dos_file(f.handle);
  std::string kept = read_file(disk.dir() / "user.tmp");
  EXPECT_GT(kept.size(), 0u);
  EXPECT_LT(kept.size(), big.size());
}

TEST_F(DosFiles, ADirectoryWithNoFreeEntryIsTooManyFiles) {
  // Three inodes: the root directory and the two game files take them all.
  SmallDisk disk("size=16k,nr_inodes=3");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs CAP_SYS_ADMIN)";
  write_file(disk.dir() / "USER.TXT", "settings");
  write_file(disk.dir() / "PARAM.DAT", "p");
  InDirectory in(disk.dir().path());
  EXPECT_EQ(open_dos_file("user.tmp", FileAccess::append).error, RunError::too_many_files);
  EXPECT_EQ(names_in(disk.dir().path()), (Names{"PARAM.DAT", "USER.TXT"}));
  // An existing file still takes more, as long as there is room for it.
  platform::FileOpen f = open_dos_file("user.txt", FileAccess::append);
  ASSERT_EQ(f.error, RunError::none);
  EXPECT_EQ(write_dos_file(f.handle, 8, bytes_of("!")), RunError::none);
  EXPECT_EQ(close_dos_file(f.handle), RunError::none);
}

TEST_F(DosFiles, AWriteProtectedDiskIsPermissionDenied) {
  SmallDisk disk;
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs CAP_SYS_ADMIN)";
  write_file(disk.dir() / "USER.TXT", "settings");
  write_file(disk.dir() / "USER.TMP", "old");
  ASSERT_TRUE(disk.make_read_only());
  InDirectory in(disk.dir().path());
  EXPECT_EQ(open_dos_file("user.tmp", FileAccess::append).error, RunError::permission_denied);
  EXPECT_EQ(open_dos_file("param.tmp", FileAccess::append).error, RunError::permission_denied);
  platform::FileOpen f = open_dos_file("user.txt", FileAccess::read);
  EXPECT_EQ(f.error, RunError::none);
  close_dos_file(f.handle);
}

TEST_F(DosFiles, RunningOutOfHandlesIsTooManyFiles) {
  write_file(dir / "USER.TXT", "settings");
  InDirectory in(dir.path());
  int result = in_child([] {
    int highest = ::open("/dev/null", O_RDONLY);  // the lowest free descriptor
    rlimit limit{static_cast<rlim_t>(highest), static_cast<rlim_t>(highest)};
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return 100;
    return static_cast<int>(open_dos_file("user.txt", FileAccess::read).error);
  });
  EXPECT_EQ(result, static_cast<int>(RunError::too_many_files));
}

TEST_F(DosFiles, ClosingAHandleThatIsNotOpenFails) {
  EXPECT_EQ(close_dos_file(12345), RunError::bad_file_name_or_number);
}

}  // namespace
}  // namespace vballs::posix
