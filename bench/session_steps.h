#pragma once

// Steps of a real run of vballs in the end-to-end harness's pseudo-terminal,
// as the benchmarks drive it from outside: what the screen shows at each
// stage, how a run is ended, and what the process uses meanwhile.

#include <sys/types.h>

#include <chrono>
#include <optional>

#include "tests/e2e/pty_session.h"

namespace vballs::bench {

// The title screen is drawn and the ball-count prompt waits for a key.
bool title_and_prompt_drawn(const e2e::VtermScreen& screen);
// The key gate's line is on the screen.
bool key_gate_shown(const e2e::VtermScreen& screen);
// "*Break*" is on the screen.
bool break_shown(const e2e::VtermScreen& screen);

// Reads the program's output for `duration`, whatever it shows.
void keep_reading(e2e::PtySession& session, std::chrono::milliseconds duration);

// Presses a key until the program ends (the end of the run's key wait
// empties the keyboard buffer after a pause, so a key typed at once may be
// lost). False when it did not end.
bool press_keys_until_exit(e2e::PtySession& session);
// At a prompt: Ctrl+C, then a key at "Hit any key to return to system".
bool end_with_break(e2e::PtySession& session);

// The processor time the process has used so far, every thread, in ns.
std::optional<double> cpu_ns(pid_t pid);
// The share of one core, in %, the process uses while the session reads its
// output for `duration`.
std::optional<double> cpu_percent_over(e2e::PtySession& session,
                                       std::chrono::milliseconds duration);
// The process's peak resident memory so far (VmHWM), in KiB.
std::optional<double> peak_resident_kib(pid_t pid);

}  // namespace vballs::bench
