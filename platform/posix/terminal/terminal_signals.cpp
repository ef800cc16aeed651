#include "platform/posix/terminal/terminal_signals.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/posix/terminal/terminal_sequences.h"

#if defined(__SANITIZE_ADDRESS__)
#define VBALLS_SANITIZER_RUNTIME 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VBALLS_SANITIZER_RUNTIME 1
#endif
#endif
#ifdef VBALLS_SANITIZER_RUNTIME
#include <sanitizer/common_interface_defs.h>
#endif

namespace vballs::posix {

namespace {

// At namespace scope, constant-initialised, so that a handler reaches it
// with no initialisation guard in between.
constinit TerminalSignalShare shared_with_handlers;

}  // namespace

TerminalSignalShare& terminal_signal_share() { return shared_with_handlers; }

void hold_outside_ends(EndHold hold) { shared_with_handlers.end_hold = hold; }

int noted_outside_end() { return shared_with_handlers.end_signal; }

bool outside_end_passed_on() { return shared_with_handlers.end_hold == EndHold::passed_on; }

void ReleaseSequence::set(std::string_view sequence) {
  const int next = 1 - in_use_.load(std::memory_order_relaxed);
  Copy& copy = copies_[next];
  copy.length = std::min(sequence.size(), sizeof copy.bytes);
  std::memcpy(copy.bytes, sequence.data(), copy.length);
  in_use_.store(next, std::memory_order_release);
}

std::string_view ReleaseSequence::get() const {
  const Copy& copy = copies_[in_use_.load(std::memory_order_acquire)];
  return {copy.bytes, copy.length};
}

namespace {

using terminal_sequences::kKittyPop;
using terminal_sequences::kKittyPush;

constexpr int kAsyncSignals[] = {SIGINT,  SIGQUIT, SIGTERM, SIGHUP,
                                 SIGPIPE, SIGTSTP, SIGCONT, SIGWINCH};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction g_previous_crash_action[sizeof(kCrashSignals) / sizeof(int)];

// The main thread's own; the handlers never look at them.
bool g_signals_blocked = false;
sigset_t g_waiting_mask;
sigset_t g_found_ignored;

// Unlike write_fully, gives up at once on a descriptor that takes nothing
// now: a handler must not wait.
void write_all(int fd, std::string_view bytes) {
  if (fd < 0) return;
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void wake_main() {
  if (shared_with_handlers.plan.wake_fd < 0) return;
  char byte = 0;
  [[maybe_unused]] ssize_t n = ::write(shared_with_handlers.plan.wake_fd, &byte, 1);
}

// The terminal as found: screen sequences (only when it was ours), the
// keyboard protocol popped, then the termios state.
void give_back() {
  const TerminalRestorePlan& plan = shared_with_handlers.plan;
  const TerminalMode mode = shared_with_handlers.mode;
  if (mode == TerminalMode::owned) {
    write_all(plan.screen_fd, shared_with_handlers.release.get());
    const bool pushed = shared_with_handlers.kitty_pushed;
    shared_with_handlers.kitty_popped_by_stop = pushed;
    if (pushed) {
      write_all(plan.screen_fd, kKittyPop);
      shared_with_handlers.kitty_pushed = false;
    }
  }
  if ((mode == TerminalMode::owned || mode == TerminalMode::handed_over) && plan.tty_fd >= 0) {
    ::tcsetattr(plan.tty_fd, TCSANOW, &plan.tty_modes.found);
  }
}

// Raw mode again, and the keyboard protocol where the stop popped it (it is
// on only while keys are awaited); the main thread repaints.
void take_again() {
  const TerminalRestorePlan& plan = shared_with_handlers.plan;
  if (shared_with_handlers.mode != TerminalMode::owned) return;
  if (plan.tty_fd >= 0) ::tcsetattr(plan.tty_fd, TCSANOW, &plan.tty_modes.raw);
  if (shared_with_handlers.kitty_popped_by_stop && !shared_with_handlers.kitty_pushed) {
    write_all(plan.screen_fd, kKittyPush);
    shared_with_handlers.kitty_pushed = true;
  }
  shared_with_handlers.kitty_popped_by_stop = false;
  shared_with_handlers.continue_pending = true;
  wake_main();
}

// Delivers `sig` again with its default action; returns if that action
// does not end or stop the process, with the mask as it was.
void raise_default(int sig) {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, sig);
  sigset_t mask;
  ::raise(sig);
  ::pthread_sigmask(SIG_UNBLOCK, &one, &mask);
  ::pthread_sigmask(SIG_SETMASK, &mask, nullptr);
}

void on_interrupt(int) {
  int saved = errno;
  if (shared_with_handlers.mode == TerminalMode::owned) {
    shared_with_handlers.break_pending = true;
    wake_main();
  }
  errno = saved;
}

void on_resize(int) {
  int saved = errno;
  shared_with_handlers.resize_pending = true;
  wake_main();
  errno = saved;
}

void on_continue(int) {
  int saved = errno;
  take_again();
  errno = saved;
}

void install_async(int sig, void (*handler)(int));

// For the main thread, which reads the start's answers before a stop or an
// end that came while they were awaited.
void defer(int sig) {
  shared_with_handlers.deferred_signals.fetch_or(1u << sig);
  wake_main();
}

void on_stop(int sig) {
  int saved = errno;
  if (shared_with_handlers.answers_awaited) {
    defer(sig);
  } else {
    stop_by_signal(sig);
  }
  errno = saved;
}

void on_terminate(int sig) {
  int saved = errno;
  if (shared_with_handlers.end_hold != EndHold::at_once) {
    // The main thread finishes the stretch it is in, then ends by it.
    int none = 0;
    shared_with_handlers.end_signal.compare_exchange_strong(none, sig);
    wake_main();
  } else if (shared_with_handlers.answers_awaited) {
    defer(sig);
  } else {
    end_by_signal(sig);
  }
  errno = saved;
}

void on_crash(int sig, siginfo_t* info, void*) {
  give_back();
  shared_with_handlers.mode = TerminalMode::given_back;
  for (std::size_t i = 0; i < sizeof(kCrashSignals) / sizeof(int); ++i) {
    if (kCrashSignals[i] == sig) ::sigaction(sig, &g_previous_crash_action[i], nullptr);
  }
  // A fault made by an instruction happens again on return, now under the
  // previous handler (the default, or a sanitizer's); a sent one is sent
  // again.
  if (info == nullptr || info->si_code <= 0) ::raise(sig);
}

sigset_t async_signal_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kAsyncSignals) sigaddset(&set, sig);
  return set;
}

void install_async(int sig, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_mask = async_signal_set();
  action.sa_flags = SA_RESTART;
  ::sigaction(sig, &action, nullptr);
}

}  // namespace

void stop_by_signal(int sig) {
  give_back();
  raise_default(sig);  // stops here until SIGCONT
  install_async(sig, on_stop);
  take_again();
}

void end_by_signal(int sig) {
  give_back();
  shared_with_handlers.mode = TerminalMode::given_back;
  raise_default(sig);
  ::_exit(128 + sig);
}

const sigset_t& signals_found_ignored() { return g_found_ignored; }

void block_terminal_signals() {
  if (g_signals_blocked) return;
  // Before any is changed: a signal that whoever started us ignores stays
  // ignored, here and in the commands (nohup's SIGHUP, a background job's
  // SIGINT and SIGQUIT).
  sigemptyset(&g_found_ignored);
  for (int sig : {SIGHUP, SIGINT, SIGQUIT}) {
    struct sigaction found {};
    if (::sigaction(sig, nullptr, &found) == 0 && found.sa_handler == SIG_IGN)
      sigaddset(&g_found_ignored, sig);
  }
  const sigset_t set = async_signal_set();
  ::pthread_sigmask(SIG_BLOCK, &set, &g_waiting_mask);
  // Let in at the waits even where whoever started us had them blocked.
  for (int sig : kAsyncSignals) sigdelset(&g_waiting_mask, sig);
  g_signals_blocked = true;
}

const sigset_t* waiting_signal_mask() { return g_signals_blocked ? &g_waiting_mask : nullptr; }

TerminalSignalsLetIn::TerminalSignalsLetIn() {
  if (!g_signals_blocked) return;
  changed_ = ::pthread_sigmask(SIG_SETMASK, &g_waiting_mask, &previous_) == 0;
}

TerminalSignalsLetIn::~TerminalSignalsLetIn() {
  if (changed_) ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

void drop_command_keyboard_signals() {
  if (!g_signals_blocked) return;
  sigset_t keyboard;
  sigemptyset(&keyboard);
  sigaddset(&keyboard, SIGINT);
  sigaddset(&keyboard, SIGQUIT);
  const timespec now{0, 0};
  while (::sigtimedwait(&keyboard, nullptr, &now) > 0) {
  }
}

void let_pending_signals_in() {
  if (!g_signals_blocked) return;
  sigset_t pending;
  if (::sigpending(&pending) != 0) return;
  for (int sig : kAsyncSignals) {
    if (sigismember(&pending, sig) == 1) {
      // Delivered as the mask lets them in, before the call returns.
      const TerminalSignalsLetIn let_in;
      return;
    }
  }
}

void install_terminal_signals(const TerminalRestorePlan& plan) {
  block_terminal_signals();
  shared_with_handlers.plan = plan;
  const auto install_unless_ignored = [](int sig, void (*handler)(int)) {
    if (sigismember(&g_found_ignored, sig) != 1) install_async(sig, handler);
  };
  install_unless_ignored(SIGINT, on_interrupt);
  install_async(SIGWINCH, on_resize);
  install_async(SIGCONT, on_continue);
  install_async(SIGTSTP, on_stop);
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) install_unless_ignored(sig, on_terminate);
#ifdef VBALLS_SANITIZER_RUNTIME
  // A sanitizer that finds a fault ends the process itself, without a
  // signal.
  __sanitizer_set_death_callback([] { give_back(); });
#endif
  for (std::size_t i = 0; i < sizeof(kCrashSignals) / sizeof(int); ++i) {
    struct sigaction action {};
    action.sa_sigaction = on_crash;
    sigfillset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO;
    ::sigaction(kCrashSignals[i], &action, &g_previous_crash_action[i]);
  }
}

}  // namespace vballs::posix
