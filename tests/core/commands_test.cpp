// Running command lines on the fake machine: which interpreter COMSPEC
// names, the length limit, the failures to start, the speaker around the
// command and the print position after it.

#include "host/commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/host.h"
#include "platform/fake/fake_platform.h"
#include "tests/support/fake_run.h"

namespace vballs::host {
namespace {

using fake::FakeExit;
using fake::FakePlatform;
using platform::CursorPos;
using test_support::redirect;

class Commands : public ::testing::Test, protected test_support::RedirectedMachine {};

TEST_F(Commands, ComspecIsTheFirstEntryBeginningExactlyWithIt) {
  struct Case {
    const char* name;
    std::vector<std::string> env;
    std::string interpreter;
  };
  const Case cases[] = {
      {"no COMSPEC: the platform's own", {"PATH=/bin"}, "\\COMMAND.COM"},
      {"the first of two",
       {"PATH=/bin", "COMSPEC=/bin/first", "COMSPEC=/bin/second"},
       "/bin/first"},
      {"lower case is another variable; a later entry counts",
       {"comspec=/bin/lower", "HOME=/root", "COMSPEC=/bin/upper"},
       "/bin/upper"},
      {"lower case alone", {"comspec=/bin/lower", "Comspec=/bin/mixed"}, "\\COMMAND.COM"},
      {"a longer name or a leading space is not COMSPEC",
       {"COMSPECX=/x", " COMSPEC=/y", "COMSPEC"},
       "\\COMMAND.COM"},
      {"a shorter and a longer name before the real one",
       {"COMSPE=/short", "COMSPECX=/long", "COMSPEC=/bin/real"},
       "/bin/real"},
      {"the value as it stands, spaces and all", {"COMSPEC= /odd path/sh "}, " /odd path/sh "},
      {"an empty value names no program", {"COMSPEC=", "COMSPEC=/bin/later"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform m;
    m.env = c.env;
    Host h{m};
    h.commands.run("erase param.dat");
    ASSERT_EQ(m.commands.size(), 1u);
    EXPECT_EQ(m.commands[0].interpreter, c.interpreter);
    EXPECT_EQ(m.commands[0].line, "erase param.dat");
  }
}

TEST_F(Commands, ALineOf124CharactersPassesUnchangedAnd125IsRefused) {
  std::string line124 = "rename " + std::string(117, 'a');
  ASSERT_EQ(line124.size(), 124u);
  host.commands.run(line124);
  ASSERT_EQ(machine.commands.size(), 1u);
  EXPECT_EQ(machine.commands[0].line, line124);

  EXPECT_THROW(host.commands.run(line124 + "b"), FakeExit);
  EXPECT_EQ(machine.commands.size(), 1u);  // never handed over
  EXPECT_EQ(machine.output.rfind("\nIllegal function call in line ", 0), 0u) << machine.output;
}

TEST_F(Commands, AnInterpreterThatCannotStartEndsTheRun) {
  struct Case {
    RunError error;
    const char* report;
  };
  for (Case c : {Case{RunError::illegal_function_call, "\nIllegal function call in line 300 "},
                 Case{RunError::out_of_memory, "\nOut of memory in line 300 "}}) {
    SCOPED_TRACE(c.report);
    FakePlatform m;
    redirect(m);
    m.command_error = c.error;
    Host h{m};
    h.run.set_line_label(300);
    EXPECT_THROW(h.commands.run("attrib +r score*.dat"), FakeExit);
    EXPECT_EQ(m.output.rfind(c.report, 0), 0u) << m.output;
  }
}

TEST_F(Commands, TheCommandStartsAtThePrintPositionAndTheLauncherGoesOnWhereItStopped) {
  host.console.set_cursor({5, 7});
  machine.cursor_after_command = CursorPos{12, 3};
  host.commands.run("rename user.txt user.bak");
  ASSERT_EQ(machine.commands.size(), 1u);
  EXPECT_EQ(machine.commands[0].print_position, (CursorPos{5, 7}));
  EXPECT_EQ(host.console.cursor(), (CursorPos{12, 3}));
  host.console.write("next", false);
  EXPECT_EQ(machine.row_text(12).substr(2, 4), "next");
}

TEST_F(Commands, ACursorLeftOnRow25GetsANewLineFirst) {
  host.console.set_cursor({3, 1});
  machine.on_command = [](FakePlatform& m, const fake::CommandCall&) {
    // The command wrote on row 24 and left the cursor on row 25.
    for (int col = 1; col <= 6; ++col)
      m.put_cell({24, col}, {static_cast<std::uint8_t>("C:\\>ok"[col - 1]), 7});
    m.cursor = CursorPos{25, 9};
  };
  host.commands.run("loadhigh vortano.exe");
  EXPECT_EQ(host.console.cursor(), (CursorPos{24, 1}));
  EXPECT_EQ(machine.row_text(23).substr(0, 6), "C:\\>ok");  // scrolled up by the new line
}

TEST_F(Commands, ACursorLeftOnRow24IsKept) {
  machine.cursor_after_command = CursorPos{24, 80};
  host.commands.run("erase user.txt");
  EXPECT_EQ(host.console.cursor(), (CursorPos{24, 80}));
}

// A terminal that never says where the command left the cursor.
class SilentTerminal : public FakePlatform {
 public:
  platform::CommandRun run_interpreter(std::string_view interpreter, std::string_view line,
                                       CursorPos print_position) override {
    FakePlatform::run_interpreter(interpreter, line, print_position);
    return {RunError::none, std::nullopt};
  }
};

TEST_F(Commands, WithoutAnAnswerFromTheTerminalTheLauncherGoesOnAtTheNextRow) {
  struct Case {
    CursorPos before;
    CursorPos after;
  };
  for (Case c : {Case{{5, 7}, {6, 1}},     // below what the command may have written
                 Case{{24, 30}, {24, 1}},  // the window scrolls
                 Case{{25, 2}, {24, 1}}}) {
    SilentTerminal m;
    Host h{m};
    h.console.set_cursor(c.before);
    h.commands.run("erase param.dat");
    EXPECT_EQ(h.console.cursor(), c.after);
  }
}

TEST_F(Commands, TheSpeakerIsGivenBackForTheCommandAndTakenAgainAfter) {
  std::vector<bool> acquired_during;
  machine.on_command = [&](FakePlatform& m, const fake::CommandCall&) {
    acquired_during.push_back(m.speaker_acquired);
  };
  host.commands.run("attrib -r score*.dat");
  EXPECT_EQ(acquired_during, std::vector<bool>{false});
  EXPECT_TRUE(machine.speaker_acquired);
}

TEST_F(Commands, ASpeakerThatCannotBeTakenAgainIsOutOfMemory) {
  machine.acquire_fails = true;
  EXPECT_THROW(host.commands.run("erase user.txt"), FakeExit);
  EXPECT_EQ(machine.commands.size(), 1u);  // the command itself ran
  EXPECT_EQ(machine.output.rfind("\nOut of memory in line ", 0), 0u) << machine.output;
}

TEST_F(Commands, OutOfMemoryAfterACommandIsReportedBelowWhatTheCommandWrote) {
  // The print position is where the command left the cursor before the
  // speaker is taken again, so the report does not land over the output.
  FakePlatform m;
  m.acquire_fails = true;
  m.cursor_after_command = CursorPos{12, 3};
  m.type_at(m.now_ticks() + 5 * platform::kPitHz, "k");  // the end's key wait
  Host h{m};
  h.console.set_cursor({5, 1});
  EXPECT_THROW(h.commands.run("erase user.txt"), FakeExit);
  EXPECT_EQ(m.row_text(13).substr(0, 23), "Out of memory in line 1");
  EXPECT_EQ(m.row_text(6), std::string(80, ' '));
}

}  // namespace
}  // namespace vballs::host
