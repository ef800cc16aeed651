// DOS-style files on real directories: names in any letter case, the case
// of created files, offsets, and the failures as DOS reports them.

#include "platform/posix/dos_files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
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

TEST_F(DosFiles, TheExactSpellingWinsWhenSeveralMatch) {
  write_file(dir / "USER.TXT", "upper");
  write_file(dir / "user.txt", "lower");
  InDirectory in(dir.path());
  struct Case {
    const char* name;
    const char* content;
  };
  for (Case c : {Case{"user.txt", "lower"}, Case{"USER.TXT", "upper"},
                 Case{"User.txt", "upper"}}) {  // else the first in name order
    SCOPED_TRACE(c.name);
    platform::FileOpen f = open_dos_file(c.name, FileAccess::read);
    ASSERT_EQ(f.error, RunError::none);
    EXPECT_EQ(read_all(f.handle), c.content);
    close_dos_file(f.handle);
  }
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
  const Case cases[] =
      {
          {0644, 022, 0644}, {0600, 022, 0600}, {0640, 022, 0640}, {0604, 022, 0604},
          {0664, 002, 0664}, {0600, 002, 0600}, {0640, 002, 0660}, {0644, 077, 0600},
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
