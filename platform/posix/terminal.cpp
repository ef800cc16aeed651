// The terminal's screen side: finding the terminal, raw mode, drawing
// through the screen writer, and handing the terminal over and back.

#include "platform/posix/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>

#include "platform/posix/full_write.h"
#include "platform/posix/terminal_signals.h"
#include "platform/posix/terminal_state.h"
#include "platform/posix/tty_mode.h"

namespace vballs::posix {

using platform::CursorPos;

namespace terminal_detail {

State& state() {
  static State s;
  return s;
}

// A terminal that is gone loses what it would have shown.
void write_screen(std::string_view bytes) { write_fully(state().screen_fd, bytes); }

void emit(std::string_view extra) {
  State& s = state();
  s.out += s.writer.take_output();
  s.out += extra;
}

void write_out(bool sync_cursor) {
  State& s = state();
  if (sync_cursor) s.writer.sync_cursor();
  emit();
  write_screen(s.out);
  s.out.clear();
}

void update_size() {
  State& s = state();
  winsize size{};
  if (s.screen_fd >= 0 && ::ioctl(s.screen_fd, TIOCGWINSZ, &size) == 0) {
    s.writer.set_size(size.ws_row, size.ws_col);
  } else {
    s.writer.set_size(0, 0);
  }
}

void push_kitty() {
  if (!kitty_supported() || kitty_active()) return;
  write_out(false);
  write_screen(kKittyPush);
  set_kitty_active(true);
}

void pop_kitty() {
  if (!kitty_active()) return;
  write_out(false);
  write_screen(kKittyPop);
  set_kitty_active(false);
}

}  // namespace terminal_detail

using namespace terminal_detail;

namespace {

void flush_if_large() {
  State& s = state();
  if (s.out.size() + s.writer.pending_bytes() >= kOutputFlushBytes) write_out(false);
}

// Whether bytes wait in the tty's input. The terminal's answer to a
// question would come behind them, and reading them to reach it would take
// keys that are not ours: the next command's, or the player's shell's.
bool input_waiting(int fd) {
  int count = 0;
  return ::ioctl(fd, FIONREAD, &count) != 0 || count > 0;
}

// What the screen's tty told of its cursor; not asked when keys wait in
// its input.
struct ScreenAnswer {
  bool asked = true;
  std::optional<CursorPos> cursor;
};

// With a redirected keyboard the screen's tty is asked all the same: for
// that moment it neither echoes the answer nor holds it for a line end.
// What arrives there before the answer is not ours and is dropped; nothing
// after it is read.
ScreenAnswer ask_screen_tty_for_cursor() {
  State& s = state();
  termios before{};
  if (!s.has_screen_termios || ::tcgetattr(s.reply_fd, &before) != 0) return {};
  termios quiet = before;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  quiet.c_cc[VMIN] = 1;
  quiet.c_cc[VTIME] = 0;
  if (!set_tty_mode(s.reply_fd, quiet, TCSANOW)) {
    ::tcsetattr(s.reply_fd, TCSANOW, &before);
    return {};  // an answer would be echoed or held back
  }
  // Out of line mode, a line not yet ended counts too.
  if (input_waiting(s.reply_fd)) {
    ::tcsetattr(s.reply_fd, TCSANOW, &before);
    return {.asked = false, .cursor = std::nullopt};
  }
  write_out(false);
  write_screen(kCursorQuery);
  s.decoder->expect_cursor_report(true);
  std::optional<CursorPos> report;
  auto deadline = Clock::now() + kCursorReportTimeout;
  while (!report && Clock::now() < deadline) {
    pollfd in{s.reply_fd, POLLIN, 0};
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    const int ready = ::poll(&in, 1, static_cast<int>(left.count()) + 1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;  // the time is up, or the tty cannot be waited for
    std::uint8_t byte = 0;
    ssize_t n = ::read(s.reply_fd, &byte, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    s.decoder->push(std::span<const std::uint8_t>(&byte, 1));
    while (std::optional<KeyEvent> event = s.decoder->next()) {
      if (event->kind == KeyEvent::Kind::cursor_report && !report) report = event->position;
    }
  }
  while (s.decoder->next(true)) {
  }
  s.decoder->expect_cursor_report(false);
  ::tcsetattr(s.reply_fd, TCSANOW, &before);
  return {.asked = true, .cursor = report};
}

void restore_at_exit() { terminal().restore(); }

}  // namespace

std::optional<std::string> Terminal::open() {
  State& s = state();
  if (s.opened) return std::nullopt;
  s.opened = true;
  block_terminal_signals();

  std::setlocale(LC_CTYPE, "");
  const char* codeset = ::nl_langinfo(CODESET);
  bool utf8 = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
  const char* term = std::getenv("TERM");
  s.term = term != nullptr ? term : "";

  s.output_is_console = ::isatty(STDOUT_FILENO) == 1;
  s.keyboard_is_tty = ::isatty(STDIN_FILENO) == 1;
  if (s.output_is_console) {
    s.screen_fd = STDOUT_FILENO;
  } else {
    s.screen_fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  }
  if (s.keyboard_is_tty) {
    s.reply_fd = STDIN_FILENO;
  } else if (s.screen_fd == STDOUT_FILENO) {
    const char* name = ::ttyname(STDOUT_FILENO);
    s.reply_fd = name != nullptr ? ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
  } else {
    s.reply_fd = s.screen_fd;
  }
  if (!s.keyboard_is_tty && s.reply_fd >= 0) {
    s.has_screen_termios = ::tcgetattr(s.reply_fd, &s.screen_found) == 0;
  }

  s.writer = ScreenWriter(traits_of_terminal(s.term, utf8));
  update_size();

  bool parmrk = false;
  if (s.keyboard_is_tty && ::tcgetattr(STDIN_FILENO, &s.found) == 0) {
    s.has_termios = true;
    parmrk = is_virtual_console(STDIN_FILENO);
    s.raw = raw_mode_of(s.found, parmrk);
  }
  s.decoder = std::make_unique<KeyDecoder>(s.term, parmrk);
  if (!s.decoder->started()) return "the keyboard decoder (libtermkey) cannot start: out of memory";
  if (::pipe2(s.wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0) s.wake_pipe[0] = s.wake_pipe[1] = -1;

  TerminalSignalSetup setup;
  setup.screen_fd = s.screen_fd;
  setup.wake_fd = s.wake_pipe[1];
  if (s.has_termios) {
    setup.tty_fd = STDIN_FILENO;
    setup.found = s.found;
    setup.raw = s.raw;
  } else if (s.has_screen_termios) {
    setup.tty_fd = s.reply_fd;
    setup.found = s.screen_found;
    setup.raw = s.screen_found;
  }
  install_terminal_signals(setup);
  set_release_sequence(s.writer.release_sequence());

  if (s.has_termios && !set_tty_mode(STDIN_FILENO, s.raw, TCSADRAIN)) {
    const int error = errno;
    ::tcsetattr(STDIN_FILENO, TCSADRAIN, &s.found);
    return std::string("the terminal cannot be put in raw mode: ") + std::strerror(error);
  }
  set_terminal_mode(TerminalMode::owned);
  std::atexit(restore_at_exit);

  s.writer.take();
  if (s.keyboard_is_tty && s.screen_fd >= 0) {
    // Asked now, answered while the title is drawn: keys typed before the
    // answer come in the legacy encodings, which are read as well. The
    // Linux console has no DECRQSS, and its cursor its own codes.
    emit(kKittyQuery);
    if (!is_linux_console_name(s.term)) emit(kCursorStyleQuery);
    emit(kDeviceAttributesQuery);
    s.queries_pending = true;
  }
  write_out(false);
  return std::nullopt;
}

void Terminal::restore() {
  State& s = state();
  TerminalMode mode = terminal_mode();
  if (mode == TerminalMode::owned) {
    settle_queries();
    write_out(true);
    s.writer.release(s.writer.cursor());
    write_out(false);
    pop_kitty();
    // Nothing is left to tell a terminal that will not take its mode back.
    if (s.has_termios) ::tcsetattr(STDIN_FILENO, TCSADRAIN, &s.found);
    set_terminal_mode(TerminalMode::given_back);
  } else if (mode == TerminalMode::handed_over) {
    set_terminal_mode(TerminalMode::given_back);
  }
}

void Terminal::put_cell(CursorPos at, platform::Cell cell) {
  state().writer.put_cell(at, cell);
  flush_if_large();
}

void Terminal::scroll_up(int top, int bottom, std::uint8_t attr) {
  state().writer.scroll_up(top, bottom, attr);
  flush_if_large();
}

void Terminal::clear_screen(std::uint8_t attr) {
  state().writer.clear(attr);
  flush_if_large();
}

void Terminal::move_cursor(CursorPos at) { state().writer.move_cursor(at); }

void Terminal::set_cursor_shape(platform::CursorShape shape) {
  state().writer.set_cursor_shape(shape);
}

void Terminal::flush() {
  if (terminal_mode() == TerminalMode::owned) write_out(true);
}

bool Terminal::output_is_console() const { return state().output_is_console; }

bool Terminal::hand_over(CursorPos print_position) {
  State& s = state();
  if (terminal_mode() != TerminalMode::owned) return true;
  // What is typed ahead stays in the tty, for the command; nothing is read
  // for it but the start's answers, if they are still to come.
  settle_queries();
  if (s.decoder->holding()) drain_decoder(true);
  s.writer.release(print_position);
  write_out(false);
  pop_kitty();
  // The mode first: a Ctrl+C once the tty makes signals again is the
  // command's.
  set_terminal_mode(TerminalMode::handed_over);
  return !s.has_termios || set_tty_mode(STDIN_FILENO, s.found, TCSADRAIN);
}

TakenBack Terminal::take_back() {
  State& s = state();
  if (terminal_mode() != TerminalMode::handed_over) return {};
  // What was typed while the command ran and the command did not read
  // stays, as it stays in the PC's keyboard buffer: for the next step that
  // reads keys.
  bool raw = true;
  if (s.has_termios) raw = set_tty_mode(STDIN_FILENO, s.raw, TCSANOW);
  drop_command_keyboard_signals();
  set_terminal_mode(TerminalMode::owned);
  // A resize or a stop during the command: the screen is the command's
  // now, and repainting our old picture over it would hide its output.
  take_resize_signal();
  take_continue_signal();
  if (!raw) {
    // Keys would echo and wait for Enter: the run cannot go on as it
    // should, and its error report says so.
    s.writer.take();
    write_out(false);
    return {.raw_mode = false, .cursor = std::nullopt};
  }
  update_size();
  s.writer.take();
  if (s.screen_fd < 0 || s.reply_fd < 0) {
    write_out(false);
    return {};
  }
  // Not asked with keys waiting: the command is then taken to have left the
  // cursor where it was handed over, as a command that writes nothing does.
  if (!s.keyboard_is_tty) {
    const ScreenAnswer answer = ask_screen_tty_for_cursor();
    if (answer.asked && !answer.cursor) return {};
    if (answer.cursor) s.writer.cursor_reported(*answer.cursor);
    return {.cursor = s.writer.cursor()};
  }
  if (input_waiting(STDIN_FILENO)) {
    write_out(false);
    return {.cursor = s.writer.cursor()};
  }
  // Keys typed before the answer are read with it and kept in the buffer.
  emit(kCursorQuery);
  s.report.reset();
  s.awaiting_report = true;
  s.decoder->expect_cursor_report(true);
  await_reply(kCursorReportTimeout, [] { return state().report.has_value(); });
  s.decoder->expect_cursor_report(false);
  s.awaiting_report = false;
  if (!s.report) return {};
  s.writer.cursor_reported(*s.report);
  return {.cursor = s.writer.cursor()};
}

Terminal& terminal() {
  static Terminal t;
  return t;
}

}  // namespace vballs::posix
