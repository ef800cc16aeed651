#pragma once

// All that the terminal shares with its signal handlers (see
// terminal_signals.h), in one place; a handler reads and writes nothing else
// of the terminal's, and gives the terminal back from this alone.
//
// A handler may come at any instruction of the main thread: the crash
// signals are never blocked, and a sanitizer's end calls in at any point.
// So what a handler reads is never half written:
// - the plan (descriptors and tty modes) is fixed before the first handler
//   is installed, and never changed after;
// - the flags are lock-free atomics, whole whenever they are read;
// - the release sequence is held twice: the main thread writes the copy not
//   in use, then switches the index over, so that a handler reads one that
//   is whole.

#include <termios.h>

#include <atomic>
#include <cstddef>
#include <string_view>

namespace vballs::posix {

enum class TerminalMode : int {
  not_open,
  owned,        // raw mode, our screen
  handed_over,  // a command has the terminal; SIGINT and SIGQUIT are its own
  given_back,   // the run is ending
};

// A tty's mode as it was found, and the one it is in while the terminal is
// ours.
struct TtyModes {
  termios found{};
  termios raw{};
};

// How a handler gives the terminal back and takes it again.
struct TerminalRestorePlan {
  // The tty whose mode the terminal changes: the keyboard, in raw mode while
  // the terminal is ours; with a redirected keyboard the screen's tty, quiet
  // for a moment while its cursor is asked for (found and raw are then its
  // found mode). -1: none.
  int tty_fd = -1;
  TtyModes tty_modes;
  int screen_fd = -1;  // where the sequences go; -1 with no visible screen
  int wake_fd = -1;    // the write end of the self-pipe that ends a wait
};

// The bytes that give the screen back (scroll region, colours, cursor),
// without the keyboard protocol, which kitty_pushed tells.
class ReleaseSequence {
 public:
  // The main thread's alone; a longer sequence is cut.
  void set(std::string_view sequence);
  // The handlers'.
  std::string_view get() const;

 private:
  struct Copy {
    char bytes[64];
    std::size_t length;
  };
  Copy copies_[2]{};
  std::atomic<int> in_use_{0};
};

// How the handlers take SIGTERM, SIGHUP, SIGQUIT and SIGPIPE, the ends
// from outside (platform::OutsideEnd, set by the main thread).
enum class EndHold : int {
  at_once,    // the terminal given back and the process ended by the signal
  held,       // noted for the main thread
  passed_on,  // noted, and the main thread passes it on to the command
};

struct TerminalSignalShare {
  TerminalRestorePlan plan;  // set by install_terminal_signals
  ReleaseSequence release;   // set again once the terminal told its cursor style

  std::atomic<TerminalMode> mode{TerminalMode::not_open};
  // The kitty keyboard protocol's flag 1 is pushed on the terminal now: the
  // main thread pushes it while keys are awaited, a stop pops it and the
  // continue pushes it again, so that each push and its pop pair up,
  // whoever makes them.
  std::atomic<bool> kitty_pushed{false};
  // The handlers' own: a stop popped it, and the continue pushes it again.
  std::atomic<bool> kitty_popped_by_stop{false};

  // Raised by the handlers for the main thread, which clears each as it
  // takes it.
  std::atomic<bool> break_pending{false};     // SIGINT while the terminal was ours
  std::atomic<bool> resize_pending{false};    // SIGWINCH
  std::atomic<bool> continue_pending{false};  // the terminal was taken again after a stop

  std::atomic<EndHold> end_hold{EndHold::at_once};
  // The first end from outside noted while held; 0: none. Never cleared:
  // the run ends by it.
  std::atomic<int> end_signal{0};

  // The start's questions to the terminal are still to be answered: an
  // answer that came after the terminal was given back would reach the
  // shell as typed text. A stop or an end meanwhile is left to the main
  // thread (deferred_signals, a bit for each signal's number), which reads
  // the answers first.
  std::atomic<bool> answers_awaited{false};
  std::atomic<unsigned> deferred_signals{0};
};

static_assert(std::atomic<TerminalMode>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);
static_assert(std::atomic<EndHold>::is_always_lock_free);
static_assert(std::atomic<unsigned>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);

}  // namespace vballs::posix
