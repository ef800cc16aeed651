#pragma once

// What the terminal holds, private to its parts: its start and end
// (terminal_open.cpp), the screen side (terminal.cpp: drawing, handing the
// terminal over) and the keyboard side (terminal_input.cpp: reading,
// decoding, waiting). The little it shares with its signal handlers is in
// terminal_signal_share.h.

#include <termios.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/keyboard_pause.h"
#include "platform/platform.h"
#include "platform/posix/terminal/key_decoder.h"
#include "platform/posix/terminal/screen_writer.h"
#include "platform/posix/terminal/terminal_signal_share.h"

namespace vballs::posix::terminal_detail {

using Clock = std::chrono::steady_clock;

// How long the terminal has to answer: a terminal that answers at all does
// so within milliseconds; one that does not must not hold the run up.
inline constexpr std::chrono::milliseconds kCursorReportTimeout{200};
inline constexpr std::chrono::milliseconds kQueriesAnswerTimeout{100};

// Far more than a PC's 15 keys, so that a paste is not cut; bounded so that
// a flood of input cannot grow without end.
inline constexpr std::size_t kKeyBufferLimit = 4096;
// A poll that fails (not for a signal) is not retried at once: the wait
// naps this long instead, and after this many failures in a row the
// keyboard counts as ended, since no key could be waited for any more.
inline constexpr std::chrono::nanoseconds kPollFailureNap = std::chrono::milliseconds(10);
inline constexpr int kPollFailuresBeforeGivingUp = 100;
// Output is written out before every wait; past this much it goes out
// sooner.
inline constexpr std::size_t kOutputFlushBytes = 1 << 16;

// Where the screen and the keyboard are, as found at the start.
struct TerminalDevices {
  std::string term;                // $TERM
  bool output_is_console = false;  // standard output is a terminal
  bool keyboard_is_tty = false;    // standard input is a terminal
  // Standard output when it is a terminal, else the controlling terminal;
  // -1: none.
  int screen_fd = -1;
  // Where the terminal's answers arrive: the keyboard tty; with a redirected
  // keyboard a descriptor of the screen's own tty.
  int reply_fd = -1;
};

// The self-pipe that ends a wait: written by the signal handlers and by
// other threads (interrupt_wait).
struct WakePipe {
  int read_fd = -1;
  int write_fd = -1;
  std::atomic<bool> wait_interrupted{false};  // set from other threads
};

// Keys read from the tty and not yet taken, and how the reading goes. Only
// what is taken is read: the rest stays in the tty's own input, for whoever
// reads next.
struct KeyboardInput {
  std::deque<platform::Key> keys;
  std::deque<platform::KeyboardNote> notes;
  std::uint64_t keys_and_notes_read = 0;  // counts every one decoded
  platform::KeyboardPause pause;
  bool input_ended = false;
  int poll_failures = 0;  // in a row
  // When a lone Esc held by the decoder counts as the Esc key.
  std::optional<Clock::time_point> esc_deadline;
};

// What is asked of the terminal and not yet answered.
struct TerminalQuestions {
  // Until the answer to DA1; share.answers_awaited follows it
  // (queries_asked, queries_answered).
  bool start_queries_pending = false;
  bool settling_for_a_signal = false;  // a stop or an end waits for the answers
  bool awaiting_cursor_report = false;
  std::optional<platform::CursorPos> cursor_report;
};

struct TerminalState {
  explicit TerminalState(TerminalSignalShare& share_with_handlers) : share(share_with_handlers) {}

  // What the terminal shares with its signal handlers.
  TerminalSignalShare& share;
  bool opened = false;                      // open has been called, whether or not it failed
  std::optional<std::string> open_failure;  // why the first open failed
  TerminalDevices devices;
  // The keyboard tty's modes; none when the keyboard is no tty, or its mode
  // cannot be read. Raw mode is in force while the terminal is ours
  // (share.mode).
  std::optional<TtyModes> keyboard_modes;
  // With a redirected keyboard, the screen tty's mode as found; none when
  // it cannot be read.
  std::optional<termios> screen_tty_found;
  // The terminal answered the kitty keyboard protocol's query: its flag 1
  // is pushed while keys are awaited (whether it is pushed now is
  // share.kitty_pushed).
  bool kitty_supported = false;

  ScreenWriter writer{TerminalTraits{}};
  std::string out;  // bytes for the screen: the writer's, then our own
  std::unique_ptr<KeyDecoder> decoder;
  WakePipe wake;
  KeyboardInput keyboard;
  TerminalQuestions questions;
};

// The screen side.
void write_screen(const TerminalState& s, std::string_view bytes);
// The writer's bytes, then `extra`, appended to what goes out next.
void emit(TerminalState& s, std::string_view extra = {});
// Writes out what is pending, the cursor first brought to the model's.
void write_out(TerminalState& s, bool sync_cursor);
void update_size(TerminalState& s);
// The keyboard protocol's flag 1, pushed or popped with the signals held
// off, so that a stop or an end in between pairs them up all the same.
void push_kitty(TerminalState& s);
void pop_kitty(TerminalState& s);

// The keyboard side.
// One byte from `fd`: one there now, or, with a `deadline`, one that comes
// by then; a signal meanwhile does not end the wait. `none`: no byte came,
// or `fd` cannot be waited for; `ended`: the input ended, or can no longer
// be read.
struct ByteRead {
  enum class Outcome { byte, none, ended } outcome = Outcome::none;
  std::uint8_t byte = 0;
};
ByteRead read_one_byte(int fd, std::optional<Clock::time_point> deadline = std::nullopt);
// What arrived since the last look, without reading the keyboard: the
// signals, a lone Esc whose time is up.
void pump(TerminalState& s);
void drain_decoder(TerminalState& s, bool force);
// Waits for input or a signal until `deadline` (none: without end). False
// when the wait itself failed; it has napped then instead.
bool poll_until(TerminalState& s, std::optional<Clock::time_point> deadline, bool with_keyboard);
// Reads the terminal's answers until `done` or the timeout, and nothing
// after: keys and notes that come before the answer are kept.
void await_reply(TerminalState& s, std::chrono::milliseconds timeout,
                 bool (*done)(const TerminalState&));
// A reply to the start's queries that came after the terminal was given
// away would reach the command or the shell as typed text.
void settle_queries(TerminalState& s);
void queries_asked(TerminalState& s);
void queries_answered(TerminalState& s);

}  // namespace vballs::posix::terminal_detail
