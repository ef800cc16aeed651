// Keys as a PC's keyboard sends them, through QEMU's keyboard controller:
// Ctrl+Break typed as Ctrl+Pause (E0 46 E0 C6 with Ctrl on a 101-key
// keyboard) and as Ctrl+ScrollLock, at the prompt, during the sound show and
// at the key gate; Pause and the keys after it; Ctrl+PrtSc with the echo on
// the printer port, and on a PC without one. VBALLS.COM runs under DUMP.COM,
// which checks that it gave the machine back.
//
// Each break is tried both ways the program can watch the keys: through the
// BIOS's keyboard intercept, which QEMU's BIOS offers, and from int 9, with
// PLAINKBD.COM telling the program that the BIOS has no intercept.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/freedos/freedos_fixture.h"
#include "tests/freedos/lane_screens.h"
#include "tests/freedos/tone_watch.h"
#include "tests/support/rewritten_settings.h"
#include "tests/support/test_files.h"

namespace vballs::freedos_test {
namespace {

enum class Moment { prompt, show, key_gate };
enum class Watch { intercept, int9 };

struct BreakCase {
  const char* name;
  const char* key;
  Moment moment;
  Watch watch;
};

void PrintTo(const BreakCase& c, std::ostream* os) { *os << c.name; }

const BreakCase kBreaks[] = {
    {"CtrlPauseAtThePrompt", "ctrl-pause", Moment::prompt, Watch::intercept},
    {"CtrlScrollLockAtThePrompt", "ctrl-scroll_lock", Moment::prompt, Watch::intercept},
    {"CtrlPauseDuringTheShow", "ctrl-pause", Moment::show, Watch::intercept},
    {"CtrlScrollLockDuringTheShow", "ctrl-scroll_lock", Moment::show, Watch::intercept},
    {"CtrlPauseAtTheKeyGate", "ctrl-pause", Moment::key_gate, Watch::intercept},
    {"CtrlScrollLockAtTheKeyGate", "ctrl-scroll_lock", Moment::key_gate, Watch::intercept},
    // From int 9: the handler reads port 60h and the BIOS reads it again
    // after it, which a PC's keyboard controller answers with the same
    // byte (QEMU's only with its throttle on, as the lane runs it).
    {"CtrlScrollLockAtThePromptFromInt9", "ctrl-scroll_lock", Moment::prompt, Watch::int9},
    {"CtrlScrollLockDuringTheShowFromInt9", "ctrl-scroll_lock", Moment::show, Watch::int9},
    {"CtrlScrollLockAtTheKeyGateFromInt9", "ctrl-scroll_lock", Moment::key_gate, Watch::int9},
    {"CtrlPauseAtThePromptFromInt9", "ctrl-pause", Moment::prompt, Watch::int9},
    {"CtrlPauseDuringTheShowFromInt9", "ctrl-pause", Moment::show, Watch::int9},
    {"CtrlPauseAtTheKeyGateFromInt9", "ctrl-pause", Moment::key_gate, Watch::int9},
};

std::string run_line(Watch watch) {
  return watch == Watch::int9 ? "PLAINKBD.COM DUMP.COM A:\\SCREEN.DAT" : "DUMP.COM A:\\SCREEN.DAT";
}

class FreedosBreak : public FreedosTest, public ::testing::WithParamInterface<BreakCase> {};

TEST_P(FreedosBreak, EndsTheRunWithBreakAndGivesTheMachineBack) {
  const BreakCase& c = GetParam();
  boot_floppy().put_game(kGameDir, false);
  const std::map<std::string, std::string> before = boot_floppy().files(kGameDir);
  ASSERT_TRUE(boot({"cd \\GAME", run_line(c.watch)}));
  QemuMachine& pc = machine();
  ASSERT_TRUE(pc.wait_for_screen([](const auto& s) { return prompt_holds(s, ""); }))
      << pc.describe();
  std::string break_row;
  std::optional<TimerHold> show_held;
  switch (c.moment) {
    case Moment::prompt:
      pc.type("12");
      ASSERT_TRUE(pc.wait_for_screen([](const auto& s) { return prompt_holds(s, "12"); }))
          << pc.describe();
      pc.press(c.key);
      break_row = std::string(36, ' ') + "? 12*Break*";
      break;
    case Moment::show: {
      // The opening beeps may still sound: the show is the next time tones
      // sound. It is held from before it begins until the break's report,
      // so the key lands in it however long the host takes to type it: its
      // first tones wait for the timer while the key is noted.
      ToneWatch watch(pc);
      ASSERT_TRUE(watch.wait_until_tones_sound(false)) << pc.describe();
      show_held.emplace(pc);
      ASSERT_TRUE(show_held->holds()) << pc.describe();
      pc.type("42\r");
      ASSERT_TRUE(watch.wait_until_tones_sound()) << pc.describe();
      pc.press(c.key);
      break_row = "*Break*";
      break;
    }
    case Moment::key_gate:
      pc.type("42\r");
      ASSERT_TRUE(pc.wait_for_text(kKeyGateText)) << pc.describe();
      pc.press(c.key);
      break_row = "*Break*";
      break;
  }
  ASSERT_TRUE(pc.wait_for_text(kHitAnyKey)) << pc.describe();
  // The pause before the program takes the key that ends the run is timed.
  if (show_held) show_held->release();
  dos_test::DumpedScreen at_break = pc.screen();
  int row = at_break.cursor_row();
  EXPECT_EQ(at_break.row_text(row - 1), break_row) << at_break.describe();
  EXPECT_EQ(at_break.row_text(row), kHitAnyKey) << at_break.describe();
  if (c.moment == Moment::show) {
    EXPECT_FALSE(shows(at_break, kKeyGateText)) << at_break.describe();
  }
  ASSERT_TRUE(pc.dismiss_end_of_run()) << pc.describe();
  ASSERT_TRUE(finish());

  EXPECT_TRUE(ended_with_the_machine_given_back());
  std::map<std::string, std::string> after = boot_floppy().files(kGameDir);
  if (c.moment == Moment::prompt) {
    EXPECT_EQ(after, before);
  } else {
    // Broken after the swap: the rewritten settings, the player's and the
    // parameters aside.
    EXPECT_EQ(after["USER.TXT"], test_support::rewritten_settings(before.at("USER.TXT"), "42"));
    EXPECT_EQ(after["USER.BAK"], before.at("USER.TXT"));
    EXPECT_EQ(after["PARAM.BAK"], before.at("PARAM.DAT"));
    EXPECT_EQ(after.count("PARAM.DAT"), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Keys, FreedosBreak, ::testing::ValuesIn(kBreaks),
                         [](const auto& info) { return std::string(info.param.name); });

class FreedosKeys : public FreedosTest {};

// Pause holds the run; the key that ends the pause is swallowed, the next
// one is typed. From int 9 too: the six bytes of Pause are all the
// handler's, none goes on to the BIOS.
TEST_F(FreedosKeys, PauseSwallowsTheKeyThatEndsItAndTheNextKeyCounts) {
  boot_floppy().put_game(kGameDir, false);
  ASSERT_TRUE(boot({"cd \\GAME", "DUMP.COM A:\\RUN1.DAT", "PLAINKBD.COM DUMP.COM A:\\RUN2.DAT"}));
  QemuMachine& pc = machine();
  for (int run = 1; run <= 2; ++run) {
    ASSERT_TRUE(pc.wait_for_screen([](const auto& s) { return prompt_holds(s, ""); }))
        << "run " << run << "\n"
        << pc.describe();
    pc.press("pause");
    pc.type("5");
    pc.type("7");
    ASSERT_TRUE(pc.wait_for_screen([](const auto& s) { return prompt_holds(s, "7"); }))
        << "run " << run << "\n"
        << pc.describe();
    pc.press("ctrl-scroll_lock");
    ASSERT_TRUE(pc.wait_for_text(kHitAnyKey)) << pc.describe();
    ASSERT_TRUE(pc.dismiss_end_of_run()) << pc.describe();
  }
  ASSERT_TRUE(finish());
  for (const char* name : {"RUN1.DAT", "RUN2.DAT"}) {
    std::optional<dos_test::DumpedScreen> end = dump(name);
    ASSERT_TRUE(end) << name;
    EXPECT_TRUE(end->machine_given_back()) << name << "\n" << end->describe();
  }
}

// Ctrl+PrtSc at the prompt: the reply, once entered, and every line written
// after it go to the printer port too (then a break at the key gate, which
// writes through DOS, not the console).
TEST_F(FreedosKeys, CtrlPrtScEchoesTheReplyToThePrinterPort) {
  boot_floppy().put_game(kGameDir, false);
  MachineOptions options;
  options.printer_file = scratch("printer.txt");
  ASSERT_TRUE(boot({"cd \\GAME", "DUMP.COM A:\\SCREEN.DAT"}, options));
  QemuMachine& pc = machine();
  ASSERT_TRUE(pc.wait_for_screen([](const auto& s) { return prompt_holds(s, ""); }))
      << pc.describe();
  pc.press("ctrl-print");
  pc.type("42\r");
  ASSERT_TRUE(pc.wait_for_text(kKeyGateText)) << pc.describe();
  pc.press("ctrl-scroll_lock");
  ASSERT_TRUE(pc.wait_for_text(kHitAnyKey)) << pc.describe();
  ASSERT_TRUE(pc.dismiss_end_of_run()) << pc.describe();
  ASSERT_TRUE(finish());
  EXPECT_EQ(test_support::read_file(scratch("printer.txt").string()),
            "42\r\n\r\n" + std::string(22, ' ') + std::string(kKeyGateText) + "\r\n");
  std::optional<dos_test::DumpedScreen> end = dump("SCREEN.DAT");
  ASSERT_TRUE(end);
  EXPECT_TRUE(end->machine_given_back()) << end->describe();
}

// On a PC without a printer port FreeDOS's PRN takes every byte and says it
// wrote it (no critical error, no failed write): the run goes on, as it
// would with a printer that is there, and nothing is left of the echo.
TEST_F(FreedosKeys, CtrlPrtScWithoutAPrinterPortGoesOnAsFreedosTakesTheEcho) {
  boot_floppy().put_game(kGameDir, false);
  ASSERT_TRUE(boot({"cd \\GAME", "DUMP.COM A:\\SCREEN.DAT"}));
  QemuMachine& pc = machine();
  ASSERT_TRUE(pc.wait_for_screen([](const auto& s) { return prompt_holds(s, ""); }))
      << pc.describe();
  EXPECT_EQ(pc.memory(0x408, 2), std::string(2, '\0')) << "the BIOS found a printer port";
  pc.press("ctrl-print");
  pc.type("4\r");
  ASSERT_TRUE(pc.wait_for_text(kKeyGateText)) << pc.describe();
  EXPECT_FALSE(shows(pc.screen(), "Device I/O error")) << pc.describe();
  pc.press("ctrl-scroll_lock");
  ASSERT_TRUE(pc.wait_for_text(kHitAnyKey)) << pc.describe();
  ASSERT_TRUE(pc.dismiss_end_of_run()) << pc.describe();
  ASSERT_TRUE(finish());
  std::optional<dos_test::DumpedScreen> end = dump("SCREEN.DAT");
  ASSERT_TRUE(end);
  EXPECT_TRUE(end->machine_given_back()) << end->describe();
}

}  // namespace
}  // namespace vballs::freedos_test
