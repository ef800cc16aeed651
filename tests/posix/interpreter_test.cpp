// Starting the command interpreter for real, with a recording stand-in: a
// script that writes down its arguments, working directory, environment
// and signal state.

#include "platform/posix/process/interpreter.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/posix/posix_test_support.h"

extern char** environ;

namespace vballs::posix {
namespace {

using testing::in_child;
using testing::InDirectory;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

std::vector<std::string> split_nul(const std::string& s) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  while (from < s.size()) {
    std::size_t end = s.find('\0', from);
    if (end == std::string::npos) end = s.size();
    parts.push_back(s.substr(from, end - from));
    from = end + 1;
  }
  return parts;
}

// "NAME=value" entries by name.
std::map<std::string, std::string> by_name(const std::vector<std::string>& entries) {
  std::map<std::string, std::string> map;
  for (const std::string& e : entries) {
    std::size_t eq = e.find('=');
    if (eq != std::string::npos) map.emplace(e.substr(0, eq), e.substr(eq + 1));
  }
  return map;
}

class Interpreter : public ::testing::Test {
 protected:
  Interpreter() {
    // The stand-in records what it was given.
    write_file(records / "comspec.sh",
               "#!/bin/sh\n"
               "out=\"$VBALLS_RECORD\"\n"
               "printf '%s\\0' \"$0\" \"$@\" > \"$out/argv\"\n"
               "pwd -P > \"$out/cwd\"\n"
               "env -0 > \"$out/env\"\n"
               "# A program it starts shows the signal state the command got: the\n"
               "# shell itself blocks signals while it waits for a child.\n"
               "exec grep -E '^Sig(Blk|Ign):' /proc/self/status > \"$out/signals\"\n");
    ::chmod((records / "comspec.sh").c_str(), 0755);
    ::chmod(records.path().c_str(), 0755);  // reachable when a test drops root
    ::setenv("VBALLS_RECORD", records.path().c_str(), 1);
    ::setenv("COMSPEC", (records / "comspec.sh").c_str(), 1);
  }
  ~Interpreter() override {
    ::unsetenv("VBALLS_RECORD");
    ::unsetenv("COMSPEC");
  }
  std::string comspec() const { return std::getenv("COMSPEC"); }
  TempDir records;
  TempDir game;
};

TEST_F(Interpreter, GetsSlashCAndTheLineAsOneArgumentUnchanged) {
  // Spaces, quotes and shell syntax: nothing between splits or expands them.
  const std::string line = "rename  user.txt   \"a b\" $HOME;*|x 'q' `id` \\t";
  EXPECT_EQ(start_interpreter_and_wait(comspec(), line), RunError::none);
  EXPECT_EQ(split_nul(read_file(records / "argv")),
            (std::vector<std::string>{comspec(), "/C", line}));
}

TEST_F(Interpreter, AnEmptyLineIsStillAnArgument) {
  EXPECT_EQ(start_interpreter_and_wait(comspec(), ""), RunError::none);
  std::string argv = read_file(records / "argv");
  EXPECT_EQ(argv, comspec() + std::string("\0/C\0\0", 5));
}

TEST_F(Interpreter, WorksInTheSameDirectoryWithACopyOfTheEnvironment) {
  ::setenv("VBALLS_ODD", "two words\nand a line=more", 1);
  InDirectory in(game.path());
  EXPECT_EQ(start_interpreter_and_wait(comspec(), "loadhigh vortano.exe"), RunError::none);
  ::unsetenv("VBALLS_ODD");

  EXPECT_EQ(read_file(records / "cwd"), std::filesystem::canonical(game.path()).string() + "\n");
  std::map<std::string, std::string> child = by_name(split_nul(read_file(records / "env")));
  EXPECT_EQ(child["VBALLS_ODD"], "two words\nand a line=more");
  EXPECT_EQ(child["COMSPEC"], comspec());
  // Everything the launcher has, the command has (the shell keeps its own
  // PWD, SHLVL and _ up to date, and writes the functions it was given out
  // again in its own layout).
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    std::string name = entry.substr(0, entry.find('='));
    if (name == "PWD" || name == "SHLVL" || name == "_" || name == "OLDPWD") continue;
    if (name.starts_with("BASH_FUNC_")) continue;
    auto found = child.find(name);
    EXPECT_TRUE(found != child.end() && name + "=" + found->second == entry) << entry;
  }
}

TEST_F(Interpreter, StartsWithDefaultSignalsAndNoneBlocked) {
  // What the launcher ignores or blocks must not reach the command.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction old_pipe {};
  struct sigaction old_int {};
  ::sigaction(SIGPIPE, &ignore, &old_pipe);
  ::sigaction(SIGINT, &ignore, &old_int);
  sigset_t blocked, old_mask;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR1);
  sigaddset(&blocked, SIGTSTP);
  ::sigprocmask(SIG_BLOCK, &blocked, &old_mask);

  EXPECT_EQ(start_interpreter_and_wait(comspec(), "attrib +r score*.dat"), RunError::none);

  ::sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  ::sigaction(SIGPIPE, &old_pipe, nullptr);
  ::sigaction(SIGINT, &old_int, nullptr);
  std::string signals = read_file(records / "signals");
  ASSERT_EQ(signals.size(), 50u) << signals;
  EXPECT_EQ(signals.substr(0, 7), "SigBlk:");
  EXPECT_EQ(std::stoull(signals.substr(8, 16), nullptr, 16), 0u) << signals;
  EXPECT_EQ(signals.substr(25, 7), "SigIgn:");
  // Signals 1-31; glibc's posix_spawn leaves its own two above them (32, 33)
  // ignored.
  EXPECT_EQ(std::stoull(signals.substr(33, 16), nullptr, 16) & 0x7FFFFFFFu, 0u) << signals;
}

TEST_F(Interpreter, TheLauncherWaitsAndItsSignalHandlersComeBack) {
  // A failing status is nobody's business.
  write_file(records / "slow.sh",
             "#!/bin/sh\nsleep 0.3\necho done > \"$VBALLS_RECORD/slow\"\nexit 7\n");
  ::chmod((records / "slow.sh").c_str(), 0755);
  struct sigaction before {};
  ::sigaction(SIGINT, nullptr, &before);
  EXPECT_EQ(start_interpreter_and_wait(records / "slow.sh", "x"), RunError::none);
  EXPECT_EQ(read_file(records / "slow"), "done\n");
  struct sigaction after {};
  ::sigaction(SIGINT, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

TEST_F(Interpreter, ASignalDuringTheWaitDoesNotEndIt) {
  write_file(records / "slow.sh", "#!/bin/sh\nsleep 0.4\necho done > \"$VBALLS_RECORD/slow\"\n");
  ::chmod((records / "slow.sh").c_str(), 0755);
  std::string program = records / "slow.sh";
  std::string record = records / "slow";
  int result = in_child([&] {
    // A handler without SA_RESTART: the wait is interrupted twice.
    struct sigaction handler {};
    handler.sa_handler = [](int) {};
    ::sigaction(SIGALRM, &handler, nullptr);
    itimerval every_100ms{{0, 100000}, {0, 100000}};
    ::setitimer(ITIMER_REAL, &every_100ms, nullptr);
    RunError e = start_interpreter_and_wait(program, "loadhigh vortano.exe");
    itimerval off{};
    ::setitimer(ITIMER_REAL, &off, nullptr);
    if (e != RunError::none) return 10;
    return read_file(record) == "done\n" ? 0 : 11;  // the command had ended
  });
  EXPECT_EQ(result, 0);
}

TEST_F(Interpreter, CtrlCBelongsToTheCommand) {
  // In a process group of its own, the "launcher" installs a break handler;
  // the command sends SIGINT to the whole group, as the terminal does for
  // Ctrl+C. The command is ended by it; the launcher is not, and its
  // handler does not run.
  write_file(records / "interrupted.sh",
             "#!/bin/sh\nkill -INT 0\nsleep 1\necho survived > \"$VBALLS_RECORD/after\"\n");
  ::chmod((records / "interrupted.sh").c_str(), 0755);
  std::string program = records / "interrupted.sh";
  static volatile std::sig_atomic_t broken = 0;
  int result = in_child([&] {
    ::setpgid(0, 0);
    struct sigaction handler {};
    handler.sa_handler = [](int) { broken = 1; };
    ::sigaction(SIGINT, &handler, nullptr);
    RunError e = start_interpreter_and_wait(program, "loadhigh vortano.exe");
    if (e != RunError::none) return 10;
    return broken ? 11 : 0;
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(read_file(records / "after"), "");  // the command itself was interrupted
}

TEST_F(Interpreter, WithoutComspecItIsVballsShellBesideTheLauncher) {
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
  EXPECT_EQ(default_interpreter_path(), (self.parent_path() / "vballs-shell").string());
}

TEST_F(Interpreter, AProgramThatCannotStartIsAnIllegalFunctionCall) {
  write_file(records / "not-executable", "#!/bin/sh\necho hi\n");
  write_file(records / "no-interpreter-line", "echo hi > \"$VBALLS_RECORD/ran\"\n");
  ::chmod((records / "no-interpreter-line").c_str(), 0755);
  struct Case {
    const char* name;
    std::string program;
  };
  const Case cases[] = {
      {"a missing program", records / "missing.com"},
      {"a DOS path", "Z:\\COMMAND.COM"},
      {"a file without execute permission", records / "not-executable"},
      {"a directory", records.path()},
      {"a text that is no program: no shell steps in", records / "no-interpreter-line"},
      {"an empty name", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int result = in_child([&] {
      // Root may run files without execute permission bits only if some x
      // bit is set; run as nobody anyway so that permissions apply.
      if (!testing::become_nobody()) return 100;
      return static_cast<int>(start_interpreter_and_wait(c.program, "erase user.txt"));
    });
    EXPECT_EQ(result, static_cast<int>(RunError::illegal_function_call));
  }
  EXPECT_EQ(read_file(records / "ran"), "");
}

TEST_F(Interpreter, NoProcessLeftIsOutOfMemory) {
  std::string program = comspec();
  int result = in_child([&] {
    if (!testing::become_nobody()) return 100;
    rlimit none{0, 0};
    if (::setrlimit(RLIMIT_NPROC, &none) != 0) return 101;
    return static_cast<int>(start_interpreter_and_wait(program, "loadhigh vortano.exe"));
  });
  EXPECT_EQ(result, static_cast<int>(RunError::out_of_memory));
}

}  // namespace
}  // namespace vballs::posix
