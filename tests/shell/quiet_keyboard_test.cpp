// The keyboard around vballs-shell's commands, on a real pseudo-terminal:
// keys typed while a command that reads none runs are not echoed and stay
// for whatever reads next; a question and LOADHIGH's program get the
// terminal as it was found.

#include "shell/quiet_keyboard.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "shell/commands.h"
#include "tests/shell/shell_test_support.h"
#include "tests/support/pty_job.h"
#include "tests/support/tty_input.h"

namespace vballs::shell::testing {
namespace {

using test_support::JobChannel;
using test_support::PtyJob;
using namespace std::chrono_literals;

// The keyboard's mode as "echo on, line mode on, signals on" and so on.
std::string keyboard_mode() {
  termios t{};
  if (::tcgetattr(STDIN_FILENO, &t) != 0) return "no terminal";
  auto on = [&](tcflag_t flag) { return (t.c_lflag & flag) != 0 ? "on" : "off"; };
  return std::string("echo ") + on(ECHO) + ", line mode " + on(ICANON) + ", signals " + on(ISIG);
}

bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
         a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}

// vballs-shell /C `line` in `directory`, as the launcher starts it: in the
// terminal's foreground process group.
int run_vballs_shell(const std::string& directory, const std::string& line) {
  const pid_t child = ::fork();
  if (child == 0) {
    // Started as the launcher starts it, with the keyboard's signals at
    // their defaults whatever its parent does with them.
    ::signal(SIGINT, SIG_DFL);
    if (::chdir(directory.c_str()) != 0) ::_exit(126);
    ::execl(VBALLS_SHELL_PATH, "vballs-shell", "/C", line.c_str(), nullptr);
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(QuietKeyboard, KeysTypedMeanwhileAreNeitherEchoedNorLost) {
  PtyJob job([](JobChannel& test) {
    termios found{};
    ::tcgetattr(STDIN_FILENO, &found);
    {
      QuietKeyboard quiet;
      test.send(keyboard_mode());
      test_support::wait_for_unread_bytes(STDIN_FILENO, 3);
    }
    termios after{};
    ::tcgetattr(STDIN_FILENO, &after);
    test.send(same_modes(after, found) ? "as found" : "changed");
    test.send(test_support::take_unread_input(STDIN_FILENO));
    return 0;
  });
  EXPECT_EQ(job.line(), "echo off, line mode off, signals on");
  job.type("cd\x7f");  // Backspace, which line mode would have taken as an edit
  EXPECT_EQ(job.line(), "as found");
  EXPECT_EQ(job.line(), "cd\x7f");
  EXPECT_EQ(job.status(), "exited 0");
  EXPECT_EQ(job.settled_output(), "") << "nothing echoed";
}

TEST(QuietKeyboard, AQuestionHasTheTerminalAsFound) {
  PtyJob job([](JobChannel& test) {
    QuietKeyboard quiet;
    {
      QuietKeyboard::Question question(&quiet);
      test.send(keyboard_mode());
    }
    test.send(keyboard_mode());
    return 0;
  });
  EXPECT_EQ(job.line(), "echo on, line mode on, signals on");
  EXPECT_EQ(job.line(), "echo off, line mode off, signals on");
  EXPECT_EQ(job.status(), "exited 0");
}

TEST(QuietKeyboard, AnEndingSignalGivesTheTerminalBackFirst) {
  PtyJob job([](JobChannel& test) -> int {
    QuietKeyboard quiet;
    test.send("quiet");
    // Blocked in a read, where ThreadSanitizer hands a signal on at once:
    // one that came while it does not watch would wait for a call it does.
    test.wait_go();
    return 0;
  });
  ASSERT_EQ(job.line(), "quiet");
  ::kill(job.job(), SIGTERM);
  EXPECT_EQ(job.status(), "killed " + std::to_string(SIGTERM));
  EXPECT_TRUE(same_modes(job.termios_now(), job.found()));
}

// The launcher goes on with its next command whatever this one did: a
// file command that a break stopped before its work would leave the road's
// order wrong for the commands after it. A break ends it once it is done.
TEST(QuietKeyboard, ABreakWhileTheCommandWorksEndsItOnceItIsDone) {
  for (const int signal : {SIGINT, SIGQUIT}) {
    SCOPED_TRACE(signal);
    PtyJob job([](JobChannel& test) {
      {
        QuietKeyboard quiet;
        test.send("quiet");
        test.wait_go();
        test.send("worked");
      }
      test.send("not ended");
      return 0;
    });
    ASSERT_EQ(job.line(), "quiet");
    ::kill(job.job(), signal);
    job.go();
    EXPECT_EQ(job.line(), "worked");
    EXPECT_EQ(job.status(), "killed " + std::to_string(signal));
    EXPECT_TRUE(same_modes(job.termios_now(), job.found()));
  }
}

TEST(QuietKeyboard, OnlyLoadhighsProgramReadsKeys) {
  const struct {
    const char* line;
    bool reads_keys;
  } cases[] = {
      {"loadhigh vortano.exe", true},
      {"LH /L:1 vortano.exe", true},
      {"rename a b", false},
      {"ren a b", false},
      {"erase user.txt", false},
      {"DEL *.*", false},
      {"attrib +r score*.dat", false},
      {"frob a", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(command_reads_keys(c.line), c.reads_keys) << c.line;
}

// Keys typed ahead of a command that reads none stay in the terminal for
// what reads next: nothing flushes them.
TEST(VballsShellKeyboard, TypedAheadKeysWaitForTheNextReader) {
  ScratchDir dir;
  write_file(dir / "user.txt", "A");
  PtyJob job([&](JobChannel& test) {
    test.send("ready");
    test_support::wait_for_unread_bytes(STDIN_FILENO,
                                        6);  // "first\n", a whole line; "more" behind it
    test.send(std::to_string(run_vballs_shell(dir.path(), "rename user.txt user.bak")));
    test.send(test_support::take_unread_input(STDIN_FILENO));
    return 0;
  });
  ASSERT_EQ(job.line(), "ready");
  job.type("first\rmore");
  EXPECT_EQ(job.line(), "0");
  EXPECT_EQ(job.line(), "first");
  EXPECT_EQ(job.line(), "more");
  EXPECT_EQ(job.status(), "exited 0");
  EXPECT_TRUE(exists(dir / "user.bak"));
}

TEST(VballsShellKeyboard, ErasesQuestionIsAnsweredOnTheTerminalAsFound) {
  ScratchDir dir;
  write_file(dir / "user.txt", "A");
  PtyJob job([&](JobChannel& test) {
    test.send(std::to_string(run_vballs_shell(dir.path(), "erase *.*")));
    return 0;
  });
  ASSERT_TRUE(job.wait_output("Are you sure (Y/N)?"));
  EXPECT_TRUE(job.wait_termios(
      [](const termios& t) { return (t.c_lflag & (ECHO | ICANON)) == (ECHO | ICANON); }));
  job.type("y\r");
  EXPECT_EQ(job.line(), "0");
  EXPECT_EQ(job.status(), "exited 0");
  EXPECT_TRUE(job.wait_output("(Y/N)?y")) << "the answer echoed";
  EXPECT_FALSE(exists(dir / "user.txt"));
  EXPECT_TRUE(same_modes(job.termios_now(), job.found()));
}

// Before its question is answered ERASE has done nothing: Ctrl+C there
// ends it at once, as the terminal's interrupt key.
TEST(VballsShellKeyboard, CtrlCAtErasesQuestionEndsItAndErasesNothing) {
  ScratchDir dir;
  write_file(dir / "user.txt", "A");
  PtyJob job([&](JobChannel& test) {
    // The key is the command's, as for the launcher, which waits for it.
    ::signal(SIGINT, SIG_IGN);
    test.send(std::to_string(run_vballs_shell(dir.path(), "erase *.*")));
    return 0;
  });
  ASSERT_TRUE(job.wait_output("Are you sure (Y/N)?"));
  EXPECT_TRUE(job.wait_termios(
      [](const termios& t) { return (t.c_lflag & (ECHO | ICANON)) == (ECHO | ICANON); }));
  job.type("\x03");
  EXPECT_EQ(job.line(), std::to_string(128 + SIGINT));
  EXPECT_EQ(job.status(), "exited 0");
  EXPECT_TRUE(exists(dir / "user.txt"));
  EXPECT_TRUE(same_modes(job.termios_now(), job.found()));
}

TEST(VballsShellKeyboard, LoadhighsProgramHasTheTerminalAsFound) {
  ScratchDir dir;
  write_file(dir / "game", "#!/bin/sh\nstty -a > MODES.TXT\n", 0755);
  PtyJob job([&](JobChannel& test) {
    test.send(std::to_string(run_vballs_shell(dir.path(), "loadhigh game")));
    return 0;
  });
  EXPECT_EQ(job.line(), "0");
  EXPECT_EQ(job.status(), "exited 0");
  // stty's words, each with a blank before and after it.
  std::string modes = read_file(dir / "MODES.TXT");
  std::replace(modes.begin(), modes.end(), '\n', ' ');
  modes.insert(modes.begin(), ' ');
  for (const char* flag : {" echo ", " icanon ", " isig "})
    EXPECT_NE(modes.find(flag), std::string::npos) << flag << " in\n" << modes;
}

}  // namespace
}  // namespace vballs::shell::testing
