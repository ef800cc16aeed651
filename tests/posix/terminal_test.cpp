#include "platform/posix/terminal/terminal.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>

#include "platform/posix/process/interpreter.h"
#include "tests/support/pty_job.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_files.h"
#include "tests/support/tty_input.h"
#include "tests/support/vterm_screen.h"

namespace vballs::posix {
namespace {

using platform::Cell;
using platform::CursorPos;
using platform::CursorShape;
using platform::KeyboardNote;
using platform::Wake;
using test_support::JobChannel;
using test_support::PtyJob;
using test_support::PtyJobOptions;
using namespace std::chrono_literals;

// The character codes of the keys that arrive within `timeout`, at most
// `count` of them, then "end" if the input ended.
std::string collect_keys(int count, std::chrono::milliseconds timeout) {
  std::string keys;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  int taken = 0;
  while (taken < count) {
    while (std::optional<platform::Key> key = terminal().take_key()) {
      keys += std::to_string(key->code) + " ";
      if (++taken == count) return keys;
    }
    if (terminal().input_ended()) return keys + "end";
    auto left = deadline - std::chrono::steady_clock::now();
    if (left <= 0s) return keys;
    terminal().wait_input(left, Wake::keys_and_notes);
  }
  return keys;
}

// How many bytes wait in the keyboard tty's input, unread: "N left".
std::string input_left() {
  return std::to_string(test_support::unread_bytes(STDIN_FILENO)) + " left";
}

// Where take-back found the cursor: "row,column", or "none".
std::string cursor_text(std::optional<CursorPos> at) {
  return at ? std::to_string(at->row) + "," + std::to_string(at->column) : "none";
}

// The job's side of a command: the terminal handed over, taken back at the
// test's go; then where the cursor was found, the bytes left unread and the
// first `keys` keys that come within `timeout`.
std::function<int(JobChannel&)> after_a_command(int keys, std::chrono::milliseconds timeout) {
  return [keys, timeout](JobChannel& test) {
    terminal().open();
    terminal().hand_over({3, 1});
    test.send("handed over");
    test.wait_go();
    test.send(cursor_text(terminal().take_back().cursor));
    test.send(input_left());
    test.send(collect_keys(keys, timeout));
    terminal().restore();
    return 0;
  };
}

bool same_termios(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

bool is_raw(const termios& t) {
  return (t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN)) == 0 &&
         (t.c_iflag & (IXON | ICRNL | INLCR | IGNCR | BRKINT | ISTRIP)) == 0 && t.c_cc[VMIN] == 1;
}

TEST(Terminal, RawModeWhileOpenAndTheFoundStateAfterRestore) {
  PtyJob job([](JobChannel& test) {
    terminal().open();
    test.send("open");
    test.wait_go();
    terminal().restore();
    terminal().restore();  // a second restore changes nothing
    test.send("restored");
    test.wait_go();
    return 0;
  });
  ASSERT_EQ(job.line(), "open");
  EXPECT_TRUE(is_raw(job.termios_now()));
  EXPECT_EQ(job.termios_now().c_oflag, job.found().c_oflag) << "output processing left alone";
  job.go();
  ASSERT_EQ(job.line(), "restored");
  EXPECT_TRUE(same_termios(job.termios_now(), job.found()));
  std::string out = job.settled_output();
  EXPECT_NE(out.find("\x1b[1;24r"), std::string::npos) << "the text window's region";
  EXPECT_NE(out.find("\x1b[r"), std::string::npos) << "the full region again";
  EXPECT_NE(out.find("\x1b[0m"), std::string::npos);
  EXPECT_NE(out.find("\x1b[?25h"), std::string::npos);
  EXPECT_EQ(out.find("\x1b[2J"), std::string::npos) << "nothing is cleared";
  job.go();
  EXPECT_EQ(job.status(), "exited 0");
}

// tcsetattr reports success when any part of a change took: raw mode is
// read back, and one that did not take is reported, not left half made.
TEST(Terminal, ARawModeThatDoesNotTakeAtTheStartIsReported) {
  PtyJob job([](JobChannel& test) {
    // A background process group may read the terminal's mode but not set
    // it: the kernel stops it with SIGTTOU, or interrupts the change where
    // SIGTTOU is caught (EINTR), or refuses it outright when the group is
    // orphaned (EIO). The catch keeps the refusal from stopping the process
    // for good wherever the kernel sees no orphan.
    int report[2];
    if (::pipe(report) != 0) return 1;
    const pid_t background = ::fork();
    if (background == 0) {
      ::close(report[0]);
      ::setpgid(0, 0);
      struct sigaction caught {};
      caught.sa_handler = [](int) {};
      ::sigaction(SIGTTOU, &caught, nullptr);
      sigset_t ttou;
      sigemptyset(&ttou);
      sigaddset(&ttou, SIGTTOU);
      ::sigprocmask(SIG_UNBLOCK, &ttou, nullptr);  // blocked, it would let the change through
      // A second call reports the first call's failure again.
      std::string text;
      for (int call = 0; call < 2; ++call) {
        const std::optional<std::string> failure = terminal().open();
        text += (failure ? *failure : "opened") + "\n";
      }
      [[maybe_unused]] ssize_t n = ::write(report[1], text.data(), text.size());
      ::_exit(0);
    }
    ::close(report[1]);
    char text[400] = {};
    pollfd answer{report[0], POLLIN, 0};
    if (::poll(&answer, 1, 5000) == 1) {
      [[maybe_unused]] ssize_t n = ::read(report[0], text, sizeof text - 1);
    } else {
      // Whatever holds it, it must not outlive the test with its streams.
      ::kill(background, SIGKILL);
      std::strcpy(text, "no report");
    }
    ::waitpid(background, nullptr, 0);
    const std::string calls = text;
    const std::size_t first_end = calls.find('\n');
    test.send(calls.substr(0, first_end));
    test.send(first_end == std::string::npos
                  ? "no second report"
                  : calls.substr(first_end + 1, calls.size() - first_end - 2));
    return 0;
  });
  const std::string first = job.line();
  EXPECT_THAT(first, ::testing::StartsWith("the terminal cannot be put in raw mode: "));
  EXPECT_EQ(job.line(), first) << "the second call";
  EXPECT_EQ(job.status(), "exited 0");
  EXPECT_TRUE(same_termios(job.termios_now(), job.found()));
}

TEST(Terminal, ARawModeThatDoesNotTakeAfterACommandIsReported) {
  PtyJob job([](JobChannel& test) {
    terminal().open();
    terminal().hand_over({3, 1});
    // The keyboard is no tty any more when the command returns.
    const int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, STDIN_FILENO);
    test.send(terminal().take_back().raw_mode ? "raw" : "not raw");
    terminal().restore();
    return 0;
  });
  EXPECT_EQ(job.line(), "not raw");
  EXPECT_EQ(job.status(), "exited 0");
}

// Retried at once, a poll that keeps failing would spin, at real-time
// priority too. One that cannot watch its descriptors (more of them than
// RLIMIT_NOFILE allows) fails every time: the wait gives the keyboard up
// instead of spinning for ever.
TEST(Terminal, AWaitThatCannotPollGivesTheKeyboardUp) {
  PtyJob job([](JobChannel& test) {
    terminal().open();
    rlimit before{};
    ::getrlimit(RLIMIT_NOFILE, &before);
    rlimit one = before;
    one.rlim_cur = 1;
    ::setrlimit(RLIMIT_NOFILE, &one);
    const bool met = terminal().wait_input(std::nullopt, Wake::keys_and_notes);
    ::setrlimit(RLIMIT_NOFILE, &before);
    test.send(std::string(met ? "returned" : "timed out") +
              (terminal().input_ended() ? ", input ended" : ""));
    terminal().restore();
    return 0;
  });
  EXPECT_EQ(job.line(std::chrono::seconds(20)), "returned, input ended");
  EXPECT_EQ(job.status(), "exited 0");
}

TEST(Terminal, ControlKeysArriveAsThemselves) {
  PtyJob job([](JobChannel& test) {
    terminal().open();
    test.send("open");
    test.send(collect_keys(7, 5s));
    terminal().restore();
    return 0;
  });
  ASSERT_EQ(job.line(), "open");
  // Ctrl+C, Ctrl+S, Ctrl+Q, Ctrl+Z, Enter, Ctrl+J, Ctrl+\: no signal, no
  // flow control, no CR-to-LF mapping.
  job.type("\x03\x13\x11\x1a\r\n\x1c");
  EXPECT_EQ(job.line(), "3 19 17 26 13 10 28 ");
  EXPECT_EQ(job.status(), "exited 0");
}

TEST(Terminal, SigintFromOutsideIsCtrlBreak) {
  PtyJob job([](JobChannel& test) {
    terminal().open();
    test.send("ready");
    bool woke = terminal().wait_input(10s, Wake::notes);
    KeyboardNote note = terminal().take_note();
    test.send(std::string(woke ? "woke" : "timed out") + " " +
              std::to_string(static_cast<int>(note)) + " then " +
              std::to_string(static_cast<int>(terminal().take_note())));
    terminal().restore();
    return 0;
  });
  ASSERT_EQ(job.line(), "ready");
  ::kill(job.job(), SIGINT);
  EXPECT_EQ(job.line(), "woke " + std::to_string(static_cast<int>(KeyboardNote::ctrl_break)) +
                            " then " + std::to_string(static_cast<int>(KeyboardNote::none)));
  EXPECT_EQ(job.status(), "exited 0");
}

// A signal that comes while the launcher is busy between its waits (the
// settings' copy, a close that waits for the disk) is held; the Ctrl+Break
// test before the next step lets it act. Left pending, a break would be
// dropped as the next command ignores SIGINT, and an end would come only
// once that command had started.
TEST(Terminal, ASignalOutsideAWaitActsAtTheNextBreakTest) {
  test_support::ScratchDir dir;
  const std::string command = dir / "command.sh";
  const std::string ran = dir / "ran";
  test_support::write_file(command, "#!/bin/sh\necho yes > \"$2\"\n");
  ::chmod(command.c_str(), 0755);
  struct Case {
    int signal;
    std::string status;
    std::string after_the_test;  // what the job says then: nothing when it has ended
  };
  for (const Case& c : {Case{SIGINT, "exited 0",
                             "note " + std::to_string(static_cast<int>(KeyboardNote::ctrl_break))},
                        Case{SIGTERM, "killed " + std::to_string(SIGTERM), ""}}) {
    SCOPED_TRACE(c.signal);
    ::unlink(ran.c_str());
    PtyJob job([&](JobChannel& test) {
      terminal().open();
      test.send("busy");
      test.wait_go();  // busy: no wait of the terminal's, the signal held
      const KeyboardNote note = terminal().take_note();
      test.send("note " + std::to_string(static_cast<int>(note)));
      if (note == KeyboardNote::none) {
        terminal().hand_over({3, 1});
        start_interpreter_and_wait(command, ran);
        terminal().take_back();
      }
      terminal().restore();
      return 0;
    });
    ASSERT_EQ(job.line(), "busy");
    ::kill(job.job(), c.signal);
    job.go();
    EXPECT_EQ(job.status(), c.status);
    EXPECT_EQ(job.line(100ms), c.after_the_test);
    EXPECT_FALSE(test_support::exists(ran)) << "the command ran after the signal";
    EXPECT_TRUE(same_termios(job.termios_now(), job.found()));
  }
}

TEST(Terminal, WhileACommandRunsSigintIsTheCommands) {
  // The command, started as the platform starts one, gets SIGINT's default
  // action: not our handler, not an inherited SIG_IGN, not a blocked mask.
  test_support::ScratchDir dir;
  const std::string command = dir / "interrupted.sh";
  const std::string survived = dir / "survived";
  test_support::write_file(command, "#!/bin/sh\nkill -INT $$\necho yes > \"$2\"\n");
  ::chmod(command.c_str(), 0755);
  PtyJob job([&](JobChannel& test) {
    terminal().open();
    terminal().hand_over({3, 1});
    test.send("handed over");
    test.wait_go();
    start_interpreter_and_wait(command, survived);
    test.send("command " +
              std::string(test_support::exists(survived) ? "survived" : "interrupted"));
    terminal().take_back();
    test.send("note " + std::to_string(static_cast<int>(terminal().take_note())));
    terminal().restore();
    return 0;
  });
  ASSERT_EQ(job.line(), "handed over");
  EXPECT_TRUE(same_termios(job.termios_now(), job.found())) << "the mode found, for the command";
  // From outside and from the keyboard, which makes signals again (its
  // echo shows that the tty has sent the signal).
  ::kill(job.job(), SIGINT);
  job.type("\x03");
  ASSERT_TRUE(job.wait_output("^C"));
  job.go();
  EXPECT_EQ(job.line(), "command interrupted");
  EXPECT_EQ(job.line(), "note " + std::to_string(static_cast<int>(KeyboardNote::none)));
  EXPECT_EQ(job.status(), "exited 0");
}

// The wait for a command lets the terminal's signals in: an end asked for
// while the game runs ends the launcher then, not once the game is over.
TEST(Terminal, AnEndDuringACommandEndsTheLauncherAtOnce) {
  test_support::ScratchDir dir;
  const std::string command = dir / "long.sh";
  test_support::write_file(command, "#!/bin/sh\nsleep 10\n");
  ::chmod(command.c_str(), 0755);
  PtyJob job([&](JobChannel& test) {
    terminal().open();
    terminal().hand_over({3, 1});
    test.send("handed over");
    start_interpreter_and_wait(command, "loadhigh vortano.exe");
    test.send("the command ended");
    return 0;
  });
  ASSERT_EQ(job.line(), "handed over");
  ASSERT_TRUE(job.wait_output("\x1b[?25h")) << "the terminal handed over";
  ::kill(job.job(), SIGTERM);
  EXPECT_EQ(job.status(std::chrono::seconds(5)), "killed " + std::to_string(SIGTERM));
  EXPECT_TRUE(same_termios(job.termios_now(), job.found()));
}

TEST(Terminal, TakeBackAsksWhereTheCommandLeftTheCursor) {
  PtyJobOptions options;
  options.cursor_report = "\x1b[7;12Rz";  // the report, then a key typed after it
  PtyJob job(after_a_command(2, 300ms), options);
  ASSERT_EQ(job.line(), "handed over");
  job.go();
  EXPECT_EQ(job.line(), "7,12");
  EXPECT_EQ(job.line(), "1 left") << "nothing read past the answer";
  EXPECT_EQ(job.line(), "122 ");
  std::string out = job.output();
  std::size_t query = out.find("\x1b[6n");
  ASSERT_NE(query, std::string::npos);
  EXPECT_NE(out.rfind("\x1b[1;24r", query), std::string::npos) << "the region before the query";
  EXPECT_EQ(job.status(), "exited 0");
}

// Keys typed while a command runs and left unread are the next reader's, as
// in the PC's keyboard buffer: nothing flushes them, and the terminal is not
// asked for the cursor, whose answer would come behind them.
TEST(Terminal, KeysLeftByACommandWaitForTheNextReader) {
  PtyJobOptions options;
  options.cursor_report = "\x1b[7;12R";
  PtyJob job(after_a_command(3, 2s), options);
  ASSERT_EQ(job.line(), "handed over");
  job.type("abc");  // the command reads none of them
  ASSERT_TRUE(job.wait_output("abc")) << "the tty's echo: the keys are in its input";
  job.go();
  EXPECT_EQ(job.line(), "3,1") << "the cursor where it was handed over";
  EXPECT_EQ(job.line(), "3 left");
  EXPECT_EQ(job.line(), "97 98 99 ");
  EXPECT_EQ(job.output().find("\x1b[6n"), std::string::npos) << "not asked";
  EXPECT_EQ(job.status(), "exited 0");
}

TEST(Terminal, WithRedirectedInputTheScreenIsAskedForTheCursor) {
  PtyJobOptions options;
  options.stdin_from_pipe = true;
  options.stdin_bytes = "5\r";
  options.cursor_report = "\x1b[9;3R";
  PtyJob job(
      [](JobChannel& test) {
        terminal().open();
        terminal().hand_over({3, 1});
        std::optional<CursorPos> at = terminal().take_back().cursor;
        test.send(cursor_text(at));
        // The input is left for the keys; the tty's own mode as found.
        test.send(collect_keys(5, 1s));
        test.send("asked");
        test.wait_go();
        terminal().restore();
        return 0;
      },
      options);
  EXPECT_EQ(job.line(), "9,3");
  EXPECT_EQ(job.line(), "53 13 end");
  ASSERT_EQ(job.line(), "asked");
  EXPECT_TRUE(same_termios(job.termios_now(), job.found())) << "not left without echo";
  job.go();
  EXPECT_EQ(job.status(), "exited 0");
}

// The screen's tty holds keys typed there, a line not yet ended among
// them: they are the player's, and the answer would come behind them.
TEST(Terminal, WithRedirectedInputKeysWaitingOnTheScreenAreLeftAlone) {
  PtyJobOptions options;
  options.stdin_from_pipe = true;
  options.cursor_report = "\x1b[9;3R";
  PtyJob job(
      [](JobChannel& test) {
        terminal().open();
        terminal().hand_over({3, 1});
        test.send("handed over");
        test.wait_go();
        std::optional<CursorPos> at = terminal().take_back().cursor;
        test.send(cursor_text(at));
        terminal().restore();
        return 0;
      },
      options);
  ASSERT_EQ(job.line(), "handed over");
  job.type("ab");
  ASSERT_TRUE(job.wait_output("ab")) << "echoed: in the tty's input";
  job.go();
  EXPECT_EQ(job.line(), "3,1") << "where it was handed over";
  EXPECT_EQ(job.status(), "exited 0");
  EXPECT_EQ(job.output().find("\x1b[6n"), std::string::npos) << "not asked";
  EXPECT_TRUE(same_termios(job.termios_now(), job.found()));
}

TEST(Terminal, TakeBackWithoutAnAnswerKnowsNoCursor) {
  PtyJob job([](JobChannel& test) {
    terminal().open();
    terminal().hand_over({3, 1});
    std::optional<CursorPos> at = terminal().take_back().cursor;
    test.send(at ? "answered" : "none");
    test.send(is_raw([] {
      termios t{};
      ::tcgetattr(STDIN_FILENO, &t);
      return t;
    }())
                  ? "raw"
                  : "not raw");
    terminal().restore();
    return 0;
  });
  EXPECT_EQ(job.line(), "none");
  EXPECT_EQ(job.line(), "raw");
  EXPECT_EQ(job.status(), "exited 0");
}

TEST(Terminal, EndingSignalsGiveTheTerminalBackAndEndByThemselves) {
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
    SCOPED_TRACE(::testing::Message() << "signal " << sig);
    PtyJob job([](JobChannel& test) -> int {
      terminal().open();
      terminal().set_cursor_shape(CursorShape::hidden);
      terminal().put_cell({1, 1}, Cell{'x', 0x1E});
      terminal().flush();
      test.send("ready");
      for (;;) terminal().wait_input(std::nullopt, Wake::notes);
    });
    ASSERT_EQ(job.line(), "ready");
    std::size_t before = job.settled_output().size();
    ::kill(job.job(), sig);
    EXPECT_EQ(job.status(), "killed " + std::to_string(sig));
    EXPECT_TRUE(same_termios(job.termios_now(), job.found()));
    std::string after = job.settled_output().substr(before);
    EXPECT_NE(after.find("\x1b[r"), std::string::npos);
    EXPECT_NE(after.find("\x1b[0m"), std::string::npos);
    EXPECT_NE(after.find("\x1b[?25h"), std::string::npos);
  }
}

TEST(Terminal, CrashGivesTheTerminalBack) {
  struct Case {
    const char* name;
    void (*crash)();
  } cases[] = {
      {"abort", [] { std::abort(); }},
      {"bus error sent", [] { ::kill(::getpid(), SIGBUS); }},
      {"wild store",
       [] {
         volatile std::uintptr_t address = 16;
         *reinterpret_cast<volatile int*>(address) = 1;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyJobOptions options;
    options.quiet_stderr = true;  // the crash's own report
    void (*crash)() = c.crash;
    PtyJob job(
        [crash](JobChannel& test) {
          terminal().open();
          test.send("ready");
          test.wait_go();
          crash();
          return 0;
        },
        options);
    ASSERT_EQ(job.line(), "ready");
    job.go();
    // Killed by the signal, or ended by a sanitizer that took the fault:
    // anything but a normal end.
    EXPECT_NE(job.status(), "exited 0");
    EXPECT_TRUE(same_termios(job.termios_now(), job.found()));
  }
}

// A stop between two steps of a change (raw mode half taken, the keyboard
// protocol pushed but not yet noted) must not give the terminal back from
// under it: outside a wait a stop is held, and it takes effect in the next
// wait, where nothing is halfway.
TEST(Terminal, AStopOutsideAWaitWaitsForTheNextWait) {
  PtyJob job([](JobChannel& test) {
    terminal().open();
    ::kill(::getpid(), SIGTSTP);
    sigset_t pending;
    ::sigpending(&pending);
    termios now{};
    ::tcgetattr(STDIN_FILENO, &now);
    test.send(std::string(sigismember(&pending, SIGTSTP) ? "held" : "not held") +
              (is_raw(now) ? ", raw" : ", given back"));
    terminal().wait_input(std::chrono::seconds(10), Wake::notes);
    test.send("woke");
    terminal().restore();
    return 0;
  });
  EXPECT_EQ(job.line(), "held, raw");
  ASSERT_EQ(job.status(), "stopped " + std::to_string(SIGTSTP));
  EXPECT_TRUE(same_termios(job.termios_now(), job.found()));
  ::kill(job.job(), SIGCONT);
  EXPECT_EQ(job.status(), "continued");
  ::kill(job.job(), SIGINT);
  EXPECT_EQ(job.line(), "woke");
  EXPECT_EQ(job.status(), "exited 0");
}

TEST(Terminal, StopGivesTheTerminalBackAndContinueTakesItAndRepaints) {
  PtyJob job([](JobChannel& test) {
    terminal().open();
    terminal().put_cell({2, 2}, Cell{'Q', 0x0E});
    terminal().flush();
    test.send("ready");
    while (!terminal().wait_input(std::nullopt, Wake::notes)) {
    }
    test.send("note " + std::to_string(static_cast<int>(terminal().take_note())));
    terminal().restore();
    return 0;
  });
  ASSERT_EQ(job.line(), "ready");
  ::kill(job.job(), SIGTSTP);
  ASSERT_EQ(job.status(), "stopped " + std::to_string(SIGTSTP));
  EXPECT_TRUE(same_termios(job.termios_now(), job.found()));
  std::size_t before = job.settled_output().size();

  ::kill(job.job(), SIGCONT);
  EXPECT_EQ(job.status(), "continued");
  EXPECT_TRUE(job.wait_termios(is_raw));
  // The whole picture again, after the terminal was someone else's.
  std::optional<std::size_t> erased = job.wait_output("\x1b[2J", before);
  ASSERT_TRUE(erased);
  EXPECT_TRUE(job.wait_output("Q", *erased));

  ::kill(job.job(), SIGINT);
  EXPECT_EQ(job.line(), "note " + std::to_string(static_cast<int>(KeyboardNote::ctrl_break)));
  EXPECT_EQ(job.status(), "exited 0");
}

TEST(Terminal, ResizeRepaintsTheModel) {
  PtyJob job([](JobChannel& test) {
    terminal().open();
    terminal().put_cell({2, 2}, Cell{'Q', 0x0E});
    terminal().put_cell({25, 1}, Cell{'L', 0x07});
    terminal().flush();
    test.send("ready");
    while (!terminal().wait_input(std::nullopt, Wake::notes)) {
    }
    terminal().restore();
    return 0;
  });
  ASSERT_EQ(job.line(), "ready");
  std::size_t before = job.settled_output().size();
  job.resize(30, 100);
  std::optional<std::size_t> erased = job.wait_output("\x1b[2J", before);
  ASSERT_TRUE(erased);
  ::kill(job.job(), SIGINT);
  EXPECT_EQ(job.status(), "exited 0");
  test_support::VtermScreen screen(30, 100);
  screen.feed(job.settled_output().substr(before));
  EXPECT_EQ(screen.cell(2, 2).glyph, U'Q');
  EXPECT_EQ(screen.cell(2, 2).ansi_foreground, 11);
  EXPECT_EQ(screen.cell(25, 1).glyph, U'L');
}

TEST(Terminal, RedirectedInputIsItsBytes) {
  PtyJobOptions options;
  options.stdin_from_pipe = true;
  options.stdin_bytes = std::string("a\x03\r", 3);
  PtyJob job(
      [](JobChannel& test) {
        terminal().open();
        test.send(terminal().input_is_console() ? "console" : "redirected");
        test.send(collect_keys(10, 5s));
        terminal().restore();
        return 0;
      },
      options);
  EXPECT_EQ(job.line(), "redirected");
  EXPECT_EQ(job.line(), "97 3 13 end");
  EXPECT_TRUE(same_termios(job.termios_now(), job.found())) << "no raw mode for a pipe";
  EXPECT_EQ(job.status(), "exited 0");
}

TEST(Terminal, RedirectedOutputDrawsOnTheControllingTerminal) {
  struct Case {
    const char* lang;
    std::string glyph;
  } cases[] = {
      {"C.UTF-8", "\xe2\x98\xbb"},  // U+263B
      {"C", "O"},                   // its stand-in where the locale is not UTF-8
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lang);
    PtyJobOptions options;
    options.stdout_to_pipe = true;
    options.lang = c.lang;
    PtyJob job(
        [](JobChannel& test) {
          terminal().open();
          terminal().put_cell({1, 1}, Cell{2, 0x0A});
          terminal().flush();
          test.send(terminal().output_is_console() ? "console" : "redirected");
          terminal().restore();
          return 0;
        },
        options);
    EXPECT_EQ(job.line(), "redirected");
    EXPECT_EQ(job.status(), "exited 0");
    EXPECT_TRUE(job.wait_output(c.glyph));
    EXPECT_EQ(job.stdout_pipe(), "") << "the screen is not standard output";
    if (std::string_view(c.lang) == "C") {
      for (char byte : job.settled_output()) EXPECT_LT(static_cast<unsigned char>(byte), 0x80);
    }
  }
}

// The protocol's flag is pushed only while keys are read: what is typed
// for a command or left in the buffer for it comes in the legacy encodings,
// which a program that never asked for the protocol understands.
TEST(Terminal, KittyFlagIsPushedOnlyWhileKeysAreAwaited) {
  for (bool answers : {true, false}) {
    SCOPED_TRACE(answers ? "terminal answers the protocol" : "terminal answers DA1 only");
    PtyJobOptions options;
    options.answers_kitty = answers;
    options.cursor_report = "\x1b[1;1R";
    PtyJob job(
        [](JobChannel& test) {
          terminal().open();
          test.send("opened");
          test.send(collect_keys(1, 5s));  // a key awaited, then taken
          terminal().wait_input(50ms, Wake::notes);
          terminal().wait_input(50ms, Wake::keys_and_notes);
          terminal().hand_over({1, 1});
          terminal().take_back();
          terminal().wait_input(50ms, Wake::notes);
          terminal().wait_input(50ms, Wake::keys_and_notes);
          terminal().restore();
          test.send("done");
          return 0;
        },
        options);
    ASSERT_EQ(job.line(), "opened");
    // The key comes once the wait has pushed the flag, when there is one.
    ASSERT_TRUE(job.wait_output(answers ? "\x1b[>1u" : "\x1b[c"));
    job.type("k");
    EXPECT_EQ(job.line(), "107 ");
    ASSERT_EQ(job.line(), "done");
    EXPECT_EQ(job.status(), "exited 0");
    std::string out = job.settled_output();
    std::string order;
    for (std::size_t p = 0; (p = out.find("\x1b[", p)) != std::string::npos; ++p) {
      if (out.compare(p, 5, "\x1b[>1u") == 0) order += '+';
      if (out.compare(p, 4, "\x1b[<u") == 0) order += '-';
    }
    // Pushed for the key and popped when it was taken; pushed for the
    // second wait for keys and popped for the command; pushed for the third
    // and popped at the end. Never during the waits for notes.
    EXPECT_EQ(order, answers ? "+-+-+-" : "");
  }
}

// Only the bytes of the key taken are read: the decoder tells where a key
// ends, and what follows stays in the tty for a command that reads it.
TEST(Terminal, OnlyTheKeyTakenIsRead) {
  test_support::ScratchDir dir;
  const std::string reader = dir / "reader.sh";
  const std::string got = dir / "got";
  // A program that reads the terminal raw, as a game does.
  test_support::write_file(reader,
                           "#!/bin/sh\nsaved=$(stty -g)\nstty -icanon -echo min 0 time 0\n"
                           "cat > \"$2\"\nstty \"$saved\"\n");
  ::chmod(reader.c_str(), 0755);
  PtyJob job([&](JobChannel& test) {
    terminal().open();
    // The start's answers are read while keys are awaited, before the test
    // types: then nothing is in the input but the keys.
    terminal().wait_input(300ms, Wake::keys_and_notes);
    test.send("open");
    test_support::wait_for_unread_bytes(STDIN_FILENO, 8);
    std::optional<platform::Key> key = terminal().take_key();
    test.send(key ? "ext " + std::to_string(key->scan) : "no key");
    test.send(input_left());
    terminal().hand_over({3, 1});
    start_interpreter_and_wait(reader, got);
    terminal().take_back();
    terminal().restore();
    return 0;
  });
  ASSERT_EQ(job.line(), "open");
  job.type("\x1b[Abc\x1b[B");  // Up, b, c, Down: typed ahead, all there before the take
  EXPECT_EQ(job.line(), "ext 72") << "Up";
  EXPECT_EQ(job.line(), "5 left");
  EXPECT_EQ(job.status(), "exited 0");
  EXPECT_EQ(test_support::read_file(got), "bc\x1b[B");
}

// A note typed as bytes is seen where it stands among the keys: once the
// keys before it are taken, and a key after it is not handed out before it.
TEST(Terminal, NotesTypedAsBytesComeInTheirPlaceAmongTheKeys) {
  PtyJob job([](JobChannel& test) {
    terminal().open();
    terminal().wait_input(300ms, Wake::keys_and_notes);  // the start's answers
    test.send("open");
    test_support::wait_for_unread_bytes(STDIN_FILENO, 12);
    std::string seen;
    auto look = [&] {
      KeyboardNote note = terminal().take_note();
      if (note != KeyboardNote::none)
        seen += "note " + std::to_string(static_cast<int>(note)) + " ";
      if (std::optional<platform::Key> key = terminal().take_key())
        seen += std::to_string(key->code) + " ";
    };
    for (int i = 0; i < 4; ++i) look();
    test.send(seen + input_left());
    terminal().restore();
    return 0;
  });
  ASSERT_EQ(job.line(), "open");
  job.type("a\x1b[57362;5ub");  // a, Ctrl+Break (kitty), b
  // The first look takes a; the second reads the note and gives no key;
  // the third acts on the note, then b.
  EXPECT_EQ(job.line(),
            "97 note " + std::to_string(static_cast<int>(KeyboardNote::ctrl_break)) + " 98 0 left");
  EXPECT_EQ(job.status(), "exited 0");
}

// The pause's own key is the one pressed after the pause: keys read before
// it stay in the buffer. Here they come with the terminal's answer after a
// command, as keys typed in that moment do.
TEST(Terminal, KeysBeforeAPauseStayAndTheKeyAfterItEndsItUnseen) {
  PtyJobOptions options;
  options.cursor_report = "x\x1b[57362u\x1b[7;12R";  // x, Pause, then the answer
  PtyJob job(
      [](JobChannel& test) {
        terminal().open();
        terminal().hand_over({3, 1});
        terminal().take_back();
        test.send("note " + std::to_string(static_cast<int>(terminal().take_note())));
        bool ended = terminal().wait_input(5s, Wake::notes);
        KeyboardNote note = terminal().take_note();
        std::optional<platform::Key> key = terminal().take_key();
        test.send(std::string(ended ? "ended " : "timed out ") +
                  std::to_string(static_cast<int>(note)) + ", then " +
                  (key ? std::to_string(key->code) : "no key") + ", " + input_left());
        terminal().restore();
        return 0;
      },
      options);
  EXPECT_EQ(job.line(), "note " + std::to_string(static_cast<int>(KeyboardNote::pause)));
  job.type("yz");
  EXPECT_EQ(job.line(), "ended " + std::to_string(static_cast<int>(KeyboardNote::pause_released)) +
                            ", then 120, 1 left")
      << "y ended the pause unseen; x stayed; z waits";
  EXPECT_EQ(job.status(), "exited 0");
}

}  // namespace
}  // namespace vballs::posix
