// VBALLS.COM's screens on FreeDOS against the POSIX build's screen model,
// given the same keys: typed at the PC's keyboard through QEMU's keyboard
// controller and read from B800, and typed at the POSIX program's terminal
// and read through libvterm, each once the same point of the run is
// reached. Cell for cell and attribute for attribute, and the cursor's place.
//
// The key gate is not among them: FreeCom writes an empty line for each of
// the three renames before it (the DOSBox tests compare that screen). Nor is
// the blink bit of 0040:0065: QEMU's VGA BIOS does not keep that byte.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/dos/screen_compare.h"
#include "tests/e2e/screen_session.h"
#include "tests/freedos/freedos_fixture.h"
#include "tests/freedos/lane_screens.h"

namespace vballs::freedos_test {
namespace {

// Where the run is: a row's text (trailing blanks left out) and the cursor's
// row, given either screen's.
using RowText = std::function<std::string(int row)>;
using Reached = std::function<bool(const RowText& row, int cursor_row)>;

// A row of `text`, the cursor `below` rows under it.
Reached row_with_cursor(std::string text, int below = 0) {
  return [text, below](const RowText& row, int cursor_row) {
    return cursor_row - below >= 1 && row(cursor_row - below) == text;
  };
}

struct ScreenCase {
  const char* name;
  std::vector<std::string> dos_keys;  // QEMU's key names
  std::string posix_keys;             // what a terminal sends
  Reached reached;
};

void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.name; }

const std::string kPromptRow = std::string(36, ' ') + "?";

const ScreenCase kScreens[] = {
    {"TitleAndPrompt", {}, "", row_with_cursor(kPromptRow)},
    {"RefusalScreen",
     {"3", "0", "0", "ret"},
     "300\r",
     row_with_cursor(std::string(26, ' ') + std::string(kRefusalText))},
    // Ctrl+T: the function-key line on row 25.
    {"FunctionKeyLine",
     {"ctrl-t"},
     "\x14",
     [](const RowText& row, int cursor_row) {
       // The line is drawn a cell at a time: wait for its last key, 10.
       return row(25).ends_with("10") && row(cursor_row) == kPromptRow;
     }},
    // The editor's keys with their extended codes: Left, Del, Home, End.
    {"EditorKeys",
     {"1", "2", "3", "4", "left", "left", "delete", "home", "9", "end", "5"},
     "1234\x1b[D\x1b[D\x1b[3~\x1b[H9\x1b[F5",
     row_with_cursor(kPromptRow + " 9245")},
};

class FreedosScreen : public FreedosTest, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(FreedosScreen, EqualsThePosixBuildsCellForCell) {
  const ScreenCase& c = GetParam();
  boot_floppy().put_game(kGameDir, false);
  ASSERT_TRUE(boot({"cd \\GAME", "DUMP.COM A:\\SCREEN.DAT"}));
  QemuMachine& pc = machine();
  ASSERT_TRUE(pc.wait_for_screen([](const auto& s) { return prompt_holds(s, ""); }))
      << pc.describe();
  for (const std::string& key : c.dos_keys) pc.press(key);
  ASSERT_TRUE(pc.wait_for_screen([&](const dos_test::DumpedScreen& s) {
    return c.reached([&](int row) { return s.row_text(row); }, s.cursor_row());
  })) << pc.describe();
  const dos_test::DumpedScreen dos = pc.screen();

  e2e::ScreenSession posix_screen(e2e::InputKind::terminal);
  e2e::PtySession& posix = posix_screen.session();
  ASSERT_TRUE(posix.start()) << posix.describe();
  ASSERT_TRUE(posix.wait_until([](const e2e::VtermScreen& s) {
    return s.cursor().row >= 1 && s.trimmed_row(s.cursor().row) == kPromptRow;
  })) << posix.describe();
  posix.type(c.posix_keys);
  ASSERT_TRUE(posix.wait_until([&](const e2e::VtermScreen& s) {
    return c.reached([&](int row) { return s.trimmed_row(row); }, s.cursor().row);
  })) << posix.describe();
  const e2e::VtermScreen& screen = posix.screen();

  EXPECT_EQ(dos_test::differences(dos, screen), "") << dos.describe() << screen.dump();
  EXPECT_EQ(dos.cursor_row(), screen.cursor().row) << dos.describe();
  EXPECT_EQ(dos.cursor_column(), screen.cursor().column) << dos.describe();
  EXPECT_EQ(dos.bios(dos_test::kMode), 3);
  EXPECT_EQ(dos.bios(dos_test::kColumns), 80);
}

INSTANTIATE_TEST_SUITE_P(Replies, FreedosScreen, ::testing::ValuesIn(kScreens),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vballs::freedos_test
