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
#include "platform/posix/terminal_sequences.h"
#include "platform/posix/terminal_signal_share.h"
#include "platform/posix/terminal_signals.h"
#include "platform/posix/terminal_state.h"
#include "platform/posix/tty_mode.h"

namespace vballs::posix {

using platform::CursorPos;
using namespace terminal_sequences;

namespace terminal_detail {

// A terminal that is gone loses what it would have shown.
void write_screen(const TerminalState& s, std::string_view bytes) {
  write_fully(s.devices.screen_fd, bytes);
}

void emit(TerminalState& s, std::string_view extra) {
  s.out += s.writer.take_output();
  s.out += extra;
}

void write_out(TerminalState& s, bool sync_cursor) {
  if (sync_cursor) s.writer.sync_cursor();
  emit(s);
  write_screen(s, s.out);
  s.out.clear();
}

void update_size(TerminalState& s) {
  winsize size{};
  if (s.devices.screen_fd >= 0 && ::ioctl(s.devices.screen_fd, TIOCGWINSZ, &size) == 0) {
    s.writer.set_size(size.ws_row, size.ws_col);
  } else {
    s.writer.set_size(0, 0);
  }
}

void push_kitty(TerminalState& s) {
  if (!s.kitty_supported || shared_with_handlers.kitty_pushed) return;
  write_out(s, false);
  write_screen(s, kKittyPush);
  shared_with_handlers.kitty_pushed = true;
}

void pop_kitty(TerminalState& s) {
  if (!shared_with_handlers.kitty_pushed) return;
  write_out(s, false);
  write_screen(s, kKittyPop);
  shared_with_handlers.kitty_pushed = false;
}

}  // namespace terminal_detail

using namespace terminal_detail;

namespace {

void flush_if_large(TerminalState& s) {
  if (s.out.size() + s.writer.pending_bytes() >= kOutputFlushBytes) write_out(s, false);
}

// Whether bytes wait in the tty's input. The terminal's answer to a
// question would come behind them, and reading them to reach it would take
// keys that are not ours: the next command's, or the player's shell's.
bool input_waiting(int fd) {
  int count = 0;
  return ::ioctl(fd, FIONREAD, &count) != 0 || count > 0;
}

// The steps of the terminal's open, in their order.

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
  shared_with_handlers.release.set(s.writer.release_sequence());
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

// Asked now, answered while the title is drawn: keys typed before the
// answer come in the legacy encodings, which are read as well. The Linux
// console has no DECRQSS, and its cursor its own codes.
void ask_start_queries(TerminalState& s) {
  if (!s.devices.keyboard_is_tty || s.devices.screen_fd < 0) return;
  emit(s, kKittyQuery);
  if (!is_linux_console_name(s.devices.term)) emit(s, kCursorStyleQuery);
  emit(s, kDeviceAttributesQuery);
  s.questions.start_queries_pending = true;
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
ScreenAnswer ask_screen_tty_for_cursor(TerminalState& s) {
  const int fd = s.devices.reply_fd;
  termios before{};
  if (!s.screen_tty_found || ::tcgetattr(fd, &before) != 0) return {};
  termios quiet = before;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  quiet.c_cc[VMIN] = 1;
  quiet.c_cc[VTIME] = 0;
  if (!set_tty_mode(fd, quiet, TCSANOW)) {
    ::tcsetattr(fd, TCSANOW, &before);
    return {};  // an answer would be echoed or held back
  }
  // Out of line mode, a line not yet ended counts too.
  if (input_waiting(fd)) {
    ::tcsetattr(fd, TCSANOW, &before);
    return {.asked = false, .cursor = std::nullopt};
  }
  write_out(s, false);
  write_screen(s, kCursorQuery);
  s.decoder->expect_cursor_report(true);
  std::optional<CursorPos> report;
  auto deadline = Clock::now() + kCursorReportTimeout;
  while (!report && Clock::now() < deadline) {
    pollfd in{fd, POLLIN, 0};
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    const int ready = ::poll(&in, 1, static_cast<int>(left.count()) + 1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;  // the time is up, or the tty cannot be waited for
    std::uint8_t byte = 0;
    ssize_t n = ::read(fd, &byte, 1);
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
  ::tcsetattr(fd, TCSANOW, &before);
  return {.asked = true, .cursor = report};
}

}  // namespace

Terminal::Terminal() : state_(std::make_unique<TerminalState>()) {}
Terminal::~Terminal() = default;

std::optional<std::string> Terminal::open() {
  TerminalState& s = *state_;
  if (s.opened) return std::nullopt;
  s.opened = true;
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
  shared_with_handlers.mode = TerminalMode::owned;
  std::atexit(restore_at_exit);
  s.writer.take();
  ask_start_queries(s);
  write_out(s, false);
  return std::nullopt;
}

void Terminal::restore() {
  TerminalState& s = *state_;
  const TerminalMode mode = shared_with_handlers.mode;
  if (mode == TerminalMode::owned) {
    settle_queries(s);
    write_out(s, true);
    s.writer.release(s.writer.cursor());
    write_out(s, false);
    pop_kitty(s);
    // Nothing is left to tell a terminal that will not take its mode back.
    if (s.keyboard_modes) ::tcsetattr(STDIN_FILENO, TCSADRAIN, &s.keyboard_modes->found);
    shared_with_handlers.mode = TerminalMode::given_back;
  } else if (mode == TerminalMode::handed_over) {
    shared_with_handlers.mode = TerminalMode::given_back;
  }
}

void Terminal::put_cell(CursorPos at, platform::Cell cell) {
  state_->writer.put_cell(at, cell);
  flush_if_large(*state_);
}

void Terminal::scroll_up(int top, int bottom, std::uint8_t attr) {
  state_->writer.scroll_up(top, bottom, attr);
  flush_if_large(*state_);
}

void Terminal::clear_screen(std::uint8_t attr) {
  state_->writer.clear(attr);
  flush_if_large(*state_);
}

void Terminal::move_cursor(CursorPos at) { state_->writer.move_cursor(at); }

void Terminal::set_cursor_shape(platform::CursorShape shape) {
  state_->writer.set_cursor_shape(shape);
}

void Terminal::flush() {
  if (shared_with_handlers.mode == TerminalMode::owned) write_out(*state_, true);
}

bool Terminal::output_is_console() const { return state_->devices.output_is_console; }

bool Terminal::hand_over(CursorPos print_position) {
  TerminalState& s = *state_;
  if (shared_with_handlers.mode != TerminalMode::owned) return true;
  // What is typed ahead stays in the tty, for the command; nothing is read
  // for it but the start's answers, if they are still to come.
  settle_queries(s);
  if (s.decoder->holding()) drain_decoder(s, true);
  s.writer.release(print_position);
  write_out(s, false);
  pop_kitty(s);
  // The mode first: a Ctrl+C once the tty makes signals again is the
  // command's.
  shared_with_handlers.mode = TerminalMode::handed_over;
  return !s.keyboard_modes || set_tty_mode(STDIN_FILENO, s.keyboard_modes->found, TCSADRAIN);
}

TakenBack Terminal::take_back() {
  TerminalState& s = *state_;
  if (shared_with_handlers.mode != TerminalMode::handed_over) return {};
  // What was typed while the command ran and the command did not read
  // stays, as it stays in the PC's keyboard buffer: for the next step that
  // reads keys.
  bool raw = true;
  if (s.keyboard_modes) raw = set_tty_mode(STDIN_FILENO, s.keyboard_modes->raw, TCSANOW);
  drop_command_keyboard_signals();
  shared_with_handlers.mode = TerminalMode::owned;
  // A resize or a stop during the command: the screen is the command's
  // now, and repainting our old picture over it would hide its output.
  shared_with_handlers.resize_pending = false;
  shared_with_handlers.continue_pending = false;
  if (!raw) {
    // Keys would echo and wait for Enter: the run cannot go on as it
    // should, and its error report says so.
    s.writer.take();
    write_out(s, false);
    return {.raw_mode = false, .cursor = std::nullopt};
  }
  update_size(s);
  s.writer.take();
  if (s.devices.screen_fd < 0 || s.devices.reply_fd < 0) {
    write_out(s, false);
    return {};
  }
  // Not asked with keys waiting: the command is then taken to have left the
  // cursor where it was handed over, as a command that writes nothing does.
  if (!s.devices.keyboard_is_tty) {
    const ScreenAnswer answer = ask_screen_tty_for_cursor(s);
    if (answer.asked && !answer.cursor) return {};
    if (answer.cursor) s.writer.cursor_reported(*answer.cursor);
    return {.cursor = s.writer.cursor()};
  }
  if (input_waiting(STDIN_FILENO)) {
    write_out(s, false);
    return {.cursor = s.writer.cursor()};
  }
  // Keys typed before the answer are read with it and kept in the buffer.
  TerminalQuestions& questions = s.questions;
  emit(s, kCursorQuery);
  questions.cursor_report.reset();
  questions.awaiting_cursor_report = true;
  s.decoder->expect_cursor_report(true);
  await_reply(s, kCursorReportTimeout,
              [](const TerminalState& t) { return t.questions.cursor_report.has_value(); });
  s.decoder->expect_cursor_report(false);
  questions.awaiting_cursor_report = false;
  if (!questions.cursor_report) return {};
  s.writer.cursor_reported(*questions.cursor_report);
  return {.cursor = s.writer.cursor()};
}

Terminal& terminal() {
  static Terminal t;
  return t;
}

}  // namespace vballs::posix
