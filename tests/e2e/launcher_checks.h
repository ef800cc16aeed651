#pragma once

// Checks that many end-to-end tests share: the moment the prompt is ready,
// the terminal as the program leaves it, the end of a run after a report.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>

#include "tests/e2e/pty_session.h"
#include "tests/support/run_report.h"
#include "tests/support/vterm_screen.h"

namespace vballs::e2e {

// The last row of the title screen is drawn and the ball-count prompt waits
// with the cursor after its "? ".
bool shows_title_and_prompt(const VtermScreen& screen);

// The key wait after a break or an error report: the program shows "Hit any
// key to return to system" at the start of a row and keeps waiting; a key
// then ends it with exit code 0.
::testing::AssertionResult waits_for_a_key_then_exits(PtySession& session);

// Types `count` and Enter at the prompt and waits for the report of
// `message`: true when it stands at the start of a row, at `label`, and the
// run then waits for a key and ends with exit code 0.
::testing::AssertionResult ends_with_report(PtySession& session, std::string_view count,
                                            std::string_view message, int label);

// Whether a process of the tests may run as the user nobody (a sandbox may
// refuse root the change of user).
bool can_run_as_nobody();

// The terminal as the player's shell needs it after the run: the modes found
// at the start, the cursor visible and no scroll region.
::testing::AssertionResult terminal_given_back(PtySession& session);

// Whether `line` is exactly an error report's line, its address and all.
using test_support::is_report_line;

// The terminal modes as a readable difference, or empty when equal.
std::string mode_differences(const termios& want, const termios& got);

// How long to watch that a program which must wait does not end by itself.
inline constexpr std::chrono::milliseconds kStillWaiting{400};

}  // namespace vballs::e2e
