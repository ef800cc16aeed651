#pragma once

// What the terminal's two halves share, private to them: the screen side
// (terminal.cpp: finding the terminal, drawing, handing it over) and the
// keyboard side (terminal_input.cpp: reading, decoding, waiting).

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
#include "platform/posix/key_decoder.h"
#include "platform/posix/screen_writer.h"

namespace vballs::posix::terminal_detail {

using Clock = std::chrono::steady_clock;

// Asked at the start: the kitty keyboard protocol's flags, the cursor style
// (DECRQSS for DECSCUSR), then DA1, which every terminal answers, as the
// fence after which no answer to the others will come.
inline constexpr char kKittyQuery[] = "\x1b[?u";
inline constexpr char kCursorStyleQuery[] = "\x1bP$q q\x1b\\";
inline constexpr char kDeviceAttributesQuery[] = "\x1b[c";
inline constexpr char kKittyPush[] = "\x1b[>1u";
inline constexpr char kKittyPop[] = "\x1b[<u";
inline constexpr char kCursorQuery[] = "\x1b[6n";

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
  std::atomic<bool> wait_interrupted{false};  // set from other threads

  // Keys read from the tty and not yet taken. Only what is taken is read:
  // the rest stays in the tty's own input, for whoever reads next.
  std::deque<platform::Key> keys;
  std::deque<platform::KeyboardNote> notes;
  std::uint64_t keys_and_notes_read = 0;  // counts every one decoded
  platform::KeyboardPause pause;
  bool input_ended = false;
  int poll_failures = 0;  // in a row
  std::optional<Clock::time_point> esc_deadline;

  bool queries_pending = false;  // until the answer to DA1
  bool awaiting_report = false;
  std::optional<platform::CursorPos> report;
};

State& state();

// The screen side.
void write_screen(std::string_view bytes);
// The writer's bytes, then `extra`, appended to what goes out next.
void emit(std::string_view extra = {});
// Writes out what is pending, the cursor first brought to the model's.
void write_out(bool sync_cursor);
void update_size();
// The keyboard protocol's flag 1, pushed or popped with the signals held
// off, so that a stop or an end in between pairs them up all the same.
void push_kitty();
void pop_kitty();

// The keyboard side.
// What arrived since the last look, without reading the keyboard: the
// signals, a lone Esc whose time is up.
void pump();
void drain_decoder(bool force);
// Waits for input or a signal until `deadline` (none: without end). False
// when the wait itself failed; it has napped then instead.
bool poll_until(std::optional<Clock::time_point> deadline, bool with_keyboard);
// Reads the terminal's answers until `done` or the timeout, and nothing
// after: keys and notes that come before the answer are kept.
void await_reply(std::chrono::milliseconds timeout, bool (*done)());
// A reply to the start's queries that came after the terminal was given
// away would reach the command or the shell as typed text.
void settle_queries();

}  // namespace vballs::posix::terminal_detail
