#pragma once

// The signals that concern the terminal, and what their handlers do with
// async-signal-safe calls only: SIGINT is the player's Ctrl+Break; SIGWINCH
// asks for a repaint; SIGTSTP and SIGCONT give the terminal back for a stop
// and take it again; SIGTERM, SIGHUP, SIGQUIT and SIGPIPE give it back and
// end the process by the same signal; the crash signals give it back and
// let the crash go on as it would have.
//
// The handlers know the terminal only through what it shares with them
// (terminal_signal_share.h). They run in the main thread only, and only
// where it waits: the terminal's signals are blocked from the start, before
// any other thread exists (every thread inherits the mask), and let in by
// the waits alone, so that no handler ever sees the main thread halfway
// through a change. While a command runs, SIGINT and SIGQUIT are ignored
// (they are the command's); the others are let in around the wait for it.
//
// Two things a handler leaves to the main thread, which acts on them where
// it wakes: an end from outside while it is held (EndHold in
// terminal_signal_share.h), and a stop or an end while the start's
// questions to the terminal are unanswered, whose answers the main thread
// reads first.

#include <signal.h>

#include "platform/posix/terminal/terminal_signal_share.h"

namespace vballs::posix {

// What the terminal shares with the handlers: the one share they read, for
// the terminal to hold by reference.
TerminalSignalShare& terminal_signal_share();

// How the handlers take an end from outside from now on: the main thread
// sets it around the stretches of a run.
void hold_outside_ends(EndHold hold);
// The first end from outside noted while held; 0: none.
int noted_outside_end();
// An end noted is for the main thread to pass on to the command it waits
// for.
bool outside_end_passed_on();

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

// Fixes the plan the handlers give the terminal back by, then installs
// every handler. Called once, from the terminal's open. SIGHUP, SIGINT and
// SIGQUIT, where whoever started us ignores them, stay ignored.
void install_terminal_signals(const TerminalRestorePlan& plan);

// Those of SIGHUP, SIGINT and SIGQUIT that were ignored when
// block_terminal_signals first ran: the program keeps them ignored, and so
// do the commands it starts.
const sigset_t& signals_found_ignored();

// What the handlers do with a stop and an end, for the main thread where a
// handler left them to it: the terminal given back and the stop made, then
// the terminal taken again; or the terminal given back and the process
// ended by the signal.
void stop_by_signal(int sig);
[[noreturn]] void end_by_signal(int sig);

}  // namespace vballs::posix
