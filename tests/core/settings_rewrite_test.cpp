// The settings-file rewrite on the fake machine: the 88-line copy with the
// ball-count filter, the three lines appended, the file swap's command
// lines, and every way the stage ends early with its line label.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/host.h"
#include "launcher/stages.h"
#include "platform/fake/fake_platform.h"
#include "tests/support/fake_run.h"
#include "tests/support/run_report.h"

namespace vballs::launcher {
namespace {

using fake::FakeExit;
using fake::FakePlatform;
using test_support::exit_code_of;
using test_support::redirect;
using test_support::report_in;
using test_support::RunReport;
using namespace std::string_literals;

const std::vector<std::string> kSwap = {
    "rename user.txt user.bak",
    "rename user.tmp user.txt",
    "rename param.dat param.bak",
};

// "LINE1\r\n" ... "LINE<count>\r\n".
std::string numbered_lines(int count, int first = 1) {
  std::string text;
  for (int i = first; i < first + count; ++i) text += "LINE" + std::to_string(i) + "\r\n";
  return text;
}

class SettingsRewrite : public ::testing::Test, protected test_support::RedirectedMachine {
 protected:
  SettingsRewrite() { machine.files["PARAM.DAT"].bytes = "parameters"; }
  // Runs the stage with the ball count text; true when it returned, false
  // when the run ended.
  bool rewrite(std::string_view count) {
    v.ball_count_text = count;
    const std::optional<int> code = exit_code_of([&] { settings_rewrite(host, v); });
    if (!code) return true;
    EXPECT_EQ(*code, 0);
    return false;
  }
  std::vector<std::string> command_lines() const {
    std::vector<std::string> lines;
    for (const fake::CommandCall& c : machine.commands) lines.push_back(c.line);
    return lines;
  }
  SharedVariables v;
};

TEST_F(SettingsRewrite, CopiesEightyEightLinesWithTheNewCountAndSwaps) {
  std::string lines = numbered_lines(2) + "NUMBALLS = 5\r\n" + numbered_lines(85, 3);
  machine.files["USER.TXT"].bytes = lines + numbered_lines(3, 88);  // 91 lines
  ASSERT_TRUE(rewrite("12"));
  EXPECT_EQ(machine.file("USER.TMP"), numbered_lines(87) + "NUMBALLS = 12\r\n\r\n\r\n");
  EXPECT_EQ(machine.file("USER.TXT"), lines + numbered_lines(3, 88));  // the commands do the rest
  EXPECT_EQ(command_lines(), kSwap);
  for (const fake::CommandCall& c : machine.commands) EXPECT_EQ(c.interpreter, "\\COMMAND.COM");
  EXPECT_EQ(v.loop_counter, 89.0f);
  EXPECT_EQ(v.key_prefix.view(), "NUMBALLS = ");
  EXPECT_EQ(machine.open_count(), 0);
  EXPECT_EQ(machine.output, "");  // the stage prints nothing
}

TEST_F(SettingsRewrite, CommandsRunOneAfterAnotherThroughComspec) {
  machine.files["USER.TXT"].bytes = numbered_lines(88);
  machine.env = {"PATH=/bin", "COMSPEC=C:\\DOS\\COMMAND.COM"};
  std::vector<std::string> seen_files;
  machine.on_command = [&](FakePlatform& m, const fake::CommandCall&) {
    // Each command finds the files closed and the new settings complete.
    seen_files.push_back(m.file("USER.TMP"));
    EXPECT_EQ(m.open_count(), 0);
  };
  ASSERT_TRUE(rewrite("3"));
  EXPECT_EQ(command_lines(), kSwap);
  for (const fake::CommandCall& c : machine.commands) {
    EXPECT_EQ(c.interpreter, "C:\\DOS\\COMMAND.COM");
  }
  EXPECT_EQ(seen_files,
            std::vector<std::string>(3, numbered_lines(88) + "NUMBALLS = 3\r\n\r\n\r\n"));
}

struct EdgeCase {
  const char* name;
  std::string user_txt;
  std::string count;
  std::string user_tmp;  // what user.tmp holds afterwards
  RunReport ending;      // message "" when the stage returned
};

// Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) about
// "text" + std::string inlined into a static initialiser.
const std::string kLf88 = [] {
  std::string s;
  for (int i = 1; i <= 88; ++i) s.append("L").append(std::to_string(i)).append("\n");
  return s;
}();

const EdgeCase kEdgeCases[] = {
    {"88 lines, the last without a line end",
     numbered_lines(87) + "LINE88",
     "7",
     numbered_lines(88) + "NUMBALLS = 7\r\n\r\n\r\n",
     {}},
    {"88 lines ending in CR alone",
     [] {
       std::string s;
       for (int i = 1; i <= 88; ++i) s.append("LINE").append(std::to_string(i)).append("\r");
       return s;
     }(),
     "7",
     numbered_lines(88) + "NUMBALLS = 7\r\n\r\n\r\n",
     {}},
    {"87 lines: the 88th read finds nothing",
     numbered_lines(87),
     "7",
     numbered_lines(87),
     {"Input past end of file", 1}},
    {"87 lines with a ball-count line: it is still dropped",
     numbered_lines(40) + "NUMBALLS = 9\r\n" + numbered_lines(46, 41),
     "7",
     numbered_lines(86),
     {"Input past end of file", 1}},
    {"lines ending in LF alone are one line",
     kLf88,
     "7",
     kLf88 + "\r\n",
     {"Input past end of file", 1}},
    {"a Ctrl+Z within the first 88 lines ends the file",
     numbered_lines(40) + "\x1A" + numbered_lines(60, 41),
     "7",
     numbered_lines(40),
     {"Input past end of file", 1}},
    {"a Ctrl+Z after line 88 is never reached",
     numbered_lines(88) + "\x1Ajunk",
     "7",
     numbered_lines(88) + "NUMBALLS = 7\r\n\r\n\r\n",
     {}},
    {"exactly the key prefix is a ball-count line",
     numbered_lines(87) + "NUMBALLS = \r\n",
     "7",
     numbered_lines(87) + "NUMBALLS = 7\r\n\r\n\r\n",
     {}},
    {"several ball-count lines all go",
     "NUMBALLS = 1\r\n" + numbered_lines(86) + "NUMBALLS = 2\r\n",
     "7",
     numbered_lines(86) + "NUMBALLS = 7\r\n\r\n\r\n",
     {}},
    {"other spellings of the key are copied",
     "numballs = 1\r\nNUMBALLS=2\r\n NUMBALLS = 3\r\nNUMBALLS  = 4\r\nNUMBALLS =\r\nNUMBALLS\r\n" +
         numbered_lines(82),
     "7",
     "numballs = 1\r\nNUMBALLS=2\r\n NUMBALLS = 3\r\nNUMBALLS  = 4\r\nNUMBALLS =\r\nNUMBALLS\r\n" +
         numbered_lines(82) + "NUMBALLS = 7\r\n\r\n\r\n",
     {}},
    {"a ball-count line at line 89 goes with everything after line 88",
     numbered_lines(88) + "NUMBALLS = 4\r\nLINE90\r\n",
     "7",
     numbered_lines(88) + "NUMBALLS = 7\r\n\r\n\r\n",
     {}},
    {"an empty count", numbered_lines(88), "", numbered_lines(88) + "NUMBALLS = \r\n\r\n\r\n", {}},
    {"a count that is not a plain number goes in as typed",
     numbered_lines(88),
     "12abc",
     numbered_lines(88) + "NUMBALLS = 12abc\r\n\r\n\r\n",
     {}},
    {"a negative count",
     numbered_lines(88),
     "-5",
     numbered_lines(88) + "NUMBALLS = -5\r\n\r\n\r\n",
     {}},
    {"a NUL inside a line is missing from the copy, an LF is kept",
     "A\0B\r\nC\nD\r\nNUMB\0ALLS = 3\r\n"s + numbered_lines(85),
     "7",
     "AB\r\nC\nD\r\n" + numbered_lines(85) + "NUMBALLS = 7\r\n\r\n\r\n",
     {}},
    {"an empty settings file", "", "7", "", {"Input past end of file", 1}},
};

TEST_F(SettingsRewrite, EdgeCases) {
  for (const EdgeCase& c : kEdgeCases) {
    SCOPED_TRACE(c.name);
    FakePlatform m;
    redirect(m);
    m.files["USER.TXT"].bytes = c.user_txt;
    host::Host h{m};
    SharedVariables vars;
    vars.ball_count_text = std::string_view(c.count);
    const bool returned = !exit_code_of([&] { settings_rewrite(h, vars); });
    EXPECT_EQ(m.file("USER.TMP"), c.user_tmp);
    EXPECT_EQ(m.file("USER.TXT"), c.user_txt);
    EXPECT_EQ(m.open_count(), 0);
    if (c.ending.message.empty()) {
      EXPECT_TRUE(returned);
      EXPECT_EQ(m.output, "");
      EXPECT_EQ(m.commands.size(), 3u);
    } else {
      EXPECT_FALSE(returned);
      EXPECT_EQ(report_in(m.output), c.ending);
      EXPECT_TRUE(m.commands.empty());  // no rename runs
    }
  }
}

TEST_F(SettingsRewrite, AMissingSettingsFileEndsTheRunBeforeUserTmpIsMade) {
  EXPECT_FALSE(rewrite("7"));
  EXPECT_EQ(report_in(machine.output), (RunReport{"File not found", 1}));
  EXPECT_FALSE(machine.has_file("user.tmp"));
  EXPECT_TRUE(machine.commands.empty());
}

TEST_F(SettingsRewrite, AReadOnlyUserTmpIsRefused) {
  machine.files["USER.TXT"].bytes = numbered_lines(88);
  machine.files["USER.TMP"] = fake::FakeFile{"left over", true};
  EXPECT_FALSE(rewrite("7"));
  EXPECT_EQ(report_in(machine.output), (RunReport{"Path/File access error", 1}));
  EXPECT_EQ(machine.file("USER.TMP"), "left over");
  EXPECT_EQ(machine.file("USER.TXT"), numbered_lines(88));
  EXPECT_TRUE(machine.commands.empty());
}

TEST_F(SettingsRewrite, AnEarlierUserTmpIsAppendedTo) {
  machine.files["USER.TXT"].bytes = numbered_lines(88);
  machine.files["USER.TMP"].bytes = "OLD1\r\nOLD2\r\n\x1A";
  ASSERT_TRUE(rewrite("7"));
  EXPECT_EQ(machine.file("USER.TMP"),
            "OLD1\r\nOLD2\r\n" + numbered_lines(88) + "NUMBALLS = 7\r\n\r\n\r\n");
}

// A backup already there, the player's own or one that a run cut short
// left, would have the swap's renames refused and the restore's erases
// remove the player's files. Looked up before user.tmp is opened: the run
// ends there, no command runs, every file as found. The look-up's own
// refusals end it there too (a name that the host holds twice).
struct InTheWayCase {
  const char* what;
  void (*prepare)(FakePlatform&);
  RunReport report;
};

const InTheWayCase kInTheWay[] = {
    {"the player's own user.bak",
     [](FakePlatform& m) { m.files["USER.BAK"].bytes = "my own backup"; },
     {"File already exists", 1}},
    {"a param.bak left by an earlier run",
     [](FakePlatform& m) { m.files["PARAM.BAK"].bytes = "old parameters"; },
     {"File already exists", 1}},
    {"both",
     [](FakePlatform& m) {
       m.files["USER.BAK"].bytes = "old backup";
       m.files["PARAM.BAK"].bytes = "old parameters";
     },
     {"File already exists", 1}},
    {"a read-only, empty user.bak",
     [](FakePlatform& m) {
       m.files["USER.BAK"] = {"", true};
     },
     {"File already exists", 1}},
    {"a directory named param.bak",
     [](FakePlatform& m) { m.other_entries.insert("PARAM.BAK"); },
     {"File already exists", 1}},
    {"a user.bak that the look-up refuses",
     [](FakePlatform& m) { m.open_errors["USER.BAK"] = RunError::path_file_access_error; },
     {"Path/File access error", 1}},
    {"a param.dat that the look-up refuses",
     [](FakePlatform& m) { m.open_errors["PARAM.DAT"] = RunError::path_file_access_error; },
     {"Path/File access error", 1}},
    {"a disk that fails the look-up",
     [](FakePlatform& m) { m.open_errors["PARAM.BAK"] = RunError::disk_not_ready; },
     {"Disk not ready", 1}},
    // The settings file is opened first, as always.
    {"no user.txt beside a user.bak",
     [](FakePlatform& m) {
       m.files.erase("USER.TXT");
       m.files["USER.BAK"].bytes = "my own backup";
     },
     {"File not found", 1}},
};

TEST_F(SettingsRewrite, AnEntryInTheWayOfTheSwapEndsTheRunBeforeAnyFileIsTouched) {
  for (const InTheWayCase& c : kInTheWay) {
    SCOPED_TRACE(c.what);
    FakePlatform m;
    redirect(m);
    host::Host h{m};
    m.files["USER.TXT"].bytes = numbered_lines(88);
    m.files["PARAM.DAT"].bytes = "parameters";
    c.prepare(m);
    const auto before = m.files;
    SharedVariables shared;
    shared.ball_count_text = "7";
    EXPECT_EQ(exit_code_of([&] { settings_rewrite(h, shared); }), 0);
    EXPECT_EQ(report_in(m.output), c.report) << m.output;
    EXPECT_TRUE(m.commands.empty());
    EXPECT_TRUE(m.files == before) << "USER.TMP made: " << m.has_file("USER.TMP");
    EXPECT_EQ(m.open_count(), 0);
  }
}

TEST_F(SettingsRewrite, ALineOfAMegabyteIsCopiedWhole) {
  std::string long_line(1u << 20, 'x');
  machine.files["USER.TXT"].bytes = long_line + "\r\n" + numbered_lines(87);
  ASSERT_TRUE(rewrite("7"));
  EXPECT_EQ(machine.file("USER.TMP"),
            long_line + "\r\n" + numbered_lines(87) + "NUMBALLS = 7\r\n\r\n\r\n");
}

TEST_F(SettingsRewrite, AFullDiskDuringTheCopyReportsLabel1AndKeepsWhatFitted) {
  // 88 lines of 30 bytes: the first 512-byte buffer goes out during the copy.
  std::string lines;
  for (int i = 0; i < 88; ++i) lines += std::string(28, static_cast<char>('a' + i % 26)) + "\r\n";
  machine.files["USER.TXT"].bytes = lines;
  machine.disk_space = 300;
  EXPECT_FALSE(rewrite("7"));
  EXPECT_EQ(report_in(machine.output), (RunReport{"Disk full", 1}));
  EXPECT_EQ(machine.file("USER.TMP"), lines.substr(0, 300));
  EXPECT_TRUE(machine.commands.empty());
}

TEST_F(SettingsRewrite, AFullDiskAtTheCloseReportsLabel100) {
  // Everything fits in one buffer (88 x 3 + 18 bytes), which goes out at
  // the close.
  std::string lines;
  for (int i = 0; i < 88; ++i) lines += "A\r\n";
  machine.files["USER.TXT"].bytes = lines;
  machine.disk_space = 100;
  EXPECT_FALSE(rewrite("7"));
  EXPECT_EQ(report_in(machine.output), (RunReport{"Disk full", 100}));
  EXPECT_EQ(machine.file("USER.TMP"), lines.substr(0, 100));
  EXPECT_TRUE(machine.commands.empty());
}

TEST_F(SettingsRewrite, AnInterpreterThatCannotStartEndsTheRunAtThatCommand) {
  struct Case {
    RunError error;
    const char* message;
  };
  for (Case c : {Case{RunError::illegal_function_call, "Illegal function call"},
                 Case{RunError::out_of_memory, "Out of memory"}}) {
    SCOPED_TRACE(c.message);
    FakePlatform m;
    redirect(m);
    m.files["USER.TXT"].bytes = numbered_lines(88);
    m.command_error = c.error;
    host::Host h{m};
    SharedVariables vars;
    EXPECT_THROW(settings_rewrite(h, vars), FakeExit);
    EXPECT_EQ(report_in(m.output), (RunReport{c.message, 100}));
    ASSERT_EQ(m.commands.size(), 1u);  // the later renames never run
    EXPECT_EQ(m.commands[0].line, kSwap[0]);
    EXPECT_EQ(m.file("USER.TMP"), numbered_lines(88) + "NUMBALLS = \r\n\r\n\r\n");
  }
}

}  // namespace
}  // namespace vballs::launcher
