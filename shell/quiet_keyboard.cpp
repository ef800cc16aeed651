#include "shell/quiet_keyboard.h"

#include <unistd.h>

#include <cerrno>

namespace vballs::shell {
namespace {

// For the handlers, which may use only what was prepared for them.
termios g_found{};
volatile sig_atomic_t g_quiet = 0;

void give_back_and_end(int sig) {
  const int saved = errno;
  if (g_quiet) ::tcsetattr(STDIN_FILENO, TCSANOW, &g_found);
  // SA_RESETHAND has put the default action back; the signal, held while
  // this handler runs, ends the process as soon as it returns.
  ::raise(sig);
  errno = saved;
}

sigset_t keyboard_signals() {
  sigset_t keyboard;
  sigemptyset(&keyboard);
  sigaddset(&keyboard, SIGINT);
  sigaddset(&keyboard, SIGQUIT);
  return keyboard;
}

}  // namespace

QuietKeyboard::QuietKeyboard() {
  const sigset_t keyboard = keyboard_signals();
  ::sigprocmask(SIG_BLOCK, &keyboard, &mask_found_);
  if (::isatty(STDIN_FILENO) != 1 || ::tcgetpgrp(STDIN_FILENO) != ::getpgrp()) return;
  if (::tcgetattr(STDIN_FILENO, &found_) != 0) return;
  quiet_ = found_;
  quiet_.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON);
  quiet_.c_cc[VMIN] = 1;
  quiet_.c_cc[VTIME] = 0;

  g_found = found_;
  g_quiet = 1;
  for (std::size_t i = 0; i < sizeof kEndingSignals / sizeof(int); ++i) {
    ::sigaction(kEndingSignals[i], nullptr, &previous_[i]);
    if (previous_[i].sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = give_back_and_end;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    ::sigaction(kEndingSignals[i], &action, nullptr);
  }
  // TCSANOW, not TCSAFLUSH: what was typed ahead stays.
  changed_ = ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet_) == 0;
}

QuietKeyboard::~QuietKeyboard() {
  if (g_quiet != 0) {
    if (changed_) ::tcsetattr(STDIN_FILENO, TCSANOW, &found_);
    g_quiet = 0;
    for (std::size_t i = 0; i < sizeof kEndingSignals / sizeof(int); ++i) {
      if (previous_[i].sa_handler != SIG_IGN)
        ::sigaction(kEndingSignals[i], &previous_[i], nullptr);
    }
  }
  // The work is done: a break typed meanwhile acts now, as it would have.
  ::sigprocmask(SIG_SETMASK, &mask_found_, nullptr);
}

QuietKeyboard::Question::Question(QuietKeyboard* keyboard) : keyboard_(keyboard) {
  if (keyboard_ == nullptr) return;
  if (keyboard_->changed_) ::tcsetattr(STDIN_FILENO, TCSANOW, &keyboard_->found_);
  // Nothing is done yet: the answer may be a break.
  ::sigprocmask(SIG_SETMASK, &keyboard_->mask_found_, nullptr);
}

QuietKeyboard::Question::~Question() {
  if (keyboard_ == nullptr) return;
  const sigset_t keyboard_only = keyboard_signals();
  ::sigprocmask(SIG_BLOCK, &keyboard_only, nullptr);
  if (keyboard_->changed_) ::tcsetattr(STDIN_FILENO, TCSANOW, &keyboard_->quiet_);
}

}  // namespace vballs::shell
