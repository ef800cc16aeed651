// The ways VBALLS.COM leaves its road early, in a real DOSBox with
// redirected input and output ("DUMP.COM < KEYS.TXT > OUT.TXT", DUMP.COM
// running VBALLS.COM and keeping its exit code): the report in OUT.TXT with
// its line label and layout, no key wait, exit code 0, and the game's files
// as the last completed step left them. DOSBox never raises a critical error
// (int 24h) itself: DUMP.COM's CRIT switch raises one on the settings file's
// open, with the answers that DOS allows for it.

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>

#include "tests/dos/dosbox_fixture.h"
#include "tests/support/rewritten_settings.h"
#include "tests/support/run_report.h"

namespace vballs::dos_test {
namespace {

using Files = std::map<std::string, std::string>;

struct FailureCase {
  const char* name;
  std::string keys;
  // DOSBox commands before the run (VER SET, SET), and the change to the game.
  std::vector<std::string> before;
  std::function<void(const fs::path&)> prepare;
  // OUT.TXT exactly, but that "ADDRESS" stands for any "SSSS:OOOO".
  std::string out;
  // The files afterwards, from the files before.
  std::function<void(const Files& before, const Files& after)> check;
  std::string dump_switch = "";
  // With a CRIT switch: the calls of VBALLS.COM's int 24h handler and its
  // last answer (0 Ignore, 1 Retry, 2 Abort, 3 Fail).
  int critical_calls = 0;
  int critical_answer = 0xFF;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

std::string report(const std::string& message, int label) {
  return "\r\n" + test_support::report_head(message, label) + "ADDRESS\r\n";
}

std::regex pattern_of(std::string text) {
  std::string escaped;
  for (char c : text) {
    if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) escaped += '\\';
    escaped += c;
  }
  std::size_t at = escaped.find("ADDRESS");
  if (at != std::string::npos) escaped.replace(at, 7, "[0-9A-F]{4}:[0-9A-F]{4}");
  return std::regex(escaped);
}

void untouched(const Files& before, const Files& after) {
  for (const auto& [name, content] : before) {
    auto now = after.find(name);
    ASSERT_NE(now, after.end()) << name << " is gone";
    EXPECT_EQ(now->second, content) << name << " was changed";
  }
  for (const char* working : {"USER.TMP", "USER.BAK", "PARAM.BAK"}) {
    EXPECT_EQ(after.count(working), 0u) << working;
  }
}

// Every file exactly as it was, none added.
void as_found(const Files& before, const Files& after) { EXPECT_EQ(after, before); }

const FailureCase kCases[] = {
    {"NoSettingsFile",
     "42\r",
     {},
     [](const fs::path& game) { fs::remove(game / "user.txt"); },
     report("File not found", 1),
     // The settings file is opened first: USER.TMP is never made.
     untouched},
    {"SettingsFileOf87Lines",
     "42\r",
     {},
     [](const fs::path& game) {
       test_support::write_file((game / "user.txt").string(), settings_of_lines(87));
     },
     report("Input past end of file", 1),
     [](const Files& before, const Files& after) {
       // The 87 lines but the NUMBALLS one, all written out; no rename ran.
       std::string copied = test_support::rewritten_settings(before.at("USER.TXT"), "");
       copied.resize(copied.size() - std::string("NUMBALLS = \r\n\r\n\r\n").size());
       ASSERT_EQ(after.count("USER.TMP"), 1u);
       EXPECT_EQ(after.at("USER.TMP"), copied);
       EXPECT_EQ(after.at("USER.TXT"), before.at("USER.TXT"));
       EXPECT_EQ(after.at("PARAM.DAT"), before.at("PARAM.DAT"));
       EXPECT_EQ(after.count("USER.BAK"), 0u);
     }},
    {"InputEndsAtThePrompt", "", {}, nullptr, report("Input past end of file", 1), untouched},
    {"CtrlCByteAtThePrompt", "12\x03", {}, nullptr, "*Break*", untouched},
    {"InputEndsAtTheKeyGate",
     "42\r",
     {},
     nullptr,
     // The ordinary end: nothing written, the files swapped for the game.
     "",
     [](const Files& before, const Files& after) {
       EXPECT_EQ(after.at("USER.TXT"),
                 test_support::rewritten_settings(before.at("USER.TXT"), "42"));
       EXPECT_EQ(after.at("USER.BAK"), before.at("USER.TXT"));
       EXPECT_EQ(after.at("PARAM.BAK"), before.at("PARAM.DAT"));
       EXPECT_EQ(after.count("PARAM.DAT"), 0u);
       EXPECT_EQ(after.count("USER.TMP"), 0u);
     }},
    // A backup already there, the player's own or one an earlier run left:
    // found by the DOS directory search in any letter case and of any
    // kind, before USER.TMP is made; no command runs.
    {"LeftOverSettingsBackup",
     "42\r",
     {},
     [](const fs::path& game) {
       test_support::write_file((game / "USER.BAK").string(), "MY OWN BACKUP\r\n");
     },
     report("File already exists", 1),
     as_found},
    {"ReadOnlyParametersBackupInLowerCase",
     "42\r",
     {},
     [](const fs::path& game) {
       test_support::write_file((game / "param.bak").string(), "OLDER PARAMETERS\r\n", 0444);
     },
     report("File already exists", 1),
     as_found},
    {"DirectoryNamedLikeTheSettingsBackup",
     "42\r",
     {},
     [](const fs::path& game) { fs::create_directory(game / "USER.BAK"); },
     report("File already exists", 1),
     as_found},
    // COMSPEC names no program: the first rename cannot start.
    {"MissingInterpreter",
     "42\r",
     {"SET COMSPEC=C:\\NOPE.COM"},
     nullptr,
     report("Illegal function call", 100),
     [](const Files& before, const Files& after) {
       ASSERT_EQ(after.count("USER.TMP"), 1u);
       EXPECT_EQ(after.at("USER.TMP"),
                 test_support::rewritten_settings(before.at("USER.TXT"), "42"));
       EXPECT_EQ(after.at("USER.TXT"), before.at("USER.TXT"));
       EXPECT_EQ(after.count("USER.BAK"), 0u);
     }},
    {"Dos2", "42\r", {"VER SET 2 0"}, nullptr, "\r\nRequires DOS 2.10 or later\r\n", untouched},
    // CR0's EM bit set, as on a 386 without a coprocessor: refused at once
    // (an x87 instruction would raise exception 7 for ever).
    {"X87SwitchedOff",
     "42\r",
     {},
     nullptr,
     "VBALLS needs a math coprocessor (80387 or compatible).\r\n",
     untouched,
     "NOFPU"},
    // A disk error on the settings file's open, failed where DOS allows it
    // (error 83), else ignored: the report names it either way.
    {"CriticalErrorFailed",
     "42\r",
     {},
     nullptr,
     report("Disk not ready", 1),
     untouched,
     "CRIT38F",
     1,
     3},
    {"CriticalErrorIgnored",
     "42\r",
     {},
     nullptr,
     report("Disk not ready", 1),
     untouched,
     "CRIT30F",
     1,
     0},
    // DOS 3.0 knows no Fail, and its AH says nothing of the answers: Ignore.
    {"CriticalErrorUnderDos3",
     "42\r",
     {"VER SET 3 0"},
     nullptr,
     report("Disk not ready", 1),
     untouched,
     "CRIT38F",
     1,
     0},
    // Only Retry and Abort allowed: a retry that succeeds is no failure.
    {"CriticalErrorRetriedAway",
     "42\r",
     {},
     nullptr,
     "",
     [](const Files& before, const Files& after) {
       EXPECT_EQ(after.at("USER.TXT"),
                 test_support::rewritten_settings(before.at("USER.TXT"), "42"));
       EXPECT_EQ(after.at("USER.BAK"), before.at("USER.TXT"));
     },
     "CRIT102",
     2,
     1},
    // A failure that stays, with nothing but Retry and Abort: three retries,
    // then DOS ends the program; the machine is given back all the same.
    {"CriticalErrorAborted",
     "42\r",
     {},
     nullptr,
     "\r\nDisk or device error: VBALLS ends, as DOS allows no other answer\r\n",
     untouched,
     "CRIT10F",
     4,
     2},
    {"CriticalErrorOnlyAbort",
     "42\r",
     {},
     nullptr,
     "\r\nDisk or device error: VBALLS ends, as DOS allows no other answer\r\n",
     untouched,
     "CRIT00F",
     1,
     2},
    // DOS 2.10 runs, up to the settings files, which need DOS 3.
    {"Dos2Point10",
     "42\r",
     {"VER SET 2 10"},
     nullptr,
     report("Advanced feature unavailable", 1),
     untouched},
};

class DosboxFailure : public DosboxTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(DosboxFailure, ReportsInOutputAndEndsWithCodeZero) {
  const FailureCase& c = GetParam();
  make_dos_game_dir(game(), false);
  if (c.prepare) c.prepare(game());
  Files before = dos_files_in(game());
  test_support::write_file((game() / "KEYS.TXT").string(), c.keys);
  std::vector<std::string> commands = c.before;
  commands.push_back("DUMP.COM " + c.dump_switch + " < KEYS.TXT > OUT.TXT");
  ASSERT_TRUE(run_dosbox(options(commands)));

  std::optional<DumpedScreen> screen = DumpedScreen::read(game() / "SCREEN.DAT");
  ASSERT_TRUE(screen) << "DUMP.COM left no SCREEN.DAT";
  EXPECT_EQ(screen->bios(kRan), 1) << "DUMP.COM could not run VBALLS.COM";
  EXPECT_EQ(screen->bios(kExitCode), 0);
  EXPECT_TRUE(screen->machine_given_back()) << screen->describe();
  EXPECT_EQ(screen->bios(kCriticalCalls), c.critical_calls);
  EXPECT_EQ(screen->bios(kCriticalAnswer), c.critical_answer);

  Files after = dos_files_in(game());
  std::string out = after["OUT.TXT"];
  EXPECT_TRUE(std::regex_match(out, pattern_of(c.out))) << "OUT.TXT: [" << out << "]\n"
                                                        << screen->describe();
  for (const char* ours : {"OUT.TXT", "KEYS.TXT", "SCREEN.DAT"}) {
    before.erase(ours);
    after.erase(ours);
  }
  c.check(before, after);
}

INSTANTIATE_TEST_SUITE_P(Runs, DosboxFailure, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vballs::dos_test
