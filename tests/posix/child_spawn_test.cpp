// The one way a program is started, for the launcher and vballs-shell: the
// signal state the program finds, its output, and the parent left as it was.

#include "platform/posix/process/child_spawn.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <string>

#include "tests/posix/posix_test_support.h"

namespace vballs::posix {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

std::uint64_t bit(int signal) { return std::uint64_t{1} << (signal - 1); }

// The parent as a launcher or a shell may be: SIGPIPE, SIGINT and SIGQUIT
// ignored, SIGUSR1 blocked; all as found again afterwards.
class ParentSignals {
 public:
  ParentSignals() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    for (int i = 0; i < kIgnoredCount; ++i) ::sigaction(kIgnored[i], &ignore, &saved_[i]);
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    ::sigprocmask(SIG_BLOCK, &blocked, &saved_mask_);
  }
  ~ParentSignals() {
    ::sigprocmask(SIG_SETMASK, &saved_mask_, nullptr);
    for (int i = 0; i < kIgnoredCount; ++i) ::sigaction(kIgnored[i], &saved_[i], nullptr);
  }
  ParentSignals(const ParentSignals&) = delete;
  ParentSignals& operator=(const ParentSignals&) = delete;

  // Still as set up here: spawning touched none of it.
  static void expect_unchanged() {
    for (int signal : kIgnored) {
      struct sigaction now {};
      ::sigaction(signal, nullptr, &now);
      EXPECT_EQ(now.sa_handler, SIG_IGN) << signal;
    }
    sigset_t mask;
    ::sigprocmask(SIG_SETMASK, nullptr, &mask);
    EXPECT_EQ(sigismember(&mask, SIGUSR1), 1);
  }

 private:
  static constexpr int kIgnored[] = {SIGPIPE, SIGINT, SIGQUIT};
  static constexpr int kIgnoredCount = 3;
  struct sigaction saved_[kIgnoredCount] {};
  sigset_t saved_mask_{};
};

int wait_for(pid_t child) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// What the started program found, from its /proc status.
struct FoundSignals {
  std::uint64_t blocked = 0;
  std::uint64_t ignored = 0;
};

FoundSignals signals_found_by(ChildSignals signals) {
  TempDir dir;
  const std::string out = dir / "status";
  // exec: the program that reads its status is the one started.
  std::string sh = "/bin/sh", c = "-c", name = "sh", path = out;
  std::string script = "exec grep -E '^Sig(Blk|Ign):' /proc/self/status > \"$1\"";
  char* argv[] = {sh.data(), c.data(), script.data(), name.data(), path.data(), nullptr};
  const SpawnedChild child = spawn_child(argv, signals);
  EXPECT_EQ(child.error, 0);
  if (child.error != 0) return {};
  EXPECT_EQ(wait_for(child.pid), 0);
  const std::string status = read_file(out);
  FoundSignals found;
  const std::size_t blocked = status.find("SigBlk:");
  const std::size_t ignored = status.find("SigIgn:");
  EXPECT_NE(blocked, std::string::npos) << status;
  EXPECT_NE(ignored, std::string::npos) << status;
  if (blocked == std::string::npos || ignored == std::string::npos) return {};
  found.blocked = std::stoull(status.substr(blocked + 7), nullptr, 16);
  found.ignored = std::stoull(status.substr(ignored + 7), nullptr, 16);
  return found;
}

constexpr std::uint64_t kSignals1To31 = 0x7FFFFFFFu;

TEST(ChildSpawn, AFreshProgramFindsEverySignalAtItsDefaultAndNoneBlocked) {
  const ParentSignals parent;
  const FoundSignals found = signals_found_by(ChildSignals::fresh);
  // glibc's posix_spawn keeps its own two signals above 31 as they are.
  EXPECT_EQ(found.ignored & kSignals1To31, 0u) << std::hex << found.ignored;
  EXPECT_EQ(found.blocked & kSignals1To31, 0u) << std::hex << found.blocked;
  ParentSignals::expect_unchanged();
}

TEST(ChildSpawn, TheKeyboardsSignalsAtTheirDefaultAndTheRestAsTheParentHasThem) {
  const ParentSignals parent;
  const FoundSignals found = signals_found_by(ChildSignals::keyboard_at_default);
  EXPECT_EQ(found.ignored & (bit(SIGINT) | bit(SIGQUIT)), 0u) << std::hex << found.ignored;
  EXPECT_EQ(found.ignored & bit(SIGPIPE), bit(SIGPIPE)) << std::hex << found.ignored;
  EXPECT_EQ(found.blocked & bit(SIGUSR1), bit(SIGUSR1)) << std::hex << found.blocked;
  ParentSignals::expect_unchanged();
}

TEST(ChildSpawn, DiscardedOutputGoesToDevNull) {
  TempDir dir;
  const std::string out = dir / "fds";
  std::string sh = "/bin/sh", c = "-c", name = "sh", path = out;
  // $$ is the program started; the subshell that reads its descriptors
  // has its own output redirected, not theirs.
  std::string script = "(readlink /proc/$$/fd/1 /proc/$$/fd/2) > \"$1\"";
  char* argv[] = {sh.data(), c.data(), script.data(), name.data(), path.data(), nullptr};
  const SpawnedChild child = spawn_child(argv, ChildSignals::fresh, ChildOutput::discarded);
  ASSERT_EQ(child.error, 0);
  EXPECT_EQ(wait_for(child.pid), 0);
  EXPECT_EQ(read_file(out), "/dev/null\n/dev/null\n");
}

TEST(ChildSpawn, AProgramThatCannotStartGivesItsErrorAndLeavesTheParentAsItWas) {
  TempDir dir;
  write_file(dir / "not-runnable", "#!/bin/sh\n");
  ::chmod((dir / "not-runnable").c_str(), 0644);
  struct Case {
    std::string path;
    int error;
  };
  const Case cases[] = {{dir / "missing", ENOENT}, {dir / "not-runnable", EACCES}};
  const ParentSignals parent;
  for (const Case& c : cases) {
    std::string path = c.path;
    char* argv[] = {path.data(), nullptr};
    for (ChildSignals signals : {ChildSignals::fresh, ChildSignals::keyboard_at_default}) {
      EXPECT_EQ(spawn_child(argv, signals, ChildOutput::discarded).error, c.error) << c.path;
      ParentSignals::expect_unchanged();
    }
  }
}

}  // namespace
}  // namespace vballs::posix
