#include "platform/posix/terminal_signals.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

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

// Everything here is read by signal handlers: plain data, flags of
// sig_atomic_t, written by the main thread outside its waits, where no
// handler runs.
volatile sig_atomic_t g_mode = static_cast<int>(TerminalMode::not_open);
volatile sig_atomic_t g_kitty_supported = 0;
volatile sig_atomic_t g_kitty_active = 0;
volatile sig_atomic_t g_kitty_resume = 0;  // popped by a stop, pushed again after it
volatile sig_atomic_t g_break = 0;
volatile sig_atomic_t g_resized = 0;
volatile sig_atomic_t g_continued = 0;

int g_tty_fd = -1;
int g_screen_fd = -1;
int g_wake_fd = -1;
termios g_found{};
termios g_raw{};
char g_release[64];
std::size_t g_release_length = 0;

constexpr char kKittyPush[] = "\x1b[>1u";
constexpr char kKittyPop[] = "\x1b[<u";

constexpr int kAsyncSignals[] = {SIGINT,  SIGQUIT, SIGTERM, SIGHUP,
                                 SIGPIPE, SIGTSTP, SIGCONT, SIGWINCH};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction g_previous_crash_action[sizeof(kCrashSignals) / sizeof(int)];

// The main thread's own; the handlers never look at them.
bool g_signals_blocked = false;
sigset_t g_waiting_mask;

TerminalMode mode() { return static_cast<TerminalMode>(g_mode); }

void write_all(int fd, const char* bytes, std::size_t length) {
  if (fd < 0) return;
  while (length > 0) {
    ssize_t n = ::write(fd, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    length -= static_cast<std::size_t>(n);
  }
}

void wake_main() {
  if (g_wake_fd < 0) return;
  char byte = 0;
  [[maybe_unused]] ssize_t n = ::write(g_wake_fd, &byte, 1);
}

// The terminal as found: screen sequences (only when it was ours), the
// keyboard protocol popped, then the termios state.
void give_back() {
  TerminalMode m = mode();
  if (m == TerminalMode::owned) {
    write_all(g_screen_fd, g_release, g_release_length);
    g_kitty_resume = g_kitty_active;
    if (g_kitty_active) {
      write_all(g_screen_fd, kKittyPop, sizeof kKittyPop - 1);
      g_kitty_active = 0;
    }
  }
  if ((m == TerminalMode::owned || m == TerminalMode::handed_over) && g_tty_fd >= 0) {
    ::tcsetattr(g_tty_fd, TCSANOW, &g_found);
  }
}

// Raw mode again, and the keyboard protocol where the stop popped it (it is
// on only while keys are awaited); the main thread repaints.
void take_again() {
  if (mode() != TerminalMode::owned) return;
  if (g_tty_fd >= 0) ::tcsetattr(g_tty_fd, TCSANOW, &g_raw);
  if (g_kitty_resume && !g_kitty_active) {
    write_all(g_screen_fd, kKittyPush, sizeof kKittyPush - 1);
    g_kitty_active = 1;
  }
  g_kitty_resume = 0;
  g_continued = 1;
  wake_main();
}

// Delivers `sig` again with its default action; returns if that action
// does not end or stop the process.
void raise_default(int sig) {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, sig);
  ::raise(sig);
  ::sigprocmask(SIG_UNBLOCK, &one, nullptr);
}

void on_interrupt(int) {
  int saved = errno;
  if (mode() == TerminalMode::owned) {
    g_break = 1;
    wake_main();
  }
  errno = saved;
}

void on_resize(int) {
  int saved = errno;
  g_resized = 1;
  wake_main();
  errno = saved;
}

void on_continue(int) {
  int saved = errno;
  take_again();
  errno = saved;
}

void install_async(int sig, void (*handler)(int));

void on_stop(int sig) {
  int saved = errno;
  give_back();
  raise_default(sig);  // stops here until SIGCONT
  install_async(sig, on_stop);
  take_again();
  errno = saved;
}

void on_terminate(int sig) {
  give_back();
  g_mode = static_cast<int>(TerminalMode::given_back);
  raise_default(sig);
  ::_exit(128 + sig);
}

void on_crash(int sig, siginfo_t* info, void*) {
  give_back();
  g_mode = static_cast<int>(TerminalMode::given_back);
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

void block_terminal_signals() {
  if (g_signals_blocked) return;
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

void install_terminal_signals(const TerminalSignalSetup& setup) {
  block_terminal_signals();
  g_tty_fd = setup.tty_fd;
  g_screen_fd = setup.screen_fd;
  g_wake_fd = setup.wake_fd;
  g_found = setup.found;
  g_raw = setup.raw;
  install_async(SIGINT, on_interrupt);
  install_async(SIGWINCH, on_resize);
  install_async(SIGCONT, on_continue);
  install_async(SIGTSTP, on_stop);
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) install_async(sig, on_terminate);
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

void set_release_sequence(std::string_view sequence) {
  const std::size_t length = std::min(sequence.size(), sizeof g_release);
  g_release_length = 0;
  std::memcpy(g_release, sequence.data(), length);
  g_release_length = length;
}

void set_terminal_mode(TerminalMode m) { g_mode = static_cast<int>(m); }
TerminalMode terminal_mode() { return mode(); }
void set_kitty_supported(bool supported) { g_kitty_supported = supported ? 1 : 0; }
bool kitty_supported() { return g_kitty_supported != 0; }
void set_kitty_active(bool active) { g_kitty_active = active ? 1 : 0; }
bool kitty_active() { return g_kitty_active != 0; }

bool take_break_signal() {
  if (!g_break) return false;
  g_break = 0;
  return true;
}

bool take_resize_signal() {
  if (!g_resized) return false;
  g_resized = 0;
  return true;
}

bool take_continue_signal() {
  if (!g_continued) return false;
  g_continued = 0;
  return true;
}

}  // namespace vballs::posix
