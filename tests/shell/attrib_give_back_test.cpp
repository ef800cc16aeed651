// ATTRIB +R and then -R, as a run of the game has them, on the score files
// a player may have: -R gives back what +R took and nothing else, whoever
// runs them, on file systems with extended attributes and on one without.

#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "tests/shell/shell_test_support.h"
#include "tests/support/file_facts.h"
#include "tests/support/small_disk.h"
#include "tests/support/test_user.h"

namespace vballs::shell::testing {
namespace {

using test_support::FileFacts;
using test_support::SmallDisk;
using test_support::TestUser;

struct Disk {
  const char* name;
  const char* type;  // mounted for the test; null: the scratch directory's own
  bool keeps_records;
};

// Here the scratch directory's file system is ext4; tmpfs keeps user.*
// attributes from Linux 6.6 on.
constexpr Disk kDisks[] = {
    {"the scratch directory's file system", nullptr, true},
    {"tmpfs", "tmpfs", true},
    {"ramfs (no extended attributes, no inode flags)", "ramfs", false},
};

// What -R makes of a file that no record tells about: read-only by its
// bits, it gets what a new file would.
mode_t as_never_protected(mode_t mode, mode_t umask) {
  if ((mode & 0222) != 0) return mode;
  return mode | ((0600 | ((mode & 044) >> 1)) & ~umask);
}

struct Player {
  uid_t uid;
  gid_t gid;
};

// Runs the three commands on one file and checks each step.
void round_trip(const std::string& dir, const Disk& disk, std::optional<Player> player,
                mode_t umask, mode_t mode, bool immutable_before) {
  const std::string file = dir + "/score1.dat";
  write_file(file, "12345", mode);
  if (player) ::chown(file.c_str(), player->uid, player->gid);
  if (immutable_before) {
    ASSERT_TRUE(test_support::set_immutable(file, true));
  }
  const FileFacts before = test_support::facts_of_file(file);
  RunOptions options;
  options.umask = umask;
  if (player) {
    options.user = player->uid;
    options.group = player->gid;
  }

  EXPECT_EQ(run_shell(dir, "attrib +r score1.dat", options).output, "");
  const FileFacts during = test_support::facts_of_file(file);
  EXPECT_EQ(run_shell(dir, "attrib score1.dat", options).output, "  A    R     " + file + "\n");
  if (!player && !immutable_before && before.flags >= 0) {
    EXPECT_NE(during.flags & FS_IMMUTABLE_FL, 0) << "root's protection needs the immutable flag";
  }
  if (disk.keeps_records && !(player && immutable_before)) {
    const std::string record = player ? "user.vballs.read-only" : "trusted.vballs.read-only";
    EXPECT_EQ(during.records, std::vector<std::string>{record});
  }

  // A player cannot lift an immutable flag set by root, nor would -R.
  const std::string refused = player && immutable_before ? "Access denied - " + file + "\n" : "";
  EXPECT_EQ(run_shell(dir, "attrib -r score1.dat", options).output, refused);
  FileFacts want = before;
  if (!disk.keeps_records) want.mode = as_never_protected(mode & ~0222, umask);
  EXPECT_EQ(test_support::facts_of_file(file), want)
      << "after: " << test_support::described(test_support::facts_of_file(file))
      << "\nwant:  " << test_support::described(want);
  test_support::set_immutable(file, false);
}

TEST(AttribGiveBackTest, MinusRGivesBackWhatPlusRTookAndNothingElse) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs root: to make a player, mount file systems and set the immutable flag";
  const TestUser made;
  if (!made.made()) GTEST_SKIP() << made.failure();
  const Player player{made.uid(), made.gid()};
  for (const Disk& disk : kDisks) {
    SCOPED_TRACE(disk.name);
    ScratchDir scratch;
    std::optional<SmallDisk> mounted;
    std::string dir = scratch.path();
    if (disk.type != nullptr) {
      mounted.emplace("size=1m", disk.type);
      ASSERT_TRUE(mounted->mounted()) << "cannot mount " << disk.type;
      dir = mounted->dir().path();
    }
    ::chmod(dir.c_str(), 0755);
    for (const std::optional<Player> runner : {std::optional<Player>(), std::optional(player)}) {
      ::chown(dir.c_str(), runner ? runner->uid : 0, runner ? runner->gid : 0);
      for (const mode_t umask : {002, 022, 077}) {
        for (const mode_t mode : {0640, 0444, 0600}) {
          for (const bool immutable_before : {false, true}) {
            if (immutable_before && !disk.keeps_records) continue;  // nor inode flags
            SCOPED_TRACE(::testing::Message()
                         << (runner ? "player" : "root") << ", umask 0" << std::oct << umask
                         << ", mode 0" << mode << (immutable_before ? ", immutable before" : ""));
            round_trip(dir, disk, runner, umask, mode, immutable_before);
          }
        }
      }
    }
  }
}

// The launcher runs +R once and -R once; by hand either may come twice.
// -R gives back what the first +R took, once: a file read-only before the
// run stays so, and only a -R after that makes it writable.
TEST(AttribGiveBackTest, RepeatedCommandsGiveBackOnce) {
  ScratchDir dir;
  RunOptions options;
  options.umask = 002;
  write_file(dir / "score1.dat", "1", 0640);
  write_file(dir / "score2.dat", "2", 0444);
  EXPECT_EQ(run_shell(dir.path(), "attrib +r score*.dat", options).output, "");
  EXPECT_EQ(run_shell(dir.path(), "attrib +r score*.dat", options).output, "");
  EXPECT_EQ(run_shell(dir.path(), "attrib -r score*.dat", options).output, "");
  EXPECT_EQ(mode_of(dir / "score1.dat"), 0640u);
  EXPECT_EQ(mode_of(dir / "score2.dat"), 0444u);
  EXPECT_EQ(run_shell(dir.path(), "attrib -r score*.dat", options).output, "");
  EXPECT_EQ(mode_of(dir / "score1.dat"), 0640u);
  EXPECT_EQ(mode_of(dir / "score2.dat"), 0664u);
}

}  // namespace
}  // namespace vballs::shell::testing
