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
// advance. They run in the main thread only, and only where it waits: the
// terminal's signals are blocked from the start, before any other thread
// exists (every thread inherits the mask), and let in by the waits alone,
// so that no handler ever sees the main thread halfway through a change.
// While a command runs, SIGINT and SIGQUIT are ignored (they are the
// command's); the others are let in around the wait for it.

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
};

// Blocks the terminal's signals in the calling thread, the main one, and
// keeps the mask it had with them let in, for the waits. Called first thing
// when the machine is opened, before any thread is started; later calls
// change nothing.
void block_terminal_signals();

// The mask to wait under (for ppoll), with the terminal's signals let in;
// null before block_terminal_signals, when nothing is blocked.
const sigset_t* waiting_signal_mask();

// Lets the terminal's signals in for a wait that takes no mask of its own
// (waitpid where a child's pidfd cannot be polled, a nap).
class TerminalSignalsLetIn {
 public:
  TerminalSignalsLetIn();
  ~TerminalSignalsLetIn();
  TerminalSignalsLetIn(const TerminalSignalsLetIn&) = delete;
  TerminalSignalsLetIn& operator=(const TerminalSignalsLetIn&) = delete;

 private:
  bool changed_ = false;
  sigset_t previous_;
};

// Drops a SIGINT or SIGQUIT still pending from the time a command had the
// terminal: it was the command's. Called before the terminal is taken back.
void drop_command_keyboard_signals();

// Lets in, for a moment, the terminal's signals that came while the main
// thread was busy outside its waits, so that their handlers run now, at a
// point between two steps of the run. Does nothing (one look at what is
// pending) when none came.
void let_pending_signals_in();

// Installs every handler. Called once, from the terminal's open.
void install_terminal_signals(const TerminalSignalSetup& setup);
// What gives the screen back (scroll region, colours, cursor), without the
// keyboard protocol, which kitty_active says. Set again once the terminal
// has told its cursor style.
void set_release_sequence(std::string_view sequence);

void set_terminal_mode(TerminalMode mode);
TerminalMode terminal_mode();
// The terminal answered the kitty keyboard protocol's query: its flag 1 is
// pushed while keys are awaited.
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
