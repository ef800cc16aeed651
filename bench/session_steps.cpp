/*
 * Drives and watches a program in a pseudo-terminal session through small helpers that keep no
 * state of their own. The screen tests are predicates over a screen, the key helpers type into the
 * session and wait for its end, and the usage readings go by process id, so they need the process
 * still to be there.
 */
#include "bench/session_steps.h"

#include <time.h>

#include <fstream>
#include <string>

namespace vballs::bench {

using Clock = std::chrono::steady_clock;

bool title_and_prompt_drawn(const e2e::VtermScreen& s) {
  // The cursor must match as well, so the two glyphs alone do not pass while it is still
  // elsewhere.
  return s.cell(7, 50).glyph == U'\u00A5' && s.cell(12, 37).glyph == U'?' &&
         s.cursor() == e2e::ScreenPos{12, 39};
}

bool key_gate_shown(const e2e::VtermScreen& s) { return s.find_row("Press any key") != 0; }

bool break_shown(const e2e::VtermScreen& s) { return s.find_row("*Break*") != 0; }

void keep_reading(e2e::PtySession& session, std::chrono::milliseconds duration) {
  // The predicate never holds, so nothing drawn on the screen ends the wait early.
  session.wait_until([](const e2e::VtermScreen&) { return false; }, duration);
}

bool press_keys_until_exit(e2e::PtySession& session) {
  const Clock::time_point deadline = Clock::now() + e2e::patience();
  while (session.running() && Clock::now() < deadline) {
    session.type("x");
    session.wait_exit(std::chrono::milliseconds(100));
  }
  return !session.running();
}

bool end_with_break(e2e::PtySession& session) {
  session.type(e2e::kCtrlC);
  if (!session.wait_for_text("Hit any key")) return false;
  return press_keys_until_exit(session);
}

std::optional<double> cpu_ns(pid_t pid) {
  clockid_t clock{};
  timespec used{};
  // clock_getcpuclockid returns an error number, not -1, hence the test against 0.
  if (::clock_getcpuclockid(pid, &clock) != 0 || ::clock_gettime(clock, &used) != 0) {
    return std::nullopt;
  }
  return static_cast<double>(used.tv_sec) * 1e9 + static_cast<double>(used.tv_nsec);
}

std::optional<double> cpu_percent_over(e2e::PtySession& session,
                                       std::chrono::milliseconds duration) {
  const std::optional<double> before = cpu_ns(session.pid());
  const Clock::time_point from = Clock::now();
  keep_reading(session, duration);
  const std::optional<double> after = cpu_ns(session.pid());
  const double wall_ns = std::chrono::duration<double, std::nano>(Clock::now() - from).count();
  if (!before || !after || !session.running()) return std::nullopt;
  // 20 ms of processor time in 2 s gives 1; several busy threads together can pass 100.
  return 100.0 * (*after - *before) / wall_ns;
}

std::optional<double> peak_resident_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // stod skips the blanks after the six-character label and stops before the unit.
    if (line.starts_with("VmHWM:")) return std::stod(line.substr(6));
  }
  return std::nullopt;
}

}  // namespace vballs::bench
