// Opening the POSIX machine when the terminal cannot be had: the run ends
// with a clear message, the terminal as it was found.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <termkey.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/sound/speaker_device.h"
#include "platform/posix/terminal/terminal.h"
#include "tests/audio/speaker_clock.h"
#include "tests/support/pty_job.h"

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

using test_support::JobChannel;
using test_support::PtyJob;
using test_support::PtyJobOptions;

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

// A field of a thread's status (/proc/self/task/N/status), as written
// there; empty when it has none.
std::string field_of(const std::string& status, const std::string& name) {
  const std::size_t at = status.find(name + ":\t");
  if (at == std::string::npos) return {};
  const std::size_t from = at + name.size() + 2;
  return status.substr(from, status.find('\n', from) - from);
}

// The terminal's signals as a thread's status shows them (SigBlk): whether
// every one of them is blocked.
bool blocks_terminal_signals(const std::string& status) {
  const std::string mask = field_of(status, "SigBlk");
  if (mask.empty()) return false;
  const unsigned long long blocked = std::stoull(mask, nullptr, 16);
  for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGTSTP, SIGCONT, SIGWINCH}) {
    if ((blocked & (1ull << (sig - 1))) == 0) return false;
  }
  return true;
}

// The status (/proc/self/task/N/status) of every thread of this process
// that is alive: one that ends while the list is read has none left to
// read, or one that says it is gone.
std::vector<std::string> live_thread_statuses() {
  std::vector<std::string> statuses;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream in(task.path() / "status");
    std::stringstream status;
    status << in.rdbuf();
    std::string text = status.str();
    if (text.empty() || text.find("State:\tX") != std::string::npos ||
        text.find("State:\tZ") != std::string::npos)
      continue;
    statuses.push_back(std::move(text));
  }
  return statuses;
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
    // The threads are counted once the device plays: SDL's audio thread
    // then runs its callback, and the opener that started it has ended or
    // is ending. Before, the opener may end between the listing and the
    // read of its status while SDL's thread is not listed yet.
    if (!audio::wait_until_playing(speaker_device())) {
      test.send("the device never played");
      return 1;
    }
    const std::vector<std::string> threads = live_thread_statuses();
    std::string letting_in;
    for (const std::string& status : threads) {
      if (blocks_terminal_signals(status)) continue;
      letting_in += (letting_in.empty() ? "" : "; ") + field_of(status, "Name") + " (blocking " +
                    field_of(status, "SigBlk") + ")";
    }
    test.send(std::to_string(threads.size()));
    test.send(letting_in.empty() ? "none" : letting_in);
    machine.silence_from(0);
    machine.release_speaker();
    terminal().restore();
    return 0;
  });
  // Up to 20 s for the device to play, and the job's own start.
  const std::string threads = job.line(std::chrono::seconds(30));
  ASSERT_FALSE(threads.empty() || threads.find_first_not_of("0123456789") != std::string::npos)
      << threads;
  EXPECT_GT(std::stoi(threads), 1) << "the speaker runs threads of its own";
  EXPECT_EQ(job.line(), "none") << "the threads that let the terminal's signals in";
  EXPECT_EQ(job.status(), "exited 0");
}

}  // namespace
}  // namespace vballs::posix
