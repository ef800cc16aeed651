// The terminal's keyboard side: the keyboard read a key at a time as keys
// are taken, decoded into the keyboard buffer and the notes, the terminal's
// answers, and the waits.
//
// The tty's input is the keyboard buffer that the commands share: what the
// launcher does not take stays there, unread, for the game or the player's
// shell. So bytes are read only for a key that is taken or awaited, for the
// key that ends a pause, and up to an answer of the terminal, and always a
// byte at a time, the decoder telling where a key ends. A note typed as
// bytes (the kitty protocol's Pause and Ctrl+Break, the Linux console's
// BREAK and Pause) is seen when the reading comes to it: at once while a key
// is awaited, and behind keys not yet taken only once they are. SIGINT, the
// other Ctrl+Break, is seen at every test, also when it came outside a wait.
//
// The kitty keyboard protocol is pushed only while a key is awaited, and
// popped as soon as one is taken, so that keys left for a command come in
// the legacy encodings. A key typed in the moment between the one that ends
// the wait and the terminal's taking of the pop is queued as the protocol
// encodes it: text, Enter, Tab and Backspace are the same bytes either way,
// but Esc and keys with Ctrl or Alt come as CSI code;mods u, which a program
// that never asked for the protocol reads as an escape sequence it does not
// know. The launcher decodes both encodings.

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <span>

#include "platform/posix/terminal.h"
#include "platform/posix/terminal_signals.h"
#include "platform/posix/terminal_state.h"

namespace vballs::posix {

using platform::Key;
using platform::KeyboardNote;
using platform::Wake;

namespace terminal_detail {
namespace {

void note(KeyboardNote n) {
  State& s = state();
  ++s.keys_and_notes_read;
  s.pause.note(n);
  s.notes.push_back(n);
}

void key(Key k) {
  State& s = state();
  ++s.keys_and_notes_read;
  switch (s.pause.key(k)) {
    case platform::KeyboardPause::KeyFate::to_buffer:
      if (s.keys.size() < kKeyBufferLimit) s.keys.push_back(k);
      break;
    case platform::KeyboardPause::KeyFate::ends_pause:
      s.notes.push_back(KeyboardNote::pause_released);
      break;
    case platform::KeyboardPause::KeyFate::swallowed:
      break;
  }
}

void keyboard_gone() {
  State& s = state();
  s.input_ended = true;
  if (s.pause.keyboard_gone()) s.notes.push_back(KeyboardNote::pause_released);
}

void handle(const KeyEvent& event) {
  State& s = state();
  switch (event.kind) {
    case KeyEvent::Kind::key:
      key(event.key);
      break;
    case KeyEvent::Kind::note:
      note(event.note);
      break;
    case KeyEvent::Kind::cursor_report:
      if (s.awaiting_report && !s.report) s.report = event.position;
      break;
    case KeyEvent::Kind::keyboard_flags:
      // Pushed from the next wait for a key on.
      if (s.queries_pending) set_kitty_supported(true);
      break;
    case KeyEvent::Kind::device_attributes:
      s.queries_pending = false;
      break;
    case KeyEvent::Kind::cursor_style:
      if (s.queries_pending) {
        s.writer.cursor_style_found(event.flags);
        set_release_sequence(s.writer.release_sequence());
      }
      break;
  }
}

// One byte from the keyboard tty into the decoder, when one is there now.
bool read_byte() {
  State& s = state();
  if (!s.keyboard_is_tty || s.input_ended) return false;
  pollfd in{STDIN_FILENO, POLLIN, 0};
  if (::poll(&in, 1, 0) <= 0) return false;
  std::uint8_t byte = 0;
  ssize_t n = ::read(STDIN_FILENO, &byte, 1);
  if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return false;
  if (n <= 0) {
    // The terminal hung up: no key will come any more.
    keyboard_gone();
    return false;
  }
  s.esc_deadline.reset();
  s.decoder->push(std::span<const std::uint8_t>(&byte, 1));
  drain_decoder(false);
  return true;
}

// Reads until one key or note has come, or nothing more is there now.
void read_key() {
  State& s = state();
  const std::uint64_t before = s.keys_and_notes_read;
  while (s.keys_and_notes_read == before && read_byte()) {
  }
}

void drain_wake_pipe() {
  State& s = state();
  if (s.wake_pipe[0] < 0) return;
  char bytes[64];
  while (::read(s.wake_pipe[0], bytes, sizeof bytes) > 0) {
  }
}

std::optional<Clock::time_point> earlier(std::optional<Clock::time_point> a,
                                         std::optional<Clock::time_point> b) {
  if (!a) return b;
  if (!b) return a;
  return std::min(*a, *b);
}

bool is_met(Wake wake) {
  State& s = state();
  if (!s.notes.empty()) return true;
  if (wake == Wake::notes) return false;
  return !s.keys.empty() || s.input_ended;
}

}  // namespace

void drain_decoder(bool force) {
  State& s = state();
  while (std::optional<KeyEvent> event = s.decoder->next(force)) handle(*event);
  if (s.decoder->holding()) {
    if (!s.esc_deadline) s.esc_deadline = Clock::now() + KeyDecoder::kEscTimeout;
  } else {
    s.esc_deadline.reset();
  }
}

void pump() {
  State& s = state();
  if (!s.opened) return;
  drain_wake_pipe();
  if (take_break_signal()) note(KeyboardNote::ctrl_break);
  bool resized = take_resize_signal();
  bool continued = take_continue_signal();
  if ((resized || continued) && terminal_mode() == TerminalMode::owned) {
    update_size();
    s.writer.repaint();
  }
  if (s.esc_deadline && Clock::now() >= *s.esc_deadline) drain_decoder(true);
}

bool poll_until(std::optional<Clock::time_point> deadline, bool with_keyboard) {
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
  // The terminal's signals come in here, and only here in the main thread
  // outside a command.
  if (::ppoll(fds, count, timeout, waiting_signal_mask()) >= 0 || errno == EINTR) {
    s.poll_failures = 0;
    return true;
  }
  // Retried at once, a failing poll would spin, at real-time priority as
  // well: nap instead, and give the keyboard up when it persists.
  ++s.poll_failures;
  timespec nap{0, kPollFailureNap.count()};
  if (deadline) {
    auto left = std::max(Clock::duration::zero(), *deadline - Clock::now());
    nap.tv_nsec =
        std::min<long>(nap.tv_nsec, static_cast<long>(std::chrono::nanoseconds(left).count()));
  }
  {
    TerminalSignalsLetIn signals;
    ::nanosleep(&nap, nullptr);
  }
  if (s.poll_failures >= kPollFailuresBeforeGivingUp) keyboard_gone();
  return false;
}

void await_reply(std::chrono::milliseconds timeout, bool (*done)()) {
  State& s = state();
  auto deadline = Clock::now() + timeout;
  write_out(false);
  for (;;) {
    pump();
    while (!done() && read_byte()) {
    }
    if (done() || s.input_ended || Clock::now() >= deadline) return;
    if (!poll_until(earlier(deadline, s.esc_deadline), true)) return;
  }
}

void settle_queries() {
  State& s = state();
  if (!s.queries_pending) return;
  await_reply(kQueriesAnswerTimeout, [] { return !state().queries_pending; });
  s.queries_pending = false;
}

}  // namespace terminal_detail

using namespace terminal_detail;

std::optional<Key> Terminal::take_key() {
  State& s = state();
  pump();
  if (s.keyboard_is_tty) {
    // Not past a note: a key pressed after it waits until the note is seen.
    if (s.keys.empty() && s.notes.empty()) read_key();
    if (s.keys.empty()) return std::nullopt;
    Key key = s.keys.front();
    s.keys.pop_front();
    // The key awaited has come: what is typed from now on may be a
    // command's.
    pop_kitty();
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
  // The Ctrl+Break test. A signal that came while the run was busy between
  // its waits (copying the settings, a close that waits for the disk) acts
  // here, before the next step: a break before a command is handed over,
  // which ignores SIGINT and would drop it, an end before a command starts.
  let_pending_signals_in();
  pump();
  if (s.notes.empty()) return KeyboardNote::none;
  KeyboardNote note = s.notes.front();
  s.notes.pop_front();
  return note;
}

void Terminal::flush_keys() {
  State& s = state();
  pump();
  if (!s.opened) return;
  if (s.keyboard_is_tty) {
    // The start's answers are read first: flushed, they would be waited
    // for at the end.
    settle_queries();
    ::tcflush(STDIN_FILENO, TCIFLUSH);
  }
  if (s.decoder->holding()) drain_decoder(true);
  s.keys.clear();
}

bool Terminal::input_is_console() const { return state().keyboard_is_tty; }

bool Terminal::wait_input(std::optional<std::chrono::nanoseconds> timeout, Wake wake) {
  State& s = state();
  std::optional<Clock::time_point> deadline;
  if (timeout) deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(*timeout);
  for (;;) {
    pump();
    // The keyboard is read for a key awaited, and during a pause for the
    // key that ends it; otherwise what is typed stays in the tty.
    const bool reading = s.keyboard_is_tty && !s.input_ended &&
                         terminal_mode() == TerminalMode::owned &&
                         (wake == Wake::keys_and_notes || s.pause.paused());
    if (reading && !is_met(wake)) read_key();
    if (is_met(wake)) return true;
    if (deadline && Clock::now() >= *deadline) return false;
    // The keyboard protocol is on exactly while keys are read: keys typed
    // for a command come in the legacy encodings.
    if (reading) {
      push_kitty();
    } else {
      pop_kitty();
    }
    flush();
    // Redirected input is not read ahead: that it can be read is what a
    // key waiting means there.
    bool redirected_key = !s.keyboard_is_tty && !s.input_ended && wake == Wake::keys_and_notes;
    // Looked at after the pump has drained the self-pipe and before the
    // poll, so that an interruption in between still wakes the poll.
    if (s.wait_interrupted.exchange(false)) return false;
    poll_until(earlier(deadline, s.esc_deadline), reading || redirected_key);
    if (redirected_key) {
      pollfd in{STDIN_FILENO, POLLIN, 0};
      if (::poll(&in, 1, 0) > 0) return true;
    }
  }
}

void Terminal::interrupt_wait() {
  State& s = state();
  s.wait_interrupted = true;
  if (s.wake_pipe[1] < 0) return;
  const char byte = 'c';
  [[maybe_unused]] ssize_t n = ::write(s.wake_pipe[1], &byte, 1);
}

}  // namespace vballs::posix
