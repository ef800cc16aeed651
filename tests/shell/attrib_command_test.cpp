// ATTRIB through the real vballs-shell on real directories.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "shell/dos_name.h"
#include "tests/shell/shell_test_support.h"

namespace vballs::shell::testing {
namespace {

// Any failure counts as not immutable: a file that can't be opened, or a file system that doesn't
// know the flag, gives false. A true is therefore certain, while a false says little unless the
// file is known to be there and readable. The open follows symbolic links, so for a link this
// tells about its target.
bool immutable(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  int flags = 0;
  const bool got = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (fd >= 0) ::close(fd);
  return got && (flags & FS_IMMUTABLE_FL) != 0;
}

// One run of ATTRIB on one file: its mode before, the flag typed, the umask the shell runs under
// and the mode expected after. The modes are octal permission bits.
struct ModeCase {
  mode_t before;
  const char* flag;
  mode_t umask;
  mode_t after;
};

TEST(AttribCommandTest, ReadOnlyIsTheAbsenceOfEveryWriteBit) {
  // With -r the result is the old mode, plus 0600 for the owner, plus write for group and others
  // where they may read and the umask lets them. So 0040 under 022 gains 0600, and the group's
  // 0020 is masked off: 0640. 0444 under 077 gains only the owner's write: 0644.
  const ModeCase cases[] = {
      {0644, "+r", 022, 0444},  // +r clears all three write bits
      {0666, "+r", 022, 0444},
      {0600, "+r", 022, 0400},
      {0755, "+r", 022, 0555},
      {0444, "-r", 022, 0644},  // -r: owner rw, write where group/others may read, less umask
      {0444, "-r", 002, 0664},
      {0444, "-r", 000, 0666},
      {0400, "-r", 000, 0600},  // no write for those who cannot read
      {0440, "-r", 002, 0660},
      {0040, "-r", 022, 0640},  // owner read comes back too
      {0555, "-r", 022, 0755},  // other bits stay
      {0444, "-r", 077, 0644},  // the umask never takes away what is there
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << std::oct << c.before << " " << c.flag << " umask " << c.umask);
    // A new directory for each case, so no case meets a file that an earlier one left protected.
    ScratchDir dir;
    write_file(dir / "score1.dat", "1", c.before);
    RunOptions options;
    options.umask = c.umask;
    const ShellRun run =
        run_shell(dir.path(), std::string("attrib ") + c.flag + " score1.dat", options);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(mode_of(dir / "score1.dat"), c.after);
  }
}

TEST(AttribCommandTest, ProtectsEveryMatchCaseInsensitively) {
  ScratchDir dir;
  // The matches differ in letter case on disk, and the patterns below are typed once in lower and
  // once in upper case. scores.dat.orig has two dots and so no DOS name, which keeps it out of
  // score*.dat.
  write_files(
      dir.path(),
      {{"SCORE1.DAT", "1"}, {"score2.dat", "2"}, {"user.txt", "U"}, {"scores.dat.orig", "O"}});
  EXPECT_EQ(run_shell(dir.path(), "attrib +r score*.dat").output, "");
  EXPECT_EQ(mode_of(dir / "SCORE1.DAT") & 0222, 0u);
  EXPECT_EQ(mode_of(dir / "score2.dat") & 0222, 0u);
  EXPECT_EQ(mode_of(dir / "user.txt"), 0644u);
  EXPECT_EQ(mode_of(dir / "scores.dat.orig"), 0644u);
  EXPECT_EQ(run_shell(dir.path(), "attrib -r SCORE*.DAT").output, "");
  // By the rule for -r, getting 0644 back from 0444 takes a umask that holds back write for group
  // and others, such as 022; under 000 it would be 0666.
  EXPECT_EQ(mode_of(dir / "SCORE1.DAT"), 0644u);
  EXPECT_EQ(mode_of(dir / "score2.dat"), 0644u);
}

TEST(AttribCommandTest, ListsTheArchiveAndReadOnlyColumns) {
  ScratchDir dir;
  write_file(dir / "score1.dat", "1", 0444);
  write_file(dir / "SCORE2.DAT", "2", 0644);
  write_file(dir / "user.txt", "U", 0644);
  // The lines come in byte order of the host names, where upper case sorts before lower:
  // SCORE2.DAT stands ahead of score1.dat. R shows for the file without write bits, A for both.
  EXPECT_EQ(run_shell(dir.path(), "attrib score*.dat").output,
            "  A          " + dir.path() + "/SCORE2.DAT\n" +  //
                "  A    R     " + dir.path() + "/score1.dat\n");
  // Without a pattern all three files are listed, user.txt included.
  EXPECT_EQ(run_shell(dir.path(), "attrib").output,
            "  A          " + dir.path() + "/SCORE2.DAT\n" + "  A    R     " + dir.path() +
                "/score1.dat\n" +  //
                "  A          " + dir.path() + "/user.txt\n");
}

TEST(AttribCommandTest, NoMatchNamesThePatternInUpperCase) {
  ScratchDir dir;
  write_file(dir / "user.txt", "U");
  EXPECT_EQ(run_shell(dir.path(), "attrib +r score*.dat").output, "File not found - SCORE*.DAT\n");
  EXPECT_EQ(run_shell(dir.path(), "attrib -r score*.dat").output, "File not found - SCORE*.DAT\n");
  // The escape byte comes out as '?', so the message can't send the terminal a clear-screen
  // sequence; the rest of the name is printed as text.
  EXPECT_EQ(run_shell(dir.path(), "attrib score\x1b[2J.dat").output,
            "File not found - SCORE?[2J.DAT\n");
}

TEST(AttribCommandTest, RefusesWhatItCannotKeep) {
  ScratchDir dir;
  write_file(dir / "score1.dat", "1");
  EXPECT_EQ(run_shell(dir.path(), "attrib +h score1.dat").output, "Invalid parameter - +h\n");
  // The +r here is valid by itself, but the bad switch refuses the whole command: the mode checked
  // next is still 0644.
  EXPECT_EQ(run_shell(dir.path(), "attrib +r score1.dat /s").output, "Invalid switch - /s\n");
  EXPECT_EQ(mode_of(dir / "score1.dat"), 0644u);
  // +a is accepted without a word and changes nothing, in line with the listings, which show A
  // even for files nobody has set it on.
  EXPECT_EQ(run_shell(dir.path(), "attrib +a score1.dat").output, "");
  EXPECT_EQ(mode_of(dir / "score1.dat"), 0644u);
}

TEST(AttribCommandTest, AFileOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a file of another user";
  ScratchDir dir;
  write_file(dir / "score1.dat", "1");
  // The order matters: score1.dat exists already and goes to nobody with the directory, while
  // score2.dat is written afterwards and stays root's.
  give_to(dir.path(), kNobody);
  write_file(dir / "score2.dat", "2");  // root's
  RunOptions as_nobody;
  as_nobody.user = kNobody;
  // One refused file doesn't stop the command: score2.dat is reported, and score1.dat still
  // becomes read-only.
  EXPECT_EQ(run_shell(dir.path(), "attrib +r score*.dat", as_nobody).output,
            "Access denied - " + dir.path() + "/score2.dat\n");
  EXPECT_EQ(mode_of(dir / "score1.dat"), 0444u);
  EXPECT_EQ(mode_of(dir / "score2.dat"), 0644u);
}

// Root writes through missing write bits; the immutable flag stops root too.
TEST(AttribCommandTest, ForRootReadOnlyHoldsThroughTheImmutableFlag) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root's protection needs the immutable flag";
  ScratchDir dir;
  // Tried out on the scratch directory itself, since support for the flag depends on the file
  // system it lies on.
  if (!immutable_flag_works(dir.path()))
    GTEST_SKIP() << "the file system of " << dir.path() << " has no immutable flag";
  write_file(dir / "score1.dat", "1");
  ASSERT_EQ(run_shell(dir.path(), "attrib +r score1.dat").output, "");
  EXPECT_TRUE(immutable(dir / "score1.dat"));
  EXPECT_EQ(mode_of(dir / "score1.dat"), 0444u);
  // Root passes over missing write bits, so mode 0444 alone would let this open succeed. EPERM,
  // not the EACCES of a permission check, is the sign of the immutable flag.
  const int fd = ::open((dir / "score1.dat").c_str(), O_WRONLY | O_CLOEXEC);
  EXPECT_LT(fd, 0);
  EXPECT_EQ(errno, EPERM);
  if (fd >= 0) ::close(fd);
  EXPECT_EQ(run_shell(dir.path(), "attrib score1.dat").output,
            "  A    R     " + dir.path() + "/score1.dat\n");
  // The file is already immutable here, and Linux refuses even root a chmod on such a file, so the
  // second +r has to cope with that.
  EXPECT_EQ(run_shell(dir.path(), "attrib +r score1.dat").output, "");  // twice is fine

  // The flag has to go before the write bits can come back, as an immutable file takes no mode
  // change. It could not be deleted either.
  ASSERT_EQ(run_shell(dir.path(), "attrib -r score1.dat").output, "");
  EXPECT_FALSE(immutable(dir / "score1.dat"));
  EXPECT_EQ(mode_of(dir / "score1.dat"), 0644u);
  write_file(dir / "score1.dat", "2");
  EXPECT_EQ(read_file(dir / "score1.dat"), "2");
}

TEST(AttribCommandTest, AnOrdinaryUserGetsThePermissionBitsAlone) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as nobody";
  ScratchDir dir;
  write_file(dir / "score1.dat", "1");
  give_to(dir.path(), kNobody);
  RunOptions as_nobody;
  as_nobody.user = kNobody;
  // Setting the immutable flag takes a privilege nobody lacks; ATTRIB must then settle for the
  // mode bits and print no error.
  EXPECT_EQ(run_shell(dir.path(), "attrib +r score1.dat", as_nobody).output, "");
  EXPECT_EQ(mode_of(dir / "score1.dat"), 0444u);
  EXPECT_FALSE(immutable(dir / "score1.dat"));
  EXPECT_EQ(run_shell(dir.path(), "attrib -r score1.dat", as_nobody).output, "");
  EXPECT_EQ(mode_of(dir / "score1.dat"), 0644u);
  // A file its owner may not even read is still the owner's to change.
  ::chmod((dir / "score1.dat").c_str(), 0);
  // Mode 0 has no write bit, so it lists as read-only.
  EXPECT_EQ(run_shell(dir.path(), "attrib score1.dat", as_nobody).output,
            "  A    R     " + dir.path() + "/score1.dat\n");
  EXPECT_EQ(run_shell(dir.path(), "attrib -r score1.dat", as_nobody).output, "");
  // The owner gets read and write back; group and others can't read, so they gain no write,
  // whatever the umask.
  EXPECT_EQ(mode_of(dir / "score1.dat"), 0600u);
}

// DOS has no links: a link among the matches is no file of the directory,
// so a protection never reaches outside it, for root not even through the
// immutable flag.
TEST(AttribCommandTest, SymbolicLinksAreNoFilesOfTheDirectory) {
  LinkedGame linked;
  const std::string& dir = linked.game.path();
  EXPECT_EQ(run_shell(dir, "attrib +r score*.dat").output, "");
  // The real file changes, which shows that the pattern did match and the command did its work;
  // the checks after it show that the link targets stayed out of it.
  EXPECT_EQ(mode_of(linked.game / "score1.dat"), 0444u);
  EXPECT_EQ(mode_of(linked.outside_file()), 0644u);
  EXPECT_FALSE(immutable(linked.outside_file()));
  EXPECT_EQ(run_shell(dir, "attrib score*.dat").output, "  A    R     " + dir + "/score1.dat\n");

  ::chmod(linked.outside_file().c_str(), 0444);
  // The outside file was made 0444 just before so that a -r reaching it would show; at 0644 there
  // would be nothing to see.
  EXPECT_EQ(run_shell(dir, "attrib -r score*.dat").output, "");
  EXPECT_EQ(mode_of(linked.game / "score1.dat"), 0644u);
  EXPECT_EQ(mode_of(linked.outside_file()), 0444u);

  for (const LinkedGame::Link& c : LinkedGame::kLinks) {
    SCOPED_TRACE(c.kind);
    // The empty string is the plain listing, so a link named outright is not found for setting,
    // clearing or showing.
    for (const char* flag : {"+r ", "-r ", ""}) {
      EXPECT_EQ(run_shell(dir, std::string("attrib ") + flag + c.name).output,
                "File not found - " + dos_upper(c.name) + "\n");
    }
    // The link must also still be a link, not a file put in its place.
    EXPECT_TRUE(is_link(linked.game / c.name));
  }
  EXPECT_EQ(mode_of(linked.outside_file()), 0444u);
  EXPECT_EQ(mode_of(linked.outside_dir()), 0755u);
}

}  // namespace
}  // namespace vballs::shell::testing
