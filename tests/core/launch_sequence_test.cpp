// The whole launch sequence on the fake machine: the screens it draws, the
// loop back after a refusal, the file swap around the game and every early
// end.

#include "launcher/launch_sequence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

#include "host/host.h"
#include "platform/fake/fake_platform.h"
#include "tests/support/fake_run.h"
#include "tests/support/road_commands.h"

namespace vballs::launcher {
namespace {

using fake::FakePlatform;
using platform::Key;
using platform::KeyboardNote;
using test_support::exit_code_of;
using test_support::redirect;

std::string spaces(int n) { return std::string(static_cast<std::size_t>(n), ' '); }
std::string pad80(std::string s) {
  s.resize(80, ' ');
  return s;
}

std::string settings_lines(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "LINE" + std::to_string(i) + "\r\n";
  return text;
}

// The ten command lines, carried out on the fake's files as DOS would.
void dos_commands(FakePlatform& m, const fake::CommandCall& call) {
  std::istringstream words(call.line);
  std::string verb, a, b;
  words >> verb >> a >> b;
  auto up = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  };
  if (verb == "rename") {
    if (m.files.count(up(a)) && !m.files.count(up(b))) {
      m.files[up(b)] = m.files[up(a)];
      m.files.erase(up(a));
    }
  } else if (verb == "erase") {
    m.files.erase(up(a));
  } else if (verb == "attrib") {
    for (auto& [name, f] : m.files) {
      if (name.rfind("SCORE", 0) == 0) f.read_only = (a == "+r");
    }
  }
}

class LaunchSequence : public ::testing::Test {
 protected:
  LaunchSequence() {
    machine.files["USER.TXT"].bytes = settings_lines(90);
    machine.files["PARAM.DAT"].bytes = "parameters";
    machine.files["SCORE1.DAT"].bytes = "scores";
    machine.on_command = [this](FakePlatform& m, const fake::CommandCall& call) {
      if (call.line == "loadhigh vortano.exe") files_at_game = m.files;
      dos_commands(m, call);
    };
  }

  // Runs until the run ends; returns the exit code.
  int run() {
    if (const std::optional<int> code = exit_code_of([&] { run_launch_sequence(host, shared); }))
      return *code;
    ADD_FAILURE() << "the launch sequence returned";
    return -1;
  }

  std::vector<std::string> command_lines() const {
    std::vector<std::string> lines;
    for (const auto& c : machine.commands) lines.push_back(c.line);
    return lines;
  }

  FakePlatform machine;
  host::Host host{machine};
  SharedVariables shared;
  std::map<std::string, fake::FakeFile> files_at_game;
};

const std::vector<std::string> kAllCommands(test_support::kRoad.begin(), test_support::kRoad.end());

TEST_F(LaunchSequence, TitleScreenRowsColoursAndPrompt) {
  machine.console_input = false;  // the reply runs out at the prompt
  EXPECT_EQ(run(), 0);

  const std::string face = "\x02";
  struct Row {
    int row;
    std::string text;
    std::uint8_t attr;
  };
  const Row rows[] = {
      {1, "", 0x07},
      {2, spaces(26) + face + spaces(26) + face, 0x0A},
      {3, spaces(25) + "\x02\x02\x02" + " `V O R T A N O BALLS!' " + "\x02\x02\x02", 0x0A},
      {4, spaces(24) + "\x02\x02\x02\x02\x02" + spaces(22) + "\x02\x02\x02\x02\x02", 0x0A},
      {5, spaces(34) + "Version  1.0", 0x03},
      {6, spaces(30) + "The NO CHEAT Version", 0x0C},
      {7, spaces(30) + "\x9D 1995 Glass Works \x9D", 0x0E},
      {8, "", 0x02},
      {9, spaces(27) + "How many balls do you want?", 0x02},
      {10, spaces(26) + "Number must be less than 255.", 0x02},
      {11, spaces(26) + "Hit <control><break> to abort.", 0x02},
      {12, spaces(36) + "? ", 0x02},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(machine.row_text(r.row), pad80(r.text)) << "row " << r.row;
    // Every written cell of the row carries the row's colour.
    std::vector<std::uint8_t> attrs = machine.row_attrs(r.row);
    for (std::size_t c = 0; c < r.text.size(); ++c) {
      EXPECT_EQ(attrs[c], r.attr) << "row " << r.row << " column " << c + 1;
    }
  }
  // The input ran out at the prompt: the report, in plain text on the
  // console, follows on the next rows.
  EXPECT_EQ(machine.row_text(13).substr(0, 22), "Input past end of file");
}

TEST_F(LaunchSequence, RefusedCountsLoopBackToTheTitleAsOftenAsTyped) {
  machine.type("256\r\r300\r\r42\r");
  machine.type(" ");  // the key gate
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(command_lines(), kAllCommands);
  // The opening burst once, the refusal's burst twice, then the show:
  // 5 + 5 + 5 + 450 tone requests.
  std::size_t tones = std::count_if(
      machine.speaker.begin(), machine.speaker.end(),
      [](const fake::SpeakerEvent& e) { return e.kind == fake::SpeakerEvent::Kind::sound; });
  EXPECT_GE(tones, 3u);  // equal tones may join into one speaker call
}

TEST_F(LaunchSequence, RefusalScreenRows) {
  machine.type("256\r");
  machine.console_input = false;  // the dismissal reply then runs out
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(machine.row_text(12), pad80(spaces(36) + "? 256"));
  EXPECT_EQ(machine.row_text(13), pad80(""));
  EXPECT_EQ(machine.row_text(14), pad80(spaces(26) + "Number must be less than 255!"));
  EXPECT_EQ(machine.row_text(15), pad80(spaces(20) + "If you need more than that... Jeez Mahn!"));
  EXPECT_EQ(machine.row_attrs(14)[26], 0x0C);
  EXPECT_EQ(machine.row_text(17).substr(0, 54), spaces(26) + "Press <enter> to continue...");
  EXPECT_EQ(machine.row_attrs(17)[26], 0x03);
}

TEST_F(LaunchSequence, FunctionKeyLineStaysOnAcrossTheLoopBack) {
  // Ctrl+T at the count, a refusal, Enter at the dismissal prompt; then the
  // input runs out at the second count prompt.
  machine.console_input = false;
  machine.type(std::string("\x14") + "256\r\r");
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(machine.row_text(14), pad80(""));  // the refusal screen was cleared
  EXPECT_EQ(machine.row_text(9), pad80(spaces(27) + "How many balls do you want?"));
  // Drawn again by the title screen's clear, in the refusal's cyan.
  EXPECT_EQ(machine.row_text(25),
            "1       2       3       4       5       6       7       8       9       10      ");
  EXPECT_EQ(machine.row_attrs(25), std::vector<std::uint8_t>(80, 0x03));
}

TEST_F(LaunchSequence, WholeRoadSwapsTheFilesForTheGameAndPutsThemBack) {
  machine.files["USER.TXT"].bytes = "NUMBALLS = 3\r\n" + settings_lines(89);
  machine.type("42\r ");
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(command_lines(), kAllCommands);

  // At the game: the rewritten settings, the player's own saved, the
  // parameters moved aside, the scores read-only.
  ASSERT_TRUE(files_at_game.count("USER.TXT"));
  EXPECT_EQ(files_at_game["USER.TXT"].bytes, settings_lines(87) + "NUMBALLS = 42\r\n\r\n\r\n");
  EXPECT_EQ(files_at_game["USER.BAK"].bytes, "NUMBALLS = 3\r\n" + settings_lines(89));
  EXPECT_FALSE(files_at_game.count("PARAM.DAT"));
  EXPECT_EQ(files_at_game["PARAM.BAK"].bytes, "parameters");
  EXPECT_TRUE(files_at_game["SCORE1.DAT"].read_only);

  // After: every file back.
  EXPECT_EQ(machine.file("USER.TXT"), "NUMBALLS = 3\r\n" + settings_lines(89));
  EXPECT_EQ(machine.file("PARAM.DAT"), "parameters");
  EXPECT_FALSE(machine.has_file("USER.BAK"));
  EXPECT_FALSE(machine.has_file("USER.TMP"));
  EXPECT_FALSE(machine.has_file("PARAM.BAK"));
  EXPECT_FALSE(machine.files["SCORE1.DAT"].read_only);
  EXPECT_EQ(machine.open_count(), 0);

  // The key gate's line, blinking yellow on black, right after the prompt.
  EXPECT_EQ(machine.row_text(14), pad80(spaces(22) + "Press any key to go CRACK some glass!"));
  EXPECT_EQ(machine.row_attrs(14)[22], 0x8E);
}

TEST_F(LaunchSequence, KeyGateSleepsUntilAKeyInsteadOfSpinning) {
  machine.type("42\r");
  machine.type_at(machine.now_ticks() + 10 * platform::kPitHz, "x");
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(command_lines(), kAllCommands);
  // Ten seconds pass at the key gate in a handful of waits, not a spin.
  EXPECT_LT(machine.waits.size(), 2000u);
}

TEST_F(LaunchSequence, KeyTypedAheadEndsTheKeyGateAtOnce) {
  machine.type("42\rxy");
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(command_lines(), kAllCommands);
  // Only one key was taken: y is still waiting for whatever runs next.
  EXPECT_EQ(machine.take_key(), (Key{'y', 0}));
}

// Typed during the first rename: x, then Pause. The run holds at its next
// Ctrl+Break test until y, which the pause swallows; x still waits and
// opens the key gate at once.
TEST_F(LaunchSequence, AKeyTypedBeforeAPauseStillOpensTheGate) {
  constexpr std::uint64_t kReleasedAt = 20 * platform::kPitHz;
  machine.type("42\r");
  machine.on_command = [this](FakePlatform& m, const fake::CommandCall& call) {
    if (call.line == "rename user.txt user.bak") {
      m.type("x");
      m.note(KeyboardNote::pause);
      m.type_at(kReleasedAt, "y");
    }
    if (call.line == "loadhigh vortano.exe") files_at_game = m.files;
    dos_commands(m, call);
  };
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(command_lines(), kAllCommands);
  EXPECT_GE(machine.commands[1].at_ticks, kReleasedAt) << "held until y";
  // Nothing waited at the gate: the show's time, then the game.
  EXPECT_LT(machine.commands[3].at_ticks, kReleasedAt + 2 * platform::kPitHz);
  EXPECT_EQ(machine.take_key(), std::nullopt) << "x opened the gate and y was swallowed";
}

TEST_F(LaunchSequence, BreakAtTheKeyGateLeavesTheFilesSwapped) {
  machine.type("42\r");
  machine.note(KeyboardNote::ctrl_break, machine.now_ticks() + platform::kPitHz * 5);
  machine.type_at(machine.now_ticks() + platform::kPitHz * 6, "k");  // the end's key wait
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(command_lines(),
            std::vector<std::string>(kAllCommands.begin(), kAllCommands.begin() + 3));
  EXPECT_EQ(machine.file("USER.TXT"), settings_lines(88) + "NUMBALLS = 42\r\n\r\n\r\n");
  EXPECT_TRUE(machine.has_file("USER.BAK"));
  EXPECT_TRUE(machine.has_file("PARAM.BAK"));
  EXPECT_FALSE(machine.has_file("PARAM.DAT"));
  EXPECT_EQ(machine.row_text(15).substr(0, 7), "*Break*");
  EXPECT_EQ(machine.row_text(16).substr(0, 31), "Hit any key to return to system");
}

TEST_F(LaunchSequence, RedirectedInputRunningOutAtTheKeyGateEndsWithoutCommands) {
  redirect(machine);
  machine.type("42\r");
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(command_lines(),
            std::vector<std::string>(kAllCommands.begin(), kAllCommands.begin() + 3));
  EXPECT_EQ(machine.output, "");  // the ordinary end writes nothing
}

TEST_F(LaunchSequence, AnInterpreterThatCannotStartLeavesTheFilesOfTheStepsBefore) {
  // What each file holds when the run ends: "" absent, else its content.
  const std::string rewritten = settings_lines(88) + "NUMBALLS = 42\r\n\r\n\r\n";
  const std::string former = settings_lines(90);
  struct Case {
    std::size_t failing;  // the command that cannot be started
    std::string user_txt, user_bak, param_dat, param_bak;
    bool scores_read_only;
  };
  const Case cases[] = {
      {3, rewritten, former, "", "parameters", false},  // attrib +r score*.dat
      {4, rewritten, former, "", "parameters", true},   // loadhigh vortano.exe
      {5, rewritten, former, "", "parameters", true},   // attrib -r score*.dat
      {6, rewritten, former, "", "parameters", false},  // erase user.txt
      {7, "", former, "", "parameters", false},         // rename user.bak user.txt
      {8, former, "", "", "parameters", false},         // erase param.dat
      {9, former, "", "", "parameters", false},         // rename param.bak param.dat
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kAllCommands[c.failing]);
    FakePlatform m;
    m.console_output = false;
    m.files["USER.TXT"].bytes = former;
    m.files["PARAM.DAT"].bytes = "parameters";
    m.files["SCORE1.DAT"].bytes = "scores";
    m.on_command = [&](FakePlatform& fm, const fake::CommandCall& call) {
      dos_commands(fm, call);
      if (fm.commands.size() == c.failing) fm.command_error = RunError::illegal_function_call;
    };
    m.type("42\r ");
    host::Host h{m};
    SharedVariables shared;
    exit_code_of([&] { run_launch_sequence(h, shared); });
    EXPECT_EQ(m.output.rfind("\nIllegal function call in line 300 of module VBALLS  ", 0), 0u)
        << m.output;
    ASSERT_EQ(m.commands.size(), c.failing + 1);  // those after it never run
    EXPECT_EQ(m.commands.back().line, kAllCommands[c.failing]);
    EXPECT_EQ(m.has_file("USER.TXT") ? m.file("USER.TXT") : "", c.user_txt);
    EXPECT_FALSE(m.has_file("USER.TMP"));
    EXPECT_EQ(m.has_file("USER.BAK") ? m.file("USER.BAK") : "", c.user_bak);
    EXPECT_EQ(m.has_file("PARAM.DAT") ? m.file("PARAM.DAT") : "", c.param_dat);
    EXPECT_EQ(m.has_file("PARAM.BAK") ? m.file("PARAM.BAK") : "", c.param_bak);
    EXPECT_EQ(m.files["SCORE1.DAT"].read_only, c.scores_read_only);
    EXPECT_EQ(m.open_count(), 0);
  }
}

// SIGTERM or SIGHUP on a POSIX host: between "attrib +r" and "attrib -r"
// the run lifts the protection before it ends, and ends the game first; a
// command of the stretch that protects or lifts is done whole. Elsewhere
// the run ends where it stands. Either way nothing else is put back.
TEST_F(LaunchSequence, AnEndFromOutsideLiftsTheScoresProtectionBeforeTheRunEnds) {
  using platform::OutsideEnd;
  const std::string kLift = "attrib -r score*.dat";
  const auto road_to = [&](std::size_t n) {
    return std::vector<std::string>(kAllCommands.begin(), kAllCommands.begin() + n);
  };
  struct Case {
    const char* name;
    std::size_t command;  // the end comes while this one runs (from 1)
    bool after;           // ... or just after it has returned
    std::vector<std::string> commands;
    OutsideEnd hold_while_it_ran;
    bool game_played;
  };
  std::vector<std::string> lifted_after_protecting = road_to(4);
  lifted_after_protecting.push_back(kLift);
  std::vector<std::string> lifted_after_the_game = road_to(5);
  lifted_after_the_game.push_back(kLift);
  const Case cases[] = {
      {"before the stretch", 3, false, road_to(3), OutsideEnd::at_once, false},
      {"while the scores are protected", 4, false, lifted_after_protecting, OutsideEnd::held,
       false},
      {"between the protection and the game", 4, true, lifted_after_protecting, OutsideEnd::held,
       false},
      {"while the game runs", 5, false, lifted_after_the_game, OutsideEnd::passed_on, false},
      {"as the game ends", 5, true, lifted_after_the_game, OutsideEnd::passed_on, true},
      {"while the protection is lifted", 6, false, road_to(6), OutsideEnd::held, true},
      {"after the stretch", 7, false, road_to(7), OutsideEnd::at_once, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform m;
    m.files["USER.TXT"].bytes = settings_lines(90);
    m.files["PARAM.DAT"].bytes = "parameters";
    m.files["SCORE1.DAT"].bytes = "scores";
    bool game_played = false;
    m.on_command = [&](FakePlatform& fm, const fake::CommandCall& call) {
      if (call.line == "loadhigh vortano.exe") game_played = true;
      dos_commands(fm, call);
    };
    m.outside_end_at_command = c.command;
    m.after_command = c.after;
    m.type("42\r ");
    host::Host h{m};
    SharedVariables shared;
    bool ended_from_outside = false;
    try {
      run_launch_sequence(h, shared);
    } catch (const fake::FakeOutsideEnd&) {
      ended_from_outside = true;
    }
    EXPECT_TRUE(ended_from_outside);
    std::vector<std::string> lines;
    for (const fake::CommandCall& call : m.commands) lines.push_back(call.line);
    EXPECT_EQ(lines, c.commands);
    EXPECT_EQ(m.commands[c.command - 1].hold, c.hold_while_it_ran);
    EXPECT_EQ(game_played, c.game_played);
    EXPECT_FALSE(m.files["SCORE1.DAT"].read_only);
    // The settings stay swapped, as after a break.
    EXPECT_TRUE(m.has_file("USER.BAK"));
    EXPECT_TRUE(m.has_file("PARAM.BAK"));
  }
}

TEST_F(LaunchSequence, MissingSettingsFileIsReportedAtLabelOne) {
  machine.files.erase("USER.TXT");
  machine.console_output = false;
  machine.type("42\r");
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(machine.output.rfind("\nFile not found in line 1 of module VBALLS   at address ", 0),
            0u)
      << machine.output;
  EXPECT_FALSE(machine.has_file("USER.TMP"));
  EXPECT_TRUE(machine.commands.empty());
}

TEST_F(LaunchSequence, ShortSettingsFileIsReportedAtLabelOneAndKeepsTheCopy) {
  machine.files["USER.TXT"].bytes = settings_lines(40);
  machine.console_output = false;
  machine.type("42\r");
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(machine.output.rfind("\nInput past end of file in line 1 of module VBALLS  ", 0), 0u)
      << machine.output;
  EXPECT_EQ(machine.file("USER.TMP"), settings_lines(40));
  EXPECT_TRUE(machine.commands.empty());
}

TEST_F(LaunchSequence, ErrorReportAddressIsTheSameForTheSameStepInEveryRun) {
  auto report_of = [](const char* reply) {
    FakePlatform m;
    m.console_output = false;
    m.type(reply);
    host::Host h{m};
    SharedVariables shared;
    exit_code_of([&] { run_launch_sequence(h, shared); });
    return m.output;
  };
  std::string first = report_of("1e39\r");
  EXPECT_EQ(first.rfind("\nOverflow in line 1 of module VBALLS   at address ", 0), 0u) << first;
  EXPECT_EQ(first, report_of("1e39\r"));
  EXPECT_NE(first, report_of("%\r"));  // another message
}

}  // namespace
}  // namespace vballs::launcher
