// Opening the POSIX machine when the terminal cannot be had: the run ends
// with a clear message, the terminal as it was found.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <termkey.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/platform.h"
#include "platform/posix/terminal.h"
#include "tests/posix/pty_job.h"

namespace {

std::atomic<bool> g_termkey_fails{false};

}  // namespace

// Stands in for libtermkey's own in this test program (the program's
// definition wins over the shared library's, which it calls otherwise):
// with g_termkey_fails it cannot start, as it cannot without memory.
extern "C" TermKey* termkey_new_abstract(const char* term, int flags) {
  if (g_termkey_fails) return nullptr;
  using Function = TermKey* (*)(const char*, int);
  static const auto real = reinterpret_cast<Function>(::dlsym(RTLD_NEXT, "termkey_new_abstract"));
  return real != nullptr ? real(term, flags) : nullptr;
}

namespace vballs::posix {
namespace {

using testing::JobChannel;
using testing::PtyJob;
using testing::PtyJobOptions;

TEST(PosixPlatform, AKeyboardDecoderThatCannotStartEndsTheRunWithAMessage) {
  PtyJob job([](JobChannel& test) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    ::dup2(STDOUT_FILENO, STDERR_FILENO);  // the message, on the terminal too
    g_termkey_fails = true;
    test.send("opening");
    platform::open_platform(0, nullptr);
    test.send("opened");
    return 0;
  });
  ASSERT_EQ(job.line(), "opening");
  EXPECT_EQ(job.status(), "exited 1");
  EXPECT_NE(job.settled_output().find(
                "vballs: the keyboard decoder (libtermkey) cannot start: out of memory"),
            std::string::npos)
      << job.output();
  EXPECT_EQ(job.termios_now().c_lflag, job.found().c_lflag) << "no raw mode was left behind";
}

// The terminal's signals as the threads of a task's status show them
// (SigBlk): whether every one of them is blocked.
bool blocks_terminal_signals(const std::string& status) {
  const std::size_t at = status.find("SigBlk:\t");
  if (at == std::string::npos) return false;
  const unsigned long long blocked = std::stoull(status.substr(at + 8, 16), nullptr, 16);
  for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGTSTP, SIGCONT, SIGWINCH}) {
    if ((blocked & (1ull << (sig - 1))) == 0) return false;
  }
  return true;
}

// A stop, an end or a break goes to a thread that does not block it; the
// speaker's threads and SDL's must never take one, so every thread is
// started with the terminal's signals blocked, and only the main thread
// lets them in, where it waits.
TEST(PosixPlatform, EveryThreadBlocksTheTerminalsSignals) {
  PtyJob job([](JobChannel& test) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    platform::Platform& machine = platform::open_platform(0, nullptr);
    machine.sound(0, 1193, 100);  // a tone keeps the audio device's thread busy
    int threads = 0;
    int blocking = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
      std::ifstream in(task.path() / "status");
      std::stringstream status;
      status << in.rdbuf();
      // A thread that ends meanwhile (the speaker's opener) has no status
      // left to read, or one of a thread that is gone.
      const std::string text = status.str();
      if (text.empty() || text.find("State:\tX") != std::string::npos ||
          text.find("State:\tZ") != std::string::npos)
        continue;
      ++threads;
      if (blocks_terminal_signals(text)) ++blocking;
    }
    test.send(std::to_string(blocking) + " of " + std::to_string(threads));
    machine.silence_from(0);
    machine.release_speaker();
    terminal().restore();
    return 0;
  });
  const std::string line = job.line();
  const std::size_t of = line.find(" of ");
  ASSERT_NE(of, std::string::npos) << line;
  EXPECT_GT(std::stoi(line.substr(of + 4)), 1) << "the speaker runs threads of its own";
  EXPECT_EQ(line.substr(0, of), line.substr(of + 4)) << line;
  EXPECT_EQ(job.status(), "exited 0");
}

}  // namespace
}  // namespace vballs::posix
