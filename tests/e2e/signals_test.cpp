// The terminal after the signals that end or stop a run from outside.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/game_files.h"
#include "tests/e2e/game_road.h"
#include "tests/e2e/launcher_checks.h"
#include "tests/e2e/pty_session.h"
#include "tests/e2e/title_picture.h"

namespace vballs::e2e {
namespace {

struct EndingSignal {
  const char* name;
  int number;
};

void PrintTo(const EndingSignal& c, std::ostream* os) { *os << c.name; }

// Each gives the terminal back, then ends the program by that same signal.
const EndingSignal kEndingSignals[] = {
    {"Term", SIGTERM},
    {"Hangup", SIGHUP},
    {"Quit", SIGQUIT},
};

class EndedBy : public ::testing::TestWithParam<EndingSignal> {};

TEST_P(EndedBy, GivesTheTerminalBackAndEndsByTheSignal) {
  PtySession session({});
  ASSERT_TRUE(session.start()) << session.describe();
  ASSERT_TRUE(session.wait_until(shows_title_and_prompt)) << session.describe();
  session.type("12");
  ASSERT_TRUE(session.wait_until([](const VtermScreen& s) { return s.text(12, 39, 40) == "12"; }))
      << session.describe();
  session.send_signal(GetParam().number);
  std::optional<int> code = session.wait_exit();
  ASSERT_TRUE(code.has_value()) << "still running:\n" << session.describe();
  EXPECT_EQ(*code, 128 + GetParam().number) << session.describe();
  EXPECT_TRUE(terminal_given_back(session)) << session.describe();
  // Nothing is cleared: the picture stays.
  EXPECT_EQ(title_and_prompt().differences(session.screen(), 1, 11), "") << session.describe();
  EXPECT_EQ(session.screen().text(12, 37, 40), "? 12");
}

INSTANTIATE_TEST_SUITE_P(FromOutside, EndedBy, ::testing::ValuesIn(kEndingSignals),
                         [](const auto& info) { return std::string(info.param.name); });

// A stop gives the terminal back to the shell; going on takes it again and
// draws the picture anew over whatever the shell left.
TEST(JobControl, StopGivesTheTerminalBackAndContinueDrawsAgain) {
  PtySession session({});
  ASSERT_TRUE(session.start()) << session.describe();
  ASSERT_TRUE(session.wait_until(shows_title_and_prompt)) << session.describe();
  session.type("12");
  ASSERT_TRUE(session.wait_until([](const VtermScreen& s) { return s.text(12, 39, 40) == "12"; }))
      << session.describe();

  session.send_signal(SIGTSTP);
  ASSERT_TRUE(session.wait_stopped()) << session.describe();
  EXPECT_EQ(mode_differences(session.initial_terminal_modes(), session.terminal_modes()), "");
  EXPECT_TRUE(session.screen().cursor_visible());
  EXPECT_TRUE(session.scroll_region_is_full());

  // The shell writes over the screen meanwhile.
  session.screen().feed("\x1b[2J\x1b[H$ fg\r\n");
  session.send_signal(SIGCONT);
  ASSERT_TRUE(session.wait_until([](const VtermScreen& s) {
    return s.text(12, 37, 40) == "? 12" && s.cell(7, 50).glyph == U'\u00A5' &&
           s.cursor() == ScreenPos{12, 41};
  })) << session.describe();
  EXPECT_EQ(title_and_prompt().differences(session.screen(), 1, 11), "") << session.describe();

  // The keyboard is the program's again: the reply goes on where it was.
  session.type("3");
  ASSERT_TRUE(session.wait_until([](const VtermScreen& s) { return s.text(12, 39, 41) == "123"; }))
      << session.describe();
  session.type(kCtrlC);
  ASSERT_TRUE(waits_for_a_key_then_exits(session));
  EXPECT_TRUE(terminal_given_back(session)) << session.describe();
}

// Reads the pseudo-terminal until `text` shows in what it passed on from
// `from`, also after the program has ended (the terminal's own echo).
bool wait_for_output(PtySession& session, std::size_t from, std::string_view text) {
  const auto deadline = std::chrono::steady_clock::now() + patience();
  while (session.terminal_output().find(text, from) == std::string::npos) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    if (!session.wait_until([](const VtermScreen&) { return false; },
                            std::chrono::milliseconds(2))) {
      // Once the program has ended the read returns at once.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  return true;
}

const EndingSignal kEarlyEnds[] = {
    {"Stop", SIGTSTP},
    {"Term", SIGTERM},
    {"Hangup", SIGHUP},
};

class EndedAtTheStart : public ::testing::TestWithParam<EndingSignal> {};

// Stopped or ended in its first moments, while the beeps sound and before
// it reads the terminal's answers to its questions, the program reads them
// all the same before it gives the terminal back: none of them reaches the
// shell that reads the terminal next (typed there as "1;2c", echoed as
// "^[[?1;2c").
TEST_P(EndedAtTheStart, TheTerminalsAnswersDoNotReachTheShell) {
  PtySession session({});
  ASSERT_TRUE(session.start()) << session.describe();
  // The last of the start's questions: the terminal has answered it as
  // soon as it is seen here.
  ASSERT_TRUE(wait_for_output(session, 0, "\x1b[c")) << session.describe();
  session.send_signal(GetParam().number);
  if (GetParam().number == SIGTSTP) {
    ASSERT_TRUE(session.wait_stopped()) << session.describe();
  } else {
    const std::optional<int> code = session.wait_exit();
    ASSERT_TRUE(code.has_value()) << session.describe();
    EXPECT_EQ(*code, 128 + GetParam().number);
  }
  EXPECT_EQ(mode_differences(session.initial_terminal_modes(), session.terminal_modes()), "");
  // A key typed now is echoed behind everything the terminal had in its
  // input before it.
  const std::size_t given_back_at = session.terminal_output().size();
  session.type("Z");
  ASSERT_TRUE(wait_for_output(session, given_back_at, "Z")) << session.describe();
  const std::string echoed = session.terminal_output().substr(given_back_at);
  EXPECT_EQ(echoed, "Z");
  EXPECT_EQ(session.take_unread_input(), "Z");
}

INSTANTIATE_TEST_SUITE_P(FromOutside, EndedAtTheStart, ::testing::ValuesIn(kEarlyEnds),
                         [](const auto& info) { return std::string(info.param.name); });

// The signals that /proc/PID/status says `pid` ignores.
unsigned long long ignored_signals_of(const std::string& status) {
  const std::size_t at = status.find("SigIgn:");
  if (at == std::string::npos) return 0;
  return std::strtoull(status.c_str() + at + 7, nullptr, 16);
}

bool ignores(unsigned long long mask, int sig) { return ((mask >> (sig - 1)) & 1) != 0; }

struct FoundIgnored {
  const char* name;
  std::vector<int> signals;
};

void PrintTo(const FoundIgnored& c, std::ostream* os) { *os << c.name; }

const FoundIgnored kFoundIgnored[] = {
    {"Nohup", {SIGHUP}},
    {"BackgroundJob", {SIGINT, SIGQUIT}},  // as a shell without job control starts cmd &
};

class StartedIgnoring : public ::testing::TestWithParam<FoundIgnored> {};

// Started under nohup, or as a background job, the program keeps the
// signals it found ignored: itself, and every command it hands over, the
// game among them. A SIGHUP then does not end it.
TEST_P(StartedIgnoring, KeepsThemIgnoredAndSoDoItsCommands) {
  ScratchDir scratch;
  const std::string work = scratch.subdir("work");
  make_game_dir(work);
  // The interpreter notes what it ignores, then does nothing.
  const std::string noted = scratch / "ignored";
  const std::string interpreter = scratch / "noting-interpreter";
  {
    std::ofstream script(interpreter);
    script << "#!/bin/sh\ngrep SigIgn /proc/$$/status >>'" << noted << "'\n";
  }
  ::chmod(interpreter.c_str(), 0755);
  PtySession session(
      {.working_dir = work, .comspec = interpreter, .ignored_signals = GetParam().signals});
  ASSERT_TRUE(session.start()) << session.describe();
  ASSERT_TRUE(session.wait_until(shows_title_and_prompt)) << session.describe();
  std::ifstream status_file("/proc/" + std::to_string(session.pid()) + "/status");
  const std::string status((std::istreambuf_iterator<char>(status_file)),
                           std::istreambuf_iterator<char>());
  for (int sig : GetParam().signals) EXPECT_TRUE(ignores(ignored_signals_of(status), sig)) << sig;
  for (int sig : GetParam().signals) session.send_signal(sig);
  session.type("7\r");
  ASSERT_TRUE(session.wait_for_text(kKeyGate)) << session.describe();
  session.type(" ");
  const std::optional<int> code = session.wait_exit();
  ASSERT_TRUE(code.has_value()) << session.describe();
  EXPECT_EQ(*code, 0);
  std::ifstream lines(noted);
  int commands = 0;
  for (std::string line; std::getline(lines, line); ++commands) {
    for (int sig : GetParam().signals)
      EXPECT_TRUE(ignores(ignored_signals_of(line), sig))
          << "command " << commands + 1 << ": " << sig;
  }
  EXPECT_EQ(commands, 10);
}

INSTANTIATE_TEST_SUITE_P(FromTheStart, StartedIgnoring, ::testing::ValuesIn(kFoundIgnored),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vballs::e2e
