// The terminal's start and end: finding the screen and the keyboard,
// taking raw mode and installing the signal handlers, in that order, and
// giving the terminal back as it was found.

#include <fcntl.h>
#include <langinfo.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "platform/posix/terminal/terminal.h"
#include "platform/posix/terminal/terminal_sequences.h"
#include "platform/posix/terminal/terminal_signal_share.h"
#include "platform/posix/terminal/terminal_signals.h"
#include "platform/posix/terminal/terminal_state.h"
#include "platform/posix/terminal/tty_mode.h"

namespace vballs::posix {

using namespace terminal_detail;
using namespace terminal_sequences;

namespace {

// The environment's locale for the character type; true when its character
// set is UTF-8.
bool take_locale() {
  std::setlocale(LC_CTYPE, "");
  const char* codeset = ::nl_langinfo(CODESET);
  return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

std::string term_name() {
  const char* term = std::getenv("TERM");
  return term != nullptr ? term : "";
}

void find_screen_and_keyboard(TerminalDevices& devices) {
  devices.output_is_console = ::isatty(STDOUT_FILENO) == 1;
  devices.keyboard_is_tty = ::isatty(STDIN_FILENO) == 1;
  if (devices.output_is_console) {
    devices.screen_fd = STDOUT_FILENO;
  } else {
    devices.screen_fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  }
  if (devices.keyboard_is_tty) {
    devices.reply_fd = STDIN_FILENO;
  } else if (devices.screen_fd == STDOUT_FILENO) {
    const char* name = ::ttyname(STDOUT_FILENO);
    devices.reply_fd = name != nullptr ? ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
  } else {
    devices.reply_fd = devices.screen_fd;
  }
}

void read_screen_tty_mode(TerminalState& s) {
  termios found{};
  if (!s.devices.keyboard_is_tty && s.devices.reply_fd >= 0 &&
      ::tcgetattr(s.devices.reply_fd, &found) == 0) {
    s.screen_tty_found = found;
  }
}

void start_screen_writer(TerminalState& s, bool utf8) {
  s.writer = ScreenWriter(traits_of_terminal(s.devices.term, utf8));
  update_size(s);
}

// Returns whether the keyboard marks a BREAK (PARMRK), for its decoder.
bool read_keyboard_modes(TerminalState& s) {
  termios found{};
  if (!s.devices.keyboard_is_tty || ::tcgetattr(STDIN_FILENO, &found) != 0) return false;
  const bool parmrk = is_virtual_console(STDIN_FILENO);
  s.keyboard_modes = TtyModes{.found = found, .raw = raw_mode_of(found, parmrk)};
  return parmrk;
}

bool start_key_decoder(TerminalState& s, bool parmrk) {
  s.decoder = std::make_unique<KeyDecoder>(s.devices.term, parmrk);
  return s.decoder->started();
}

void open_wake_pipe(WakePipe& wake) {
  int ends[2] = {-1, -1};
  if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) return;
  wake.read_fd = ends[0];
  wake.write_fd = ends[1];
}

// The handlers change the keyboard's mode, or with a redirected keyboard
// give the screen's tty its found mode back.
void install_signal_handlers(const TerminalState& s) {
  TerminalRestorePlan plan;
  plan.screen_fd = s.devices.screen_fd;
  plan.wake_fd = s.wake.write_fd;
  if (s.keyboard_modes) {
    plan.tty_fd = STDIN_FILENO;
    plan.tty_modes = *s.keyboard_modes;
  } else if (s.screen_tty_found) {
    plan.tty_fd = s.devices.reply_fd;
    plan.tty_modes = {.found = *s.screen_tty_found, .raw = *s.screen_tty_found};
  }
  install_terminal_signals(plan);
  s.share.release.set(s.writer.release_sequence());
}

// Returns why raw mode does not take, the keyboard's found mode put back.
std::optional<std::string> take_raw_mode(const TerminalState& s) {
  if (!s.keyboard_modes || set_tty_mode(STDIN_FILENO, s.keyboard_modes->raw, TCSADRAIN)) {
    return std::nullopt;
  }
  const int error = errno;
  ::tcsetattr(STDIN_FILENO, TCSADRAIN, &s.keyboard_modes->found);
  return std::string("the terminal cannot be put in raw mode: ") + std::strerror(error);
}

void restore_at_exit() { terminal().restore(); }

// The text window's scroll region, and the start's questions: asked now,
// answered while the title is drawn. Keys typed before the answer come in
// the legacy encodings, which are read as well. The Linux console has no
// DECRQSS, and its cursor its own codes.
void take_screen(TerminalState& s) {
  s.writer.take();
  if (s.devices.keyboard_is_tty && s.devices.screen_fd >= 0) {
    emit(s, kKittyQuery);
    if (!is_linux_console_name(s.devices.term)) emit(s, kCursorStyleQuery);
    emit(s, kDeviceAttributesQuery);
    queries_asked(s);
  }
  write_out(s, false);
}

// Opens the terminal: see Terminal::open.
std::optional<std::string> open_once(TerminalState& s) {
  block_terminal_signals();
  const bool utf8 = take_locale();
  s.devices.term = term_name();
  find_screen_and_keyboard(s.devices);
  read_screen_tty_mode(s);
  start_screen_writer(s, utf8);
  const bool parmrk = read_keyboard_modes(s);
  if (!start_key_decoder(s, parmrk)) {
    return "the keyboard decoder (libtermkey) cannot start: out of memory";
  }
  open_wake_pipe(s.wake);
  install_signal_handlers(s);
  if (std::optional<std::string> failure = take_raw_mode(s)) return failure;
  s.share.mode = TerminalMode::owned;
  std::atexit(restore_at_exit);
  take_screen(s);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> Terminal::open() {
  TerminalState& s = *state_;
  if (!s.opened) {
    s.opened = true;
    s.open_failure = open_once(s);
  }
  return s.open_failure;
}

void Terminal::restore() {
  TerminalState& s = *state_;
  const TerminalMode mode = s.share.mode;
  if (mode == TerminalMode::owned) {
    settle_queries(s);
    write_out(s, true);
    s.writer.release(s.writer.cursor());
    write_out(s, false);
    pop_kitty(s);
    // Nothing is left to tell a terminal that will not take its mode back.
    if (s.keyboard_modes) ::tcsetattr(STDIN_FILENO, TCSADRAIN, &s.keyboard_modes->found);
    s.share.mode = TerminalMode::given_back;
  } else if (mode == TerminalMode::handed_over) {
    s.share.mode = TerminalMode::given_back;
  }
}

}  // namespace vballs::posix
