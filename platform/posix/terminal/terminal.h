#pragma once

// The player's terminal as the PC's screen and keyboard: the cells drawn
// with ANSI sequences in code page 437 glyphs, the keys decoded into PC key
// events, raw mode and every way of giving the terminal back.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace vballs::posix {

struct TerminalSignalShare;
namespace terminal_detail {
struct TerminalState;
}

// The terminal after a command.
struct TakenBack {
  bool raw_mode = true;  // false: the tty would not take raw mode again
  // Where the command left the cursor; none when the terminal does not
  // answer.
  std::optional<platform::CursorPos> cursor;
};

class Terminal {
 public:
  // `share`: what the terminal shares with the signal handlers, the one the
  // handlers read (terminal_signal_share()).
  explicit Terminal(TerminalSignalShare& share);
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Finds the screen (standard output when it is a terminal, else the
  // controlling terminal, else none) and the keyboard (standard input when
  // it is a terminal, else its bytes), takes raw mode and installs the
  // signal handlers that give the terminal back. The terminal's signals
  // are blocked in the calling thread first (see terminal_signals.h).
  // Returns why the terminal cannot be had (libtermkey cannot start, raw
  // mode does not take), with nothing of it changed; none when it is ours.
  // Only the first call opens: a later one returns what the first did.
  std::optional<std::string> open();
  // Gives the terminal back as it was found (idempotent; async-signal-safe
  // parts are used by the signal handlers).
  void restore();

  void put_cell(platform::CursorPos at, platform::Cell cell);
  void scroll_up(int top, int bottom, std::uint8_t attr);
  void clear_screen(std::uint8_t attr);
  void move_cursor(platform::CursorPos at);
  void set_cursor_shape(platform::CursorShape shape);
  // Writes out what is buffered; done before every wait.
  void flush();

  // Reads the tty only for the key it takes (see terminal_input.cpp): what
  // is typed ahead stays in the tty's input for whatever reads next.
  std::optional<platform::Key> take_key();
  bool input_ended();
  platform::KeyboardNote take_note();
  // Empties the buffer and the tty's input.
  void flush_keys();
  bool input_is_console() const;
  bool output_is_console() const;

  // Blocks until what `wake` names is met (true), or the timeout passes
  // (false; none: no timeout). Returns true at once when it is already met.
  bool wait_input(std::optional<std::chrono::nanoseconds> timeout, platform::Wake wake);
  // Ends the wait in progress, or the next one, as if its timeout had
  // passed: the clock that the timeout was reckoned from has moved on. From
  // any thread once the terminal is open; async-signal-safe.
  static void interrupt_wait();

  // Around a command: the terminal in the mode it was found, the cursor at
  // the print position, visible, in the style it was found in, full scroll
  // region, the keyboard protocol off; SIGINT belongs to the command. The
  // tty's input is neither read nor flushed: keys typed ahead are the
  // command's to read. hand_over is false when the tty would not take its
  // found mode back. take_back takes raw mode again and asks where the
  // command left the cursor; with keys waiting in the input it does not ask
  // (the answer would come behind them), and the cursor is taken to be
  // where it was handed over.
  bool hand_over(platform::CursorPos print_position);
  TakenBack take_back();

 private:
  // All that the terminal holds (terminal_state.h), but for the little it
  // shares with its signal handlers (terminal_signal_share.h).
  const std::unique_ptr<terminal_detail::TerminalState> state_;
};

Terminal& terminal();

}  // namespace vballs::posix
