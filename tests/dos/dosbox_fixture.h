#pragma once

// The fixture of the DOSBox tests: a scratch game directory for drive C and
// a HOME for DOSBox, skipped with the reason where DOSBox or the DOS
// programs are missing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/dos/dos_game.h"
#include "tests/dos/dosbox_process.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_files.h"

namespace vballs::dos_test {

class DosboxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string why = why_dos_programs_missing(); !why.empty()) GTEST_SKIP() << why;
    if (const std::string& why = why_dosbox_cannot_run(); !why.empty()) GTEST_SKIP() << why;
  }

  fs::path game() const { return scratch_.subdir("c"); }
  fs::path home() const { return scratch_.subdir("home"); }
  std::string game_file(const std::string& name) const {
    return test_support::read_file((game() / name).string());
  }

  DosboxOptions options(std::vector<std::string> commands) const {
    DosboxOptions o;
    o.drive_c = game();
    o.home = home();
    o.commands = std::move(commands);
    return o;
  }

  test_support::ScratchDir scratch_{"vballs-dosbox-"};
};

}  // namespace vballs::dos_test
