#include "tests/e2e/launcher_checks.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "tests/e2e/title_picture.h"

namespace vballs::e2e {

bool shows_title_and_prompt(const VtermScreen& screen) {
  return screen.cell(7, 50).glyph == U'\u00A5' && screen.cell(12, 37).glyph == U'?' &&
         screen.cursor() == kReplyStart;
}

::testing::AssertionResult waits_for_a_key_then_exits(PtySession& session) {
  const std::string kHitAnyKey = "Hit any key to return to system";
  if (!session.wait_for_text(kHitAnyKey)) {
    return ::testing::AssertionFailure() << "no key wait:\n" << session.describe();
  }
  int row = session.screen().find_row(kHitAnyKey);
  if (session.screen().text(row, 1, static_cast<int>(kHitAnyKey.size())) != kHitAnyKey) {
    return ::testing::AssertionFailure()
           << "\"" << kHitAnyKey << "\" not at the start of row " << row << ":\n"
           << session.describe();
  }
  if (std::optional<int> early = session.wait_exit(kStillWaiting)) {
    return ::testing::AssertionFailure()
           << "ended with " << *early << " before a key was pressed:\n"
           << session.describe();
  }
  session.type("x");
  std::optional<int> code = session.wait_exit();
  if (!code || *code != 0) {
    return ::testing::AssertionFailure()
           << "after the key: exit " << (code ? std::to_string(*code) : "none") << "\n"
           << session.describe();
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult ends_with_report(PtySession& session, std::string_view count,
                                            std::string_view message, int label) {
  if (!session.wait_until(shows_title_and_prompt)) {
    return ::testing::AssertionFailure() << "no prompt:\n" << session.describe();
  }
  session.type(std::string(count) + std::string(kEnter));
  const std::string start = std::string(message) + " in line ";
  if (!session.wait_for_text(start)) {
    return ::testing::AssertionFailure() << "no report:\n" << session.describe();
  }
  const int row = session.screen().find_row(start);
  if (!is_report_line(session.screen().trimmed_row(row), message, label)) {
    return ::testing::AssertionFailure() << "not the report at line label " << label << ":\n"
                                         << session.describe();
  }
  return waits_for_a_key_then_exits(session);
}

bool can_run_as_nobody() {
  if (::geteuid() != 0) return true;
  pid_t child = ::fork();
  if (child == 0) ::_exit(::setgid(65534) == 0 && ::setuid(65534) == 0 ? 0 : 1);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string mode_differences(const termios& want, const termios& got) {
  std::string out;
  char line[120];
  auto flags = [&](const char* name, tcflag_t a, tcflag_t b) {
    if (a == b) return;
    std::snprintf(line, sizeof line, "%s: want %#o, got %#o\n", name, a, b);
    out += line;
  };
  flags("c_iflag", want.c_iflag, got.c_iflag);
  flags("c_oflag", want.c_oflag, got.c_oflag);
  flags("c_cflag", want.c_cflag, got.c_cflag);
  flags("c_lflag", want.c_lflag, got.c_lflag);
  for (int i = 0; i < NCCS; ++i) {
    if (want.c_cc[i] == got.c_cc[i]) continue;
    std::snprintf(line, sizeof line, "c_cc[%d]: want %d, got %d\n", i, want.c_cc[i], got.c_cc[i]);
    out += line;
  }
  if (cfgetispeed(&want) != cfgetispeed(&got) || cfgetospeed(&want) != cfgetospeed(&got)) {
    out += "speed differs\n";
  }
  return out;
}

::testing::AssertionResult terminal_given_back(PtySession& session) {
  std::string modes = mode_differences(session.initial_terminal_modes(), session.terminal_modes());
  if (!modes.empty()) {
    return ::testing::AssertionFailure() << "terminal modes not restored:\n" << modes;
  }
  if (!session.screen().cursor_visible()) {
    return ::testing::AssertionFailure() << "cursor left hidden:\n" << session.describe();
  }
  if (!session.scroll_region_is_full()) {
    return ::testing::AssertionFailure() << "a scroll region is left set";
  }
  return ::testing::AssertionSuccess();
}

}  // namespace vballs::e2e
