// Break and error reports against the fake machine.

#include "host/run.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "host/host.h"
#include "platform/fake/fake_platform.h"
#include "tests/support/fake_run.h"

namespace vballs::host {
namespace {

using fake::FakeExit;
using fake::FakePlatform;
using test_support::exit_code_of;
using test_support::redirect;

// What the player reads when a host service fails: the failure made for
// real on the fake machine, the report read off its standard output.
TEST(ErrorMessage, TheReportNamesTheFailure) {
  struct Case {
    const char* what;
    std::function<void(FakePlatform&, Host&)> fail;
    std::string_view message;
  };
  const Case cases[] = {
      {"a colour out of range", [](FakePlatform&, Host& h) { h.console.set_colour(32); },
       "Illegal function call"},
      {"a settings file that is not there",
       [](FakePlatform&, Host& h) { h.files.open_for_reading("USER.TXT", 1); }, "File not found"},
      {"a read past the last line",
       [](FakePlatform& m, Host& h) {
         m.files["USER.TXT"].bytes = "one line\r\n";
         h.files.open_for_reading("USER.TXT", 1);
         h.files.read_line(1);
         h.files.read_line(1);
       },
       "Input past end of file"},
      {"a read-only file to append to",
       [](FakePlatform& m, Host& h) {
         m.files["USER.TMP"].read_only = true;
         h.files.open_for_appending("USER.TMP", 2);
       },
       "Path/File access error"},
      {"a disk whose media the system does not know",
       [](FakePlatform& m, Host& h) {
         m.open_errors["USER.TXT"] = RunError::disk_media_error;
         h.files.open_for_reading("USER.TXT", 1);
       },
       "Disk-media error"},
      {"a printer that refuses the echo",
       [](FakePlatform& m, Host& h) {
         m.printer_refuses = true;
         h.console.toggle_printer_echo();
         h.console.write("x", false);
       },
       "Device I/O error"},
      {"an entry already there",
       [](FakePlatform& m, Host& h) {
         m.files["USER.BAK"].bytes = "kept";
         if (h.files.has_entry("USER.BAK")) h.run.raise(RunError::file_already_exists);
       },
       "File already exists"},
      {"a number without a message",
       [](FakePlatform&, Host& h) { h.run.raise(static_cast<RunError>(99)); }, "Unprintable error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakePlatform m;
    redirect(m);
    Host h{m};
    EXPECT_THROW(c.fail(m, h), FakeExit);
    std::string report = "\n";
    report.append(c.message).append(" in line ");  // not "\n" + ...: GCC 12's false -Wrestrict
    EXPECT_EQ(m.output.rfind(report, 0), 0u) << m.output;
  }
}

TEST(CodeSegment, DependsOnTheBaseNameOnly) {
  EXPECT_EQ(code_segment_of("/a/b/settings_rewrite.cpp"), code_segment_of("settings_rewrite.cpp"));
  EXPECT_NE(code_segment_of("settings_rewrite.cpp"), code_segment_of("title_screen.cpp"));
}

class RedirectedRun : public ::testing::Test, protected test_support::RedirectedMachine {};

TEST_F(RedirectedRun, ErrorReportNamesLabelModuleAndAddress) {
  host.run.set_line_label(100);
  host.run.step(0x2A, "settings_rewrite.cpp");
  const std::optional<int> code = exit_code_of([&] { host.run.raise(RunError::file_not_found); });
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0);
  char address[10];
  std::snprintf(address, sizeof address, "%04X:002A", code_segment_of("settings_rewrite.cpp"));
  EXPECT_EQ(machine.output, "\nFile not found in line 100 of module VBALLS   at address " +
                                std::string(address) + "\n");
}

TEST_F(RedirectedRun, BreakNoteAtATestTakesTheBreakPathWithoutKeyWait) {
  machine.note(platform::KeyboardNote::ctrl_break);
  EXPECT_THROW(host.run.step(), FakeExit);
  EXPECT_EQ(machine.output, "*Break*");
}

TEST_F(RedirectedRun, PauseHoldsUntilAKeyWhichIsSwallowed) {
  machine.console_input = true;
  machine.note(platform::KeyboardNote::pause);
  machine.type_at(5000, "x");
  machine.type_at(6000, "y");
  host.run.break_test();
  EXPECT_EQ(machine.now_ticks(), 5000u);
  EXPECT_EQ(machine.take_key(), std::nullopt);  // x was swallowed, y not yet typed
}

// The key that ends the pause is the one pressed after it, as in the BIOS's
// pause loop; a key typed before the pause waits for whatever reads next.
TEST_F(RedirectedRun, KeysTypedBeforeAPauseStayInTheBuffer) {
  machine.console_input = true;
  machine.type("a");
  machine.note(platform::KeyboardNote::pause);
  machine.type_at(5000, "b");
  machine.type_at(6000, "c");
  host.run.break_test();
  EXPECT_EQ(machine.now_ticks(), 5000u);
  EXPECT_EQ(machine.take_key(), (platform::Key{'a', 0}));
  EXPECT_EQ(machine.take_key(), std::nullopt);  // b was swallowed, c not yet typed
}

TEST_F(RedirectedRun, InsertDoesNotEndAPause) {
  machine.console_input = true;
  machine.note(platform::KeyboardNote::pause);
  machine.press(platform::Key{0, 0x52}, 3000);  // Ins
  machine.type_at(5000, "x");
  host.run.break_test();
  EXPECT_EQ(machine.now_ticks(), 5000u);
  EXPECT_EQ(machine.take_key(), std::nullopt);
}

TEST_F(RedirectedRun, CtrlBreakWhilePausedOnlyEndsThePause) {
  machine.console_input = true;
  machine.note(platform::KeyboardNote::pause);
  machine.note(platform::KeyboardNote::ctrl_break, 4000);
  host.run.break_test();  // returns: no break path
  EXPECT_EQ(machine.now_ticks(), 4000u);
  EXPECT_EQ(machine.output, "");
}

TEST_F(RedirectedRun, CtrlPrtScAtATestSwitchesThePrinterEcho) {
  machine.note(platform::KeyboardNote::printer_echo);
  host.run.break_test();
  EXPECT_TRUE(host.console.printer_echo());
  machine.note(platform::KeyboardNote::printer_echo);
  host.run.break_test();
  EXPECT_FALSE(host.console.printer_echo());
}

// The reports on the console screen: at the cursor, in the colours the
// cells already have, with the key wait.
class ConsoleRun : public ::testing::Test {
 protected:
  // Runs `report` to the end of the run, with a key for its key wait.
  void run_to_end(void (Run::*report)()) {
    machine.type_at(machine.now_ticks() + platform::kPitHz, " ");
    EXPECT_THROW((host.run.*report)(), FakeExit);
  }
  FakePlatform machine;
  Host host{machine};
};

TEST_F(ConsoleRun, BreakStandsAtTheCursorAndTheKeyWaitBelow) {
  host.console.set_colour(14, 1);
  host.console.set_cursor({5, 1});
  host.console.write("12", false);
  host.console.set_colour(3, 0);
  run_to_end(&Run::take_break_path);
  EXPECT_EQ(machine.row_text(5).substr(0, 10), "12*Break* ");
  EXPECT_EQ(machine.row_attrs(5)[2], 0x07);  // the cell's own grey, not cyan
  EXPECT_EQ(machine.row_text(6).substr(0, 32), "Hit any key to return to system ");
  EXPECT_EQ(machine.row_attrs(6)[0], 0x07);
  EXPECT_EQ(host.console.cursor(), (platform::CursorPos{7, 1}));
}

TEST_F(ConsoleRun, ErrorReportHasAnEmptyRowBeforeTheKeyWait) {
  host.console.set_cursor({5, 4});
  machine.type_at(platform::kPitHz, " ");
  EXPECT_THROW(host.run.raise(RunError::overflow), FakeExit);
  EXPECT_EQ(machine.row_text(6).rfind("Overflow in line 1 of module VBALLS   at address ", 0), 0u);
  EXPECT_EQ(machine.row_text(7), std::string(80, ' '));
  EXPECT_EQ(machine.row_text(8).substr(0, 31), "Hit any key to return to system");
}

TEST_F(ConsoleRun, RowsScrolledInByAReportTakeTheColourOfTheCellAtTheCursor) {
  // The key gate's blinking yellow is in force; the bottom row is grey.
  host.console.set_colour(30, 0);
  host.console.set_cursor({24, 1});
  run_to_end(&Run::take_break_path);
  // Two scrolls: the key wait's own line, and the new line after the key.
  EXPECT_EQ(machine.row_text(22).substr(0, 8), "*Break* ");
  EXPECT_EQ(machine.row_text(23).substr(0, 32), "Hit any key to return to system ");
  EXPECT_EQ(machine.row_text(24), std::string(80, ' '));
  for (int row = 22; row <= 24; ++row) {
    EXPECT_EQ(machine.row_attrs(row), std::vector<std::uint8_t>(80, 0x07)) << row;
  }
}

TEST_F(ConsoleRun, ReportWrappingOnRow24ScrollsInTheCellsColour) {
  host.console.set_cursor({24, 75});
  host.console.set_colour(30, 4);
  host.console.write_keeping_colours("0123456789");
  EXPECT_EQ(machine.row_text(23).substr(74), "012345");
  EXPECT_EQ(machine.row_text(24).substr(0, 5), "6789 ");
  EXPECT_EQ(machine.row_attrs(24), std::vector<std::uint8_t>(80, 0x07));
}

}  // namespace
}  // namespace vballs::host
