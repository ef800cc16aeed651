#pragma once

// The signals that concern the terminal, and what their handlers do with
// async-signal-safe calls only: SIGINT is the player's Ctrl+Break; SIGWINCH
// asks for a repaint; SIGTSTP and SIGCONT give the terminal back for a stop
// and take it again; SIGTERM, SIGHUP, SIGQUIT and SIGPIPE give it back and
// end the process by the same signal; the crash signals give it back and
// let the crash go on as it would have.
//
// The handlers know the terminal only through what is registered here: its
// file descriptors, the termios states, and byte strings prepared in
// advance. Every handler stays installed while a command runs (a handler,
// unlike SIG_IGN, is reset to the default in the command's process), and
// each looks at the mode to know whose terminal it is.

#include <signal.h>
#include <termios.h>

#include <string_view>

namespace vballs::posix {

enum class TerminalMode : int {
  not_open,
  owned,        // raw mode, our screen
  handed_over,  // a command has the terminal; SIGINT and SIGQUIT are its own
  given_back,   // the run is ending
};

struct TerminalSignalSetup {
  // The tty whose termios the terminal changes: the keyboard, in raw mode
  // while the terminal is ours; with a redirected keyboard the screen's
  // tty, quiet for a moment while its cursor is asked for. -1: none.
  int tty_fd = -1;
  int screen_fd = -1;  // where the sequences go; -1 with no visible screen
  int wake_fd = -1;    // the write end of the self-pipe that ends a wait
  termios found{};     // that tty's state at start
  termios raw{};       // its state while the terminal is ours
  // Gives the screen back (scroll region, colours, cursor), without the
  // keyboard protocol, which kitty_active says.
  std::string_view release_sequence;
};

// Installs every handler. Called once, from the terminal's open.
void install_terminal_signals(const TerminalSignalSetup& setup);

// Changes made by the main thread with the terminal's signals blocked, so
// that no handler sees half of one.
class TerminalSignalsBlocked {
 public:
  TerminalSignalsBlocked();
  ~TerminalSignalsBlocked();
  TerminalSignalsBlocked(const TerminalSignalsBlocked&) = delete;
  TerminalSignalsBlocked& operator=(const TerminalSignalsBlocked&) = delete;

 private:
  sigset_t previous_;
};

void set_terminal_mode(TerminalMode mode);
TerminalMode terminal_mode();
// The terminal answered the kitty keyboard protocol's query: its flag 1 is
// pushed whenever the terminal is taken.
void set_kitty_supported(bool supported);
bool kitty_supported();
// Whether flag 1 is pushed on the terminal now (so that a push and its pop
// pair up, whoever makes them).
void set_kitty_active(bool active);
bool kitty_active();

// Flags the handlers raise for the main thread, each cleared when taken.
bool take_break_signal();     // SIGINT while the terminal was ours
bool take_resize_signal();    // SIGWINCH
bool take_continue_signal();  // the terminal was taken again after a stop

}  // namespace vballs::posix
