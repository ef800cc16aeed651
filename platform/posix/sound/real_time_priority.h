#pragma once

// The lowest real-time priority (SCHED_FIFO) for the one thread that keeps
// the tone timeline, and only while tones are queued: the tone player's
// waits must end inside their timer period (1.7 ms) even on a busy machine,
// or the sound show falls apart; at any other time the thread runs with
// normal scheduling.
//
// A thread spinning at real-time priority can freeze a machine with one
// core, so while the priority is held the process's RLIMIT_RTTIME soft
// limit is lowered as a backstop: after that much processor time without
// blocking, the kernel sends SIGXCPU, whose handler here drops the thread
// back to normal scheduling (the run goes on, its timing no longer
// guaranteed). Giving the priority back puts the limit back as found, so
// that commands and the game start with the limit the run was given.
// Processes started meanwhile begin with normal scheduling
// (SCHED_RESET_ON_FORK).
//
// Where the system refuses real-time priority, or the thread already has a
// policy of its own (chrt), nothing changes. One per process.

namespace vballs::posix {

// For the calling thread, where allowed. Does nothing while held.
void take_real_time_priority();
// Back to normal scheduling for the thread that took it; from any thread.
void give_back_real_time_priority();
bool holds_real_time_priority();

}  // namespace vballs::posix
