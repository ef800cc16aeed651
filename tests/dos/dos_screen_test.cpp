// VBALLS.COM's screens against the POSIX build's, given the same replies:
// the 4000 bytes of the text page that DUMP.COM saved in DOSBox, and the
// cells that libvterm read from the POSIX program's terminal, both after the
// run ended because its redirected input ran out. Every glyph (code page 437)
// and every attribute byte must be equal, blinking included, and so must the
// cursor's place; of a space, which shows only its background, the terminal
// is sent only that (the centring spaces of the texts fall on the clear's
// blanks), so there the foreground is not compared. The BIOS data must show
// the 80x25 text mode (the colour one, or on DOSBox's Hercules machine the
// monochrome one at B000h) with blinking on and the cursor in the shape the
// system had.

#include <gtest/gtest.h>

#include <string>

#include "tests/dos/dosbox_fixture.h"
#include "tests/dos/screen_compare.h"
#include "tests/e2e/screen_session.h"

namespace vballs::dos_test {
namespace {

struct ScreenCase {
  const char* name;
  std::string keys;  // the whole redirected input
  // DUMP.COM's switch: "50" starts VBALLS.COM on a screen of 50 rows.
  std::string dump_switch = "";
  // DOSBox's settings, and the text mode VBALLS.COM must have drawn in.
  std::vector<std::string> settings = {};
  int mode = 3;
};

void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.name; }

const ScreenCase kScreens[] = {
    // The title screen and the prompt, waiting after its "? ".
    {"TitleAndPrompt", ""},
    // A count above 255: the refusal screen under the reply, at its prompt.
    {"RefusalScreen", "300\r"},
    // An accepted count: the files swapped, the sound show played, the
    // blinking key gate, where a poll finds the input at its end.
    {"KeyGate", "42\r"},
    // Ctrl+T (byte 20) at the prompt: the function-key line on row 25.
    {"FunctionKeyLine", "\x14"},
    // A screen of 50 rows is switched to 80x25 before the title is drawn.
    {"FromFiftyRows", "", "50"},
    // A monochrome adapter answers the request for mode 3 with mode 7,
    // whose text buffer is at B000h.
    {"Monochrome", "", "", {"[dosbox]", "machine=hercules"}, 7},
    {"MonochromeKeyGate", "42\r", "", {"[dosbox]", "machine=hercules"}, 7},
};

// What the POSIX build shows for the same input, typed ahead as KEYS.TXT is
// for VBALLS.COM.
::testing::AssertionResult run_posix(e2e::ScreenSession& posix, const std::string& keys) {
  e2e::PtySession& session = posix.session();
  if (!session.start()) return ::testing::AssertionFailure() << session.describe();
  session.type(keys);
  session.close_input();
  std::optional<int> code = session.wait_exit();
  if (!code) return ::testing::AssertionFailure() << "still running\n" << session.describe();
  return ::testing::AssertionSuccess();
}

class DosScreen : public DosboxTest, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(DosScreen, EqualsThePosixBuildsCellForCell) {
  const ScreenCase& c = GetParam();
  make_dos_game_dir(game(), false);
  test_support::write_file((game() / "KEYS.TXT").string(), c.keys);
  std::string dump = "DUMP.COM " + c.dump_switch;
  DosboxOptions o = options({dump + " < KEYS.TXT > OUT.TXT"});
  o.settings = c.settings;
  ASSERT_TRUE(run_dosbox(o));
  std::optional<DumpedScreen> dos = DumpedScreen::read(game() / "SCREEN.DAT");
  ASSERT_TRUE(dos) << "DUMP.COM left no SCREEN.DAT";

  e2e::ScreenSession posix(e2e::InputKind::pipe);
  ASSERT_TRUE(run_posix(posix, c.keys));
  const e2e::VtermScreen& screen = posix.session().screen();

  EXPECT_EQ(differences(*dos, screen), "") << dos->describe() << screen.dump();
  EXPECT_EQ(dos->cursor_row(), screen.cursor().row) << dos->describe();
  EXPECT_EQ(dos->cursor_column(), screen.cursor().column) << dos->describe();

  EXPECT_EQ(dos->bios(kMode), c.mode);
  EXPECT_EQ(dos->bios(kColumns), 80);
  EXPECT_EQ(dos->bios(kRowsLessOne), 24);
  EXPECT_TRUE(dos->blinking_enabled());
  EXPECT_TRUE(dos->machine_given_back()) << dos->describe();
  // The shape DOSBox's BIOS had, given back at the end.
  EXPECT_EQ(dos->cursor_shape(), 0x0607);
}

INSTANTIATE_TEST_SUITE_P(Replies, DosScreen, ::testing::ValuesIn(kScreens),
                         [](const auto& info) { return std::string(info.param.name); });

// The screen is looked at afresh after every command: a command interpreter
// that leaves text page 1 on show (PAGEONE.COM as COMSPEC) gets the key gate,
// drawn after the three renames, on the page shown.
TEST_F(DosboxTest, TheKeyGateFollowsThePageACommandLeft) {
  make_dos_game_dir(game(), false);
  fs::copy_file(test_program("PAGEONE.COM"), game() / "PAGEONE.COM");
  test_support::write_file((game() / "KEYS.TXT").string(), "42\r");
  ASSERT_TRUE(
      run_dosbox(options({"SET COMSPEC=C:\\PAGEONE.COM", "DUMP.COM < KEYS.TXT > OUT.TXT"})));
  std::optional<DumpedScreen> dos = DumpedScreen::read(game() / "SCREEN.DAT");
  ASSERT_TRUE(dos) << "DUMP.COM left no SCREEN.DAT";
  EXPECT_EQ(dos->bios(kExitCode), 0);
  EXPECT_TRUE(dos->machine_given_back()) << dos->describe();

  const std::string gate = "Press any key to go CRACK some glass!";
  int gate_row = 0;
  for (int row = 1; row <= 25; ++row) {
    if (dos->row_text(row).find(gate) != std::string::npos) gate_row = row;
  }
  ASSERT_NE(gate_row, 0) << "no key gate on the page shown\n" << dos->describe();
  int column = static_cast<int>(dos->row_text(gate_row).find(gate)) + 1;
  EXPECT_EQ(dos->attribute(gate_row, column), 0x8E) << "blinking yellow";
}

}  // namespace
}  // namespace vballs::dos_test
