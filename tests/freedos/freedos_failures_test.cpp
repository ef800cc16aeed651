// Critical errors that DOS really raises, and runs one after another in one
// boot: the game's files on a write-protected floppy, the floppy taken out
// at the prompt, each ending in the error report with the machine given
// back; and a second run after a break, with a DOS command after each, that
// finds nothing of the first left hooked and the timer at its normal rate.

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tests/freedos/freedos_fixture.h"
#include "tests/freedos/lane_screens.h"
#include "tests/support/run_report.h"

namespace vballs::freedos_test {
namespace {

class FreedosFailures : public FreedosTest {};

using test_support::report_head;

TEST_F(FreedosFailures, WriteProtectedGameFloppyGivesPermissionDenied) {
  game_floppy().put_game("", false);
  const std::map<std::string, std::string> before = game_floppy().files("");
  MachineOptions options;
  options.game_floppy_read_only = true;
  ASSERT_TRUE(boot({"B:", "DUMP.COM A:\\SCREEN.DAT"}, options));
  QemuMachine& pc = machine();
  ASSERT_TRUE(pc.wait_for_screen([](const auto& s) { return prompt_holds(s, ""); }))
      << pc.describe();
  pc.type("42\r");
  ASSERT_TRUE(pc.wait_for_text(kHitAnyKey)) << pc.describe();
  EXPECT_TRUE(shows(pc.screen(), report_head("Permission denied", 1))) << pc.describe();
  ASSERT_TRUE(pc.dismiss_end_of_run()) << pc.describe();
  ASSERT_TRUE(finish());
  EXPECT_EQ(game_floppy().files(""), before);
  EXPECT_TRUE(ended_with_the_machine_given_back());
}

// FreeDOS answers the open of USER.TXT on the emptied drive with a critical
// error, but not "drive not ready": one of the disk failures that the
// program reports as "Device I/O error".
TEST_F(FreedosFailures, FloppyTakenOutAtThePromptGivesTheDiskFailureFreedosReports) {
  game_floppy().put_game("", false);
  boot_floppy().put(dos_test::test_program("DUMP.COM"), "DUMP.COM");
  ASSERT_TRUE(boot({"B:", "A:\\DUMP.COM A:\\SCREEN.DAT"}));
  QemuMachine& pc = machine();
  ASSERT_TRUE(pc.wait_for_screen([](const auto& s) { return prompt_holds(s, ""); }))
      << pc.describe();
  std::string ejected = pc.monitor("eject -f floppy1");
  pc.type("42\r");
  ASSERT_TRUE(pc.wait_for_text(kHitAnyKey)) << ejected << "\n" << pc.describe();
  EXPECT_TRUE(shows(pc.screen(), report_head("Device I/O error", 1))) << pc.describe();
  ASSERT_TRUE(pc.dismiss_end_of_run()) << pc.describe();
  ASSERT_TRUE(finish());
  EXPECT_TRUE(ended_with_the_machine_given_back());
}

TEST_F(FreedosFailures, ASecondRunAfterABreakFindsTheMachineAsItWas) {
  boot_floppy().put_game(kGameDir, false);
  const std::map<std::string, std::string> before = boot_floppy().files(kGameDir);
  ASSERT_TRUE(boot({"cd \\GAME", "DUMP.COM A:\\RUN1.DAT", "ver", "DUMP.COM A:\\RUN2.DAT", "ver"}));
  QemuMachine& pc = machine();
  ASSERT_TRUE(pc.wait_for_screen([](const auto& s) { return prompt_holds(s, ""); }))
      << pc.describe();
  pc.press("ctrl-pause");
  ASSERT_TRUE(pc.wait_for_text(kHitAnyKey)) << pc.describe();
  ASSERT_TRUE(pc.dismiss_end_of_run()) << pc.describe();
  // FreeCom's VER between the runs, then the whole road.
  ASSERT_TRUE(pc.wait_for_screen([](const auto& s) { return prompt_holds(s, ""); }))
      << pc.describe();
  pc.type("42\r");
  ASSERT_TRUE(pc.wait_for_text(kKeyGateText)) << pc.describe();
  pc.type(" ");
  // VER ran after the second run too: "FreeCom version" stands above the
  // end mark.
  ASSERT_TRUE(pc.wait_for_text(kDone)) << pc.describe();
  EXPECT_TRUE(shows(pc.screen(), "FreeCom version")) << pc.describe();
  ASSERT_TRUE(finish());
  for (const char* name : {"RUN1.DAT", "RUN2.DAT"}) {
    std::optional<dos_test::DumpedScreen> end = dump(name);
    ASSERT_TRUE(end) << name;
    EXPECT_EQ(end->bios(dos_test::kExitCode), 0) << name;
    EXPECT_TRUE(end->machine_given_back()) << name << "\n" << end->describe();
  }
  std::map<std::string, std::string> after = boot_floppy().files(kGameDir);
  for (const char* name : {"USER.TXT", "PARAM.DAT"})
    EXPECT_EQ(after[name], before.at(name)) << name;
  for (const char* working : {"USER.TMP", "USER.BAK", "PARAM.BAK"}) {
    EXPECT_EQ(after.count(working), 0u) << working;
  }
}

// A backup already in the game's directory, the player's own or one that
// an earlier run left: the DOS directory search finds it hidden, system,
// read-only or a directory, before USER.TMP is made. The run ends with
// "File already exists", no command runs and every entry stays as found,
// its attributes too.
struct BackupCase {
  const char* name;
  // The change to A:\GAME, by the mtools arguments that make it.
  std::vector<std::vector<std::string>> make;
};

void PrintTo(const BackupCase& c, std::ostream* os) { *os << c.name; }

const BackupCase kBackups[] = {
    {"HiddenSystemSettingsBackup",
     {{"mcopy", "::/GAME/USER.TXT", "::/GAME/USER.BAK"},
      {"mattrib", "+h", "+s", "::/GAME/USER.BAK"}}},
    {"ReadOnlyHiddenParametersBackup",
     {{"mcopy", "::/GAME/PARAM.DAT", "::/GAME/PARAM.BAK"},
      {"mattrib", "+r", "+h", "::/GAME/PARAM.BAK"}}},
    {"DirectoryNamedLikeTheParametersBackup", {{"mmd", "::/GAME/PARAM.BAK"}}},
};

class FreedosBackupThere : public FreedosTest, public ::testing::WithParamInterface<BackupCase> {};

TEST_P(FreedosBackupThere, EndsTheRunBeforeAnyFileIsTouched) {
  boot_floppy().put_game(kGameDir, false);
  for (std::vector<std::string> arguments : GetParam().make) {
    arguments.insert(arguments.begin() + 1, {"-i", boot_floppy().path().string()});
    ASSERT_TRUE(mtools(arguments)) << arguments.front();
  }
  const std::map<std::string, std::string> before = boot_floppy().files(kGameDir);
  const std::map<std::string, std::string> attributes = boot_floppy().attributes(kGameDir);
  ASSERT_TRUE(boot({"cd \\GAME", "DUMP.COM A:\\SCREEN.DAT"}));
  QemuMachine& pc = machine();
  ASSERT_TRUE(pc.wait_for_screen([](const auto& s) { return prompt_holds(s, ""); }))
      << pc.describe();
  pc.type("42\r");
  ASSERT_TRUE(pc.wait_for_text(kHitAnyKey)) << pc.describe();
  EXPECT_TRUE(shows(pc.screen(), report_head("File already exists", 1))) << pc.describe();
  ASSERT_TRUE(pc.dismiss_end_of_run()) << pc.describe();
  ASSERT_TRUE(finish());
  EXPECT_EQ(boot_floppy().files(kGameDir), before);
  EXPECT_EQ(boot_floppy().attributes(kGameDir), attributes);
  EXPECT_TRUE(ended_with_the_machine_given_back());
}

INSTANTIATE_TEST_SUITE_P(Runs, FreedosBackupThere, ::testing::ValuesIn(kBackups),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vballs::freedos_test
