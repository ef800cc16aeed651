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
#include <deque>
#include <memory>
#include <string>

#include "platform/posix/key_decoder.h"
#include "platform/posix/screen_writer.h"
#include "platform/posix/terminal_signals.h"
#include "platform/posix/tty_mode.h"

namespace vballs::posix {

using platform::CursorPos;
using platform::Key;
using platform::KeyboardNote;
using platform::Wake;
using Clock = std::chrono::steady_clock;

namespace {

constexpr char kKittyQuery[] = "\x1b[?u\x1b[c";  // flags, then DA1 as the fence
constexpr char kKittyPush[] = "\x1b[>1u";
constexpr char kKittyPop[] = "\x1b[<u";
constexpr char kCursorQuery[] = "\x1b[6n";

// How long the terminal has to answer: a terminal that answers at all does
// so within milliseconds; one that does not must not hold the run up.
constexpr std::chrono::milliseconds kCursorReportTimeout{200};
constexpr std::chrono::milliseconds kKittyAnswerTimeout{100};

// Far more than a PC's 15 keys, so that a paste is not cut; bounded so that
// a flood of input cannot grow without end.
constexpr std::size_t kKeyBufferLimit = 4096;
// Output is written out before every wait; past this much it goes out
// sooner.
constexpr std::size_t kOutputFlushBytes = 1 << 16;

struct State {
  bool opened = false;
  bool keyboard_is_tty = false;
  bool output_is_console = false;
  bool has_termios = false;
  int screen_fd = -1;
  // Where the terminal's answers arrive: the keyboard tty; with a redirected
  // keyboard a descriptor of the screen's own tty, and its state at start.
  int reply_fd = -1;
  bool has_screen_termios = false;
  termios screen_found{};
  termios found{};
  termios raw{};
  std::string term;

  ScreenWriter writer{TerminalTraits{}};
  std::string out;  // bytes for the screen: the writer's, then our own
  std::unique_ptr<KeyDecoder> decoder;
  int wake_pipe[2] = {-1, -1};

  std::deque<Key> keys;
  std::deque<KeyboardNote> notes;
  bool input_ended = false;
  std::optional<Clock::time_point> esc_deadline;

  bool kitty_query_pending = false;
  bool awaiting_report = false;
  std::optional<CursorPos> report;
};

State& state() {
  static State s;
  return s;
}

void write_screen(std::string_view bytes) {
  State& s = state();
  if (s.screen_fd < 0) return;
  while (!bytes.empty()) {
    ssize_t n = ::write(s.screen_fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Someone made the tty non-blocking: wait until it takes more.
      pollfd out{s.screen_fd, POLLOUT, 0};
      if (::poll(&out, 1, 1000) > 0) continue;
    }
    return;  // the terminal is gone; what it would have shown is lost
  }
}

// The writer's bytes, then `extra`, appended to what goes out next.
void emit(std::string_view extra = {}) {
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

void flush_if_large() {
  State& s = state();
  if (s.out.size() + s.writer.pending_bytes() >= kOutputFlushBytes) write_out(false);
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

// The keyboard protocol's flag 1, pushed or popped with the signals held
// off, so that a stop or an end in between pairs them up all the same.
void push_kitty() {
  TerminalSignalsBlocked blocked;
  if (!kitty_supported() || kitty_active()) return;
  write_out(false);
  write_screen(kKittyPush);
  set_kitty_active(true);
}

void pop_kitty() {
  TerminalSignalsBlocked blocked;
  if (!kitty_active()) return;
  write_out(false);
  write_screen(kKittyPop);
  set_kitty_active(false);
}

void handle(const KeyEvent& event) {
  State& s = state();
  switch (event.kind) {
    case KeyEvent::Kind::key:
      if (s.keys.size() < kKeyBufferLimit) s.keys.push_back(event.key);
      break;
    case KeyEvent::Kind::note:
      s.notes.push_back(event.note);
      break;
    case KeyEvent::Kind::cursor_report:
      if (s.awaiting_report && !s.report) s.report = event.position;
      break;
    case KeyEvent::Kind::keyboard_flags:
      if (s.kitty_query_pending) {
        set_kitty_supported(true);
        if (terminal_mode() == TerminalMode::owned) push_kitty();
      }
      break;
    case KeyEvent::Kind::device_attributes:
      s.kitty_query_pending = false;
      break;
  }
}

void drain_decoder(bool force) {
  State& s = state();
  while (std::optional<KeyEvent> event = s.decoder->next(force)) handle(*event);
  if (s.decoder->holding()) {
    if (!s.esc_deadline) s.esc_deadline = Clock::now() + KeyDecoder::kEscTimeout;
  } else {
    s.esc_deadline.reset();
  }
}

// Reads what the keyboard tty has, without waiting.
void read_keyboard() {
  State& s = state();
  if (!s.keyboard_is_tty || s.input_ended) return;
  for (int rounds = 0; rounds < 64; ++rounds) {
    pollfd in{STDIN_FILENO, POLLIN, 0};
    if (::poll(&in, 1, 0) <= 0) return;
    std::uint8_t bytes[512];
    ssize_t n = ::read(STDIN_FILENO, bytes, sizeof bytes);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n <= 0) {
      // The terminal hung up: no key will come any more.
      s.input_ended = true;
      return;
    }
    s.esc_deadline.reset();
    s.decoder->push(std::span<const std::uint8_t>(bytes, static_cast<std::size_t>(n)));
    drain_decoder(false);
  }
}

void drain_wake_pipe() {
  State& s = state();
  if (s.wake_pipe[0] < 0) return;
  char bytes[64];
  while (::read(s.wake_pipe[0], bytes, sizeof bytes) > 0) {
  }
}

// Everything that arrived since the last look: signals, bytes, a lone Esc
// whose time is up.
void pump() {
  State& s = state();
  if (!s.opened) return;
  drain_wake_pipe();
  if (take_break_signal()) s.notes.push_back(KeyboardNote::ctrl_break);
  bool resized = take_resize_signal();
  bool continued = take_continue_signal();
  if ((resized || continued) && terminal_mode() == TerminalMode::owned) {
    update_size();
    s.writer.repaint();
  }
  read_keyboard();
  if (s.esc_deadline && Clock::now() >= *s.esc_deadline) drain_decoder(true);
}

// Waits for input or a signal until `deadline` (none: without end).
void poll_until(std::optional<Clock::time_point> deadline, bool with_keyboard) {
  State& s = state();
  pollfd fds[2];
  nfds_t count = 0;
  if (s.wake_pipe[0] >= 0) fds[count++] = {s.wake_pipe[0], POLLIN, 0};
  if (with_keyboard) fds[count++] = {STDIN_FILENO, POLLIN, 0};
  timespec wait{};
  timespec* timeout = nullptr;
  if (deadline) {
    auto left = std::max(Clock::duration::zero(), *deadline - Clock::now());
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    wait.tv_sec = static_cast<time_t>(ns / 1000000000);
    wait.tv_nsec = static_cast<long>(ns % 1000000000);
    timeout = &wait;
  }
  ::ppoll(fds, count, timeout, nullptr);
}

std::optional<Clock::time_point> earlier(std::optional<Clock::time_point> a,
                                         std::optional<Clock::time_point> b) {
  if (!a) return b;
  if (!b) return a;
  return std::min(*a, *b);
}

// Reads replies until `done` or the timeout; keys and notes that come
// meanwhile are kept.
template <typename Done>
void await_reply(std::chrono::milliseconds timeout, Done done) {
  State& s = state();
  auto deadline = Clock::now() + timeout;
  write_out(false);
  for (;;) {
    pump();
    if (done() || s.input_ended || Clock::now() >= deadline) return;
    poll_until(earlier(deadline, s.esc_deadline), true);
  }
}

// A reply to the kitty query that came after the terminal was given away
// would reach the command or the shell as typed text.
void settle_kitty_query() {
  State& s = state();
  if (!s.kitty_query_pending) return;
  await_reply(kKittyAnswerTimeout, [&] { return !s.kitty_query_pending; });
  s.kitty_query_pending = false;
}

// With a redirected keyboard the screen's tty is asked all the same: for
// that moment it neither echoes the answer nor holds it for a line end.
// Whatever else arrives there is not ours and is dropped.
std::optional<CursorPos> ask_screen_tty_for_cursor() {
  State& s = state();
  termios before{};
  if (!s.has_screen_termios || ::tcgetattr(s.reply_fd, &before) != 0) return std::nullopt;
  termios quiet = before;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  quiet.c_cc[VMIN] = 1;
  quiet.c_cc[VTIME] = 0;
  {
    TerminalSignalsBlocked blocked;
    ::tcsetattr(s.reply_fd, TCSANOW, &quiet);
  }
  write_out(false);
  write_screen(kCursorQuery);
  s.decoder->expect_cursor_report(true);
  std::optional<CursorPos> report;
  auto deadline = Clock::now() + kCursorReportTimeout;
  while (!report && Clock::now() < deadline) {
    pollfd in{s.reply_fd, POLLIN, 0};
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (::poll(&in, 1, static_cast<int>(left.count()) + 1) <= 0) continue;
    std::uint8_t bytes[256];
    ssize_t n = ::read(s.reply_fd, bytes, sizeof bytes);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    s.decoder->push(std::span<const std::uint8_t>(bytes, static_cast<std::size_t>(n)));
    while (std::optional<KeyEvent> event = s.decoder->next()) {
      if (event->kind == KeyEvent::Kind::cursor_report && !report) report = event->position;
    }
  }
  while (s.decoder->next(true)) {
  }
  s.decoder->expect_cursor_report(false);
  TerminalSignalsBlocked blocked;
  ::tcsetattr(s.reply_fd, TCSANOW, &before);
  return report;
}

bool is_met(Wake wake) {
  State& s = state();
  if (!s.notes.empty()) return true;
  if (wake == Wake::notes) return false;
  return !s.keys.empty() || s.input_ended;
}

void restore_at_exit() { terminal().restore(); }

}  // namespace

void Terminal::open() {
  State& s = state();
  if (s.opened) return;
  s.opened = true;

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
  if (::pipe2(s.wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0) s.wake_pipe[0] = s.wake_pipe[1] = -1;

  std::string release = s.writer.release_sequence();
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
  setup.release_sequence = release;
  install_terminal_signals(setup);

  {
    TerminalSignalsBlocked blocked;
    if (s.has_termios) ::tcsetattr(STDIN_FILENO, TCSADRAIN, &s.raw);
    set_terminal_mode(TerminalMode::owned);
  }
  std::atexit(restore_at_exit);

  s.writer.take();
  if (s.keyboard_is_tty && s.screen_fd >= 0) {
    // Asked now, answered while the title is drawn: keys typed before the
    // answer come in the legacy encodings, which are read as well.
    emit(kKittyQuery);
    s.kitty_query_pending = true;
  }
  write_out(false);
}

void Terminal::restore() {
  State& s = state();
  TerminalMode mode = terminal_mode();
  if (mode == TerminalMode::owned) {
    settle_kitty_query();
    write_out(true);
    s.writer.release(s.writer.cursor());
    write_out(false);
    pop_kitty();
    TerminalSignalsBlocked blocked;
    if (s.has_termios) ::tcsetattr(STDIN_FILENO, TCSADRAIN, &s.found);
    set_terminal_mode(TerminalMode::given_back);
  } else if (mode == TerminalMode::handed_over) {
    TerminalSignalsBlocked blocked;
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

std::optional<Key> Terminal::take_key() {
  State& s = state();
  pump();
  if (s.keyboard_is_tty) {
    if (s.keys.empty()) return std::nullopt;
    Key key = s.keys.front();
    s.keys.pop_front();
    return key;
  }
  // Redirected input is read a byte at a time as it is asked for, so that
  // what is left stays in the input for the commands.
  if (s.input_ended) return std::nullopt;
  pollfd in{STDIN_FILENO, POLLIN, 0};
  if (::poll(&in, 1, 0) <= 0) return std::nullopt;
  std::uint8_t byte = 0;
  ssize_t n = ::read(STDIN_FILENO, &byte, 1);
  if (n == 1) return Key{byte, 0};
  if (n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) s.input_ended = true;
  return std::nullopt;
}

bool Terminal::input_ended() {
  State& s = state();
  return s.input_ended && s.keys.empty();
}

KeyboardNote Terminal::take_note() {
  State& s = state();
  pump();
  if (s.notes.empty()) return KeyboardNote::none;
  KeyboardNote note = s.notes.front();
  s.notes.pop_front();
  return note;
}

void Terminal::flush_keys() {
  State& s = state();
  pump();
  if (s.opened && s.decoder->holding()) drain_decoder(true);
  s.keys.clear();
}

bool Terminal::input_is_console() const { return state().keyboard_is_tty; }

bool Terminal::output_is_console() const { return state().output_is_console; }

bool Terminal::wait_input(std::optional<std::chrono::nanoseconds> timeout, Wake wake) {
  State& s = state();
  std::optional<Clock::time_point> deadline;
  if (timeout) deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(*timeout);
  for (;;) {
    pump();
    if (is_met(wake)) return true;
    if (deadline && Clock::now() >= *deadline) return false;
    flush();
    // Redirected input is not read ahead: that it can be read is what a
    // key waiting means there.
    bool redirected_key = !s.keyboard_is_tty && !s.input_ended && wake == Wake::keys_and_notes;
    bool keyboard = (s.keyboard_is_tty && !s.input_ended) || redirected_key;
    poll_until(earlier(deadline, s.esc_deadline), keyboard);
    if (redirected_key) {
      pollfd in{STDIN_FILENO, POLLIN, 0};
      if (::poll(&in, 1, 0) > 0) return true;
    }
  }
}

void Terminal::hand_over(CursorPos print_position) {
  State& s = state();
  if (terminal_mode() != TerminalMode::owned) return;
  // Keys typed before the command stay in the buffer.
  pump();
  settle_kitty_query();
  if (s.decoder->holding()) drain_decoder(true);
  s.writer.release(print_position);
  write_out(false);
  pop_kitty();
  TerminalSignalsBlocked blocked;
  // The mode first: a Ctrl+C once the tty makes signals again is the
  // command's.
  set_terminal_mode(TerminalMode::handed_over);
  if (s.has_termios) ::tcsetattr(STDIN_FILENO, TCSADRAIN, &s.found);
}

std::optional<CursorPos> Terminal::take_back() {
  State& s = state();
  if (terminal_mode() != TerminalMode::handed_over) return std::nullopt;
  {
    TerminalSignalsBlocked blocked;
    if (s.has_termios) {
      ::tcsetattr(STDIN_FILENO, TCSANOW, &s.raw);
      // What was typed while the command ran and the command did not read
      // was typed for the command.
      ::tcflush(STDIN_FILENO, TCIFLUSH);
    }
    set_terminal_mode(TerminalMode::owned);
    // A resize or a stop during the command: the screen is the command's
    // now, and repainting our old picture over it would hide its output.
    take_resize_signal();
    take_continue_signal();
  }
  update_size();
  push_kitty();
  s.writer.take();
  if (s.screen_fd < 0 || s.reply_fd < 0) {
    write_out(false);
    return std::nullopt;
  }
  if (!s.keyboard_is_tty) {
    std::optional<CursorPos> report = ask_screen_tty_for_cursor();
    if (!report) return std::nullopt;
    s.writer.cursor_reported(*report);
    return s.writer.cursor();
  }
  // Typed keys after the query are kept: the command had ended by then.
  emit(kCursorQuery);
  s.report.reset();
  s.awaiting_report = true;
  s.decoder->expect_cursor_report(true);
  await_reply(kCursorReportTimeout, [&] { return s.report.has_value(); });
  s.decoder->expect_cursor_report(false);
  s.awaiting_report = false;
  if (!s.report) return std::nullopt;
  s.writer.cursor_reported(*s.report);
  return s.writer.cursor();
}

Terminal& terminal() {
  static Terminal t;
  return t;
}

}  // namespace vballs::posix
