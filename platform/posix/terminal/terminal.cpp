// The terminal's screen side: drawing through the screen writer, and
// handing the terminal over to a command and taking it back. Its start and
// end are in terminal_open.cpp.

#include "platform/posix/terminal/terminal.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <span>
#include <string>

#include "platform/posix/full_write.h"
#include "platform/posix/terminal/terminal_sequences.h"
#include "platform/posix/terminal/terminal_signal_share.h"
#include "platform/posix/terminal/terminal_signals.h"
#include "platform/posix/terminal/terminal_state.h"
#include "platform/posix/terminal/tty_mode.h"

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
  if (!s.kitty_supported || s.share.kitty_pushed) return;
  write_out(s, false);
  write_screen(s, kKittyPush);
  s.share.kitty_pushed = true;
}

void pop_kitty(TerminalState& s) {
  if (!s.share.kitty_pushed) return;
  write_out(s, false);
  write_screen(s, kKittyPop);
  s.share.kitty_pushed = false;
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
  const auto deadline = Clock::now() + kCursorReportTimeout;
  while (!report) {
    // Until the time is up, the tty cannot be waited for, or it ends.
    const ByteRead read = read_one_byte(fd, deadline);
    if (read.outcome != ByteRead::Outcome::byte) break;
    s.decoder->push(std::span<const std::uint8_t>(&read.byte, 1));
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

Terminal::Terminal(TerminalSignalShare& share) : state_(std::make_unique<TerminalState>(share)) {}
Terminal::~Terminal() = default;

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
  if (state_->share.mode == TerminalMode::owned) write_out(*state_, true);
}

bool Terminal::output_is_console() const { return state_->devices.output_is_console; }

bool Terminal::hand_over(CursorPos print_position) {
  TerminalState& s = *state_;
  if (s.share.mode != TerminalMode::owned) return true;
  // What is typed ahead stays in the tty, for the command; nothing is read
  // for it but the start's answers, if they are still to come.
  settle_queries(s);
  if (s.decoder->holding()) drain_decoder(s, true);
  s.writer.release(print_position);
  write_out(s, false);
  pop_kitty(s);
  // The mode first: a Ctrl+C once the tty makes signals again is the
  // command's.
  s.share.mode = TerminalMode::handed_over;
  return !s.keyboard_modes || set_tty_mode(STDIN_FILENO, s.keyboard_modes->found, TCSADRAIN);
}

TakenBack Terminal::take_back() {
  TerminalState& s = *state_;
  if (s.share.mode != TerminalMode::handed_over) return {};
  // What was typed while the command ran and the command did not read
  // stays, as it stays in the PC's keyboard buffer: for the next step that
  // reads keys.
  bool raw = true;
  if (s.keyboard_modes) raw = set_tty_mode(STDIN_FILENO, s.keyboard_modes->raw, TCSANOW);
  drop_command_keyboard_signals();
  s.share.mode = TerminalMode::owned;
  // A resize or a stop during the command: the screen is the command's
  // now, and repainting our old picture over it would hide its output.
  s.share.resize_pending = false;
  s.share.continue_pending = false;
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
  static Terminal t(terminal_signal_share());
  return t;
}

}  // namespace vballs::posix
