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
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <span>

#include "platform/posix/terminal/terminal.h"
#include "platform/posix/terminal/terminal_signal_share.h"
#include "platform/posix/terminal/terminal_signals.h"
#include "platform/posix/terminal/terminal_state.h"

namespace vballs::posix {

using platform::Key;
using platform::KeyboardNote;
using platform::Wake;

namespace terminal_detail {
namespace {

void note(KeyboardInput& keyboard, KeyboardNote n) {
  ++keyboard.keys_and_notes_read;
  keyboard.pause.note(n);
  keyboard.notes.push_back(n);
}

void key(KeyboardInput& keyboard, Key k) {
  ++keyboard.keys_and_notes_read;
  switch (keyboard.pause.key(k)) {
    case platform::KeyboardPause::KeyFate::to_buffer:
      if (keyboard.keys.size() < kKeyBufferLimit) keyboard.keys.push_back(k);
      break;
    case platform::KeyboardPause::KeyFate::ends_pause:
      keyboard.notes.push_back(KeyboardNote::pause_released);
      break;
    case platform::KeyboardPause::KeyFate::swallowed:
      break;
  }
}

void keyboard_gone(KeyboardInput& keyboard) {
  keyboard.input_ended = true;
  if (keyboard.pause.keyboard_gone()) keyboard.notes.push_back(KeyboardNote::pause_released);
}

void handle(TerminalState& s, const KeyEvent& event) {
  TerminalQuestions& questions = s.questions;
  switch (event.kind) {
    case KeyEvent::Kind::key:
      key(s.keyboard, event.key);
      break;
    case KeyEvent::Kind::note:
      note(s.keyboard, event.note);
      break;
    case KeyEvent::Kind::cursor_report:
      if (questions.awaiting_cursor_report && !questions.cursor_report) {
        questions.cursor_report = event.position;
      }
      break;
    case KeyEvent::Kind::keyboard_flags:
      // Pushed from the next wait for a key on.
      if (questions.start_queries_pending) s.kitty_supported = true;
      break;
    case KeyEvent::Kind::device_attributes:
      queries_answered(s);
      break;
    case KeyEvent::Kind::cursor_style:
      if (questions.start_queries_pending) {
        s.writer.cursor_style_found(event.flags);
        s.share.release.set(s.writer.release_sequence());
      }
      break;
  }
}

// One byte from the keyboard tty into the decoder, when one is there now.
bool read_byte(TerminalState& s) {
  if (!s.devices.keyboard_is_tty || s.keyboard.input_ended) return false;
  const ByteRead read = read_one_byte(STDIN_FILENO);
  if (read.outcome == ByteRead::Outcome::ended) {
    // The terminal hung up: no key will come any more.
    keyboard_gone(s.keyboard);
  }
  if (read.outcome != ByteRead::Outcome::byte) return false;
  s.keyboard.esc_deadline.reset();
  s.decoder->push(std::span<const std::uint8_t>(&read.byte, 1));
  drain_decoder(s, false);
  return true;
}

// Reads until one key or note has come, or nothing more is there now.
void read_key(TerminalState& s) {
  const std::uint64_t before = s.keyboard.keys_and_notes_read;
  while (s.keyboard.keys_and_notes_read == before && read_byte(s)) {
  }
}

void drain_wake_pipe(const WakePipe& wake) {
  if (wake.read_fd < 0) return;
  char bytes[64];
  while (::read(wake.read_fd, bytes, sizeof bytes) > 0) {
  }
}

std::optional<Clock::time_point> earlier(std::optional<Clock::time_point> a,
                                         std::optional<Clock::time_point> b) {
  if (!a) return b;
  if (!b) return a;
  return std::min(*a, *b);
}

bool is_met(const KeyboardInput& keyboard, Wake wake) {
  if (!keyboard.notes.empty()) return true;
  if (wake == Wake::notes) return false;
  return !keyboard.keys.empty() || keyboard.input_ended;
}

// A stop or an end that came while the start's questions were unanswered,
// carried out now as its handler would have, once the answers are read.
// An end goes before a stop: a stop first would end there all the same.
void act_on_deferred_signals(TerminalState& s) {
  if (s.share.deferred_signals == 0 || s.questions.settling_for_a_signal) return;
  s.questions.settling_for_a_signal = true;
  settle_queries(s);
  s.questions.settling_for_a_signal = false;
  const unsigned deferred = s.share.deferred_signals.exchange(0);
  write_out(s, true);
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
    if ((deferred & (1u << sig)) != 0) end_by_signal(sig);
  }
  if ((deferred & (1u << SIGTSTP)) != 0) stop_by_signal(SIGTSTP);
}

}  // namespace

ByteRead read_one_byte(int fd, std::optional<Clock::time_point> deadline) {
  for (;;) {
    int timeout_ms = 0;
    if (deadline) {
      const Clock::time_point now = Clock::now();
      if (now >= *deadline) return {};
      timeout_ms =
          static_cast<int>(
              std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - now).count()) +
          1;
    }
    pollfd in{fd, POLLIN, 0};
    const int ready = ::poll(&in, 1, timeout_ms);
    if (ready < 0 && errno == EINTR && deadline) continue;
    if (ready <= 0) return {};
    ByteRead read{.outcome = ByteRead::Outcome::byte};
    const ssize_t n = ::read(fd, &read.byte, 1);
    if (n == 1) return read;
    if (n < 0 && errno == EINTR && deadline) continue;
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return {};
    return {.outcome = ByteRead::Outcome::ended};
  }
}

void queries_asked(TerminalState& s) {
  s.questions.start_queries_pending = true;
  s.share.answers_awaited = true;
}

void queries_answered(TerminalState& s) {
  s.questions.start_queries_pending = false;
  s.share.answers_awaited = false;
}

void drain_decoder(TerminalState& s, bool force) {
  while (std::optional<KeyEvent> event = s.decoder->next(force)) handle(s, *event);
  std::optional<Clock::time_point>& esc_deadline = s.keyboard.esc_deadline;
  if (s.decoder->holding()) {
    if (!esc_deadline) esc_deadline = Clock::now() + KeyDecoder::kEscTimeout;
  } else {
    esc_deadline.reset();
  }
}

void pump(TerminalState& s) {
  if (!s.opened) return;
  drain_wake_pipe(s.wake);
  act_on_deferred_signals(s);
  if (s.share.break_pending.exchange(false)) {
    note(s.keyboard, KeyboardNote::ctrl_break);
  }
  const bool resized = s.share.resize_pending.exchange(false);
  const bool continued = s.share.continue_pending.exchange(false);
  if ((resized || continued) && s.share.mode == TerminalMode::owned) {
    update_size(s);
    s.writer.repaint();
  }
  if (s.keyboard.esc_deadline && Clock::now() >= *s.keyboard.esc_deadline) {
    drain_decoder(s, true);
  }
}

bool poll_until(TerminalState& s, std::optional<Clock::time_point> deadline, bool with_keyboard) {
  pollfd fds[2];
  nfds_t count = 0;
  if (s.wake.read_fd >= 0) fds[count++] = {s.wake.read_fd, POLLIN, 0};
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
    s.keyboard.poll_failures = 0;
    return true;
  }
  // Retried at once, a failing poll would spin, at real-time priority as
  // well: nap instead, and give the keyboard up when it persists.
  ++s.keyboard.poll_failures;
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
  if (s.keyboard.poll_failures >= kPollFailuresBeforeGivingUp) keyboard_gone(s.keyboard);
  return false;
}

void await_reply(TerminalState& s, std::chrono::milliseconds timeout,
                 bool (*done)(const TerminalState&)) {
  auto deadline = Clock::now() + timeout;
  write_out(s, false);
  for (;;) {
    pump(s);
    while (!done(s) && read_byte(s)) {
    }
    if (done(s) || s.keyboard.input_ended || Clock::now() >= deadline) return;
    if (!poll_until(s, earlier(deadline, s.keyboard.esc_deadline), true)) return;
  }
}

void settle_queries(TerminalState& s) {
  if (!s.questions.start_queries_pending) return;
  await_reply(s, kQueriesAnswerTimeout,
              [](const TerminalState& t) { return !t.questions.start_queries_pending; });
  queries_answered(s);
}

}  // namespace terminal_detail

using namespace terminal_detail;

std::optional<Key> Terminal::take_key() {
  TerminalState& s = *state_;
  KeyboardInput& keyboard = s.keyboard;
  pump(s);
  if (s.devices.keyboard_is_tty) {
    // Not past a note: a key pressed after it waits until the note is seen.
    if (keyboard.keys.empty() && keyboard.notes.empty()) read_key(s);
    if (keyboard.keys.empty()) return std::nullopt;
    Key key = keyboard.keys.front();
    keyboard.keys.pop_front();
    // The key awaited has come: what is typed from now on may be a
    // command's.
    pop_kitty(s);
    return key;
  }
  // Redirected input is read a byte at a time as it is asked for, so that
  // what is left stays in the input for the commands.
  if (keyboard.input_ended) return std::nullopt;
  const ByteRead read = read_one_byte(STDIN_FILENO);
  if (read.outcome == ByteRead::Outcome::byte) return Key{read.byte, 0};
  if (read.outcome == ByteRead::Outcome::ended) keyboard.input_ended = true;
  return std::nullopt;
}

bool Terminal::input_ended() {
  const KeyboardInput& keyboard = state_->keyboard;
  return keyboard.input_ended && keyboard.keys.empty();
}

KeyboardNote Terminal::take_note() {
  TerminalState& s = *state_;
  // The Ctrl+Break test. A signal that came while the run was busy between
  // its waits (copying the settings, a close that waits for the disk) acts
  // here, before the next step: a break before a command is handed over,
  // which ignores SIGINT and would drop it, an end before a command starts.
  let_pending_signals_in();
  pump(s);
  if (s.keyboard.notes.empty()) return KeyboardNote::none;
  KeyboardNote note = s.keyboard.notes.front();
  s.keyboard.notes.pop_front();
  return note;
}

void Terminal::flush_keys() {
  TerminalState& s = *state_;
  pump(s);
  if (!s.opened) return;
  if (s.devices.keyboard_is_tty) {
    // The start's answers are read first: flushed, they would be waited
    // for at the end.
    settle_queries(s);
    ::tcflush(STDIN_FILENO, TCIFLUSH);
  }
  if (s.decoder->holding()) drain_decoder(s, true);
  s.keyboard.keys.clear();
}

bool Terminal::input_is_console() const { return state_->devices.keyboard_is_tty; }

bool Terminal::wait_input(std::optional<std::chrono::nanoseconds> timeout, Wake wake) {
  TerminalState& s = *state_;
  const KeyboardInput& keyboard = s.keyboard;
  std::optional<Clock::time_point> deadline;
  if (timeout) deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(*timeout);
  for (;;) {
    pump(s);
    // The keyboard is read for a key awaited, and during a pause for the
    // key that ends it; otherwise what is typed stays in the tty.
    const bool reading = s.devices.keyboard_is_tty && !keyboard.input_ended &&
                         s.share.mode == TerminalMode::owned &&
                         (wake == Wake::keys_and_notes || keyboard.pause.paused());
    if (reading && !is_met(keyboard, wake)) read_key(s);
    if (is_met(keyboard, wake)) return true;
    if (deadline && Clock::now() >= *deadline) return false;
    // The keyboard protocol is on exactly while keys are read: keys typed
    // for a command come in the legacy encodings.
    if (reading) {
      push_kitty(s);
    } else {
      pop_kitty(s);
    }
    flush();
    // Redirected input is not read ahead: that it can be read is what a
    // key waiting means there.
    bool redirected_key =
        !s.devices.keyboard_is_tty && !keyboard.input_ended && wake == Wake::keys_and_notes;
    // Looked at after the pump has drained the self-pipe and before the
    // poll, so that an interruption in between still wakes the poll.
    if (s.wake.wait_interrupted.exchange(false)) return false;
    poll_until(s, earlier(deadline, keyboard.esc_deadline), reading || redirected_key);
    if (redirected_key) {
      pollfd in{STDIN_FILENO, POLLIN, 0};
      if (::poll(&in, 1, 0) > 0) return true;
    }
  }
}

void Terminal::interrupt_wait() {
  WakePipe& wake = terminal().state_->wake;
  wake.wait_interrupted = true;
  if (wake.write_fd < 0) return;
  const char byte = 'c';
  [[maybe_unused]] ssize_t n = ::write(wake.write_fd, &byte, 1);
}

}  // namespace vballs::posix
