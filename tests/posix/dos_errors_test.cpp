// The POSIX errors as the run reports them, each made by a real failing
// call of the file layer. (dos_files_test.cpp makes the commoner ones, and
// interpreter_test.cpp those of starting a command.)

#include "platform/posix/dos_errors.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/posix/files/dos_files.h"
#include "tests/posix/posix_test_support.h"

extern char** environ;

namespace vballs::posix {
namespace {

using platform::FileAccess;
using testing::in_child;
using testing::InDirectory;
using testing::TempDir;
using testing::write_file;

class DosErrors : public ::testing::Test {
 protected:
  TempDir dir;
};

TEST_F(DosErrors, NoDescriptorLeftIsTooManyFiles) {
  write_file(dir / "USER.TXT", "settings");
  InDirectory in(dir.path());
  const int result = in_child([] {
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = 0;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return 100;
    return static_cast<int>(open_dos_file("user.txt", FileAccess::read).error);
  });
  EXPECT_EQ(result, static_cast<int>(RunError::too_many_files));
}

// A file the system is running as a program cannot be written: the
// nearest thing to a file another program has locked.
TEST_F(DosErrors, AProgramRunningFromTheFileIsPermissionDenied) {
  const std::string program = dir / "USER.TMP";
  std::filesystem::copy_file("/bin/sleep", program);
  ::chmod(program.c_str(), 0755);
  char sleep_name[] = "sleep";
  char seconds[] = "30";
  char* argv[] = {sleep_name, seconds, nullptr};
  pid_t running = 0;
  ASSERT_EQ(::posix_spawn(&running, program.c_str(), nullptr, nullptr, argv, environ), 0);
  InDirectory in(dir.path());
  EXPECT_EQ(open_dos_file("user.tmp", FileAccess::append).error, RunError::permission_denied);
  ::kill(running, SIGKILL);
  ::waitpid(running, nullptr, 0);
}

TEST_F(DosErrors, TheNameOfADirectoryOnTheWay) {
  ::symlink("loop", (dir / "loop").c_str());
  InDirectory in(dir.path());
  struct Case {
    const char* what;
    std::string name;
    RunError error;
  };
  const Case cases[] = {
      {"a directory that leads round in a circle", "loop\\user.txt", RunError::path_not_found},
      {"a directory name longer than the system takes", std::string(300, 'd') + "\\user.txt",
       RunError::bad_file_name},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(open_dos_file(c.name, FileAccess::read).error, c.error);
  }
}

TEST_F(DosErrors, AHandleThatIsNotOpenIsABadFileNumber) {
  std::uint8_t byte = 0;
  EXPECT_EQ(read_dos_file(-1, 0, std::span<std::uint8_t>(&byte, 1)).error,
            RunError::bad_file_name_or_number);
  EXPECT_EQ(write_dos_file(-1, 0, std::span<const std::uint8_t>(&byte, 1)),
            RunError::bad_file_name_or_number);
}

}  // namespace
}  // namespace vballs::posix
