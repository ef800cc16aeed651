#pragma once

// The fixture of the FreeDOS tests: a scratch folder with the test's own
// copy of the boot floppy (and, when asked, a game floppy as B:), QEMU on
// them, and the lines AUTOEXEC.BAT runs. Skipped with the reason where the
// FreeDOS files, QEMU, mtools or the DOS programs are missing.
//
// The game lives in A:\GAME (or on B:), PATH is A:\ (FreeCom and ATTRIB),
// and the last line of every AUTOEXEC.BAT writes kDone, which the tests
// wait for before they end QEMU and read the floppies.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/freedos/freedos_disks.h"
#include "tests/freedos/qemu_machine.h"
#include "tests/support/scratch_dir.h"

namespace vballs::freedos_test {

inline constexpr const char* kDone = "AUTOEXEC DONE";
inline constexpr const char* kGameDir = "GAME";

class FreedosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string why = why_freedos_cannot_run(); !why.empty()) GTEST_SKIP() << why;
    boot_ = std::make_unique<Floppy>(Floppy::boot_copy(scratch_ / "boot.img"));
  }

  Floppy& boot_floppy() { return *boot_; }
  Floppy& game_floppy() {
    if (!game_) game_ = std::make_unique<Floppy>(Floppy::blank(scratch_ / "game.img"));
    return *game_;
  }
  fs::path scratch(const std::string& name) const { return scratch_ / name; }

  // AUTOEXEC.BAT: `lines` after the set-up, then the end mark. Boots QEMU
  // and waits for FreeCom to run it.
  ::testing::AssertionResult boot(const std::vector<std::string>& lines,
                                  MachineOptions options = {}) {
    std::vector<std::string> autoexec = {"@echo off", "set PATH=A:\\"};
    autoexec.insert(autoexec.end(), lines.begin(), lines.end());
    autoexec.push_back(std::string("echo ") + kDone);
    boot_->autoexec(autoexec);
    options.boot_floppy = boot_->path();
    if (game_) options.game_floppy = game_->path();
    options.work = scratch_.subdir("qemu");
    options.end_mark = kDone;
    machine_ = std::make_unique<QemuMachine>(options);
    if (!machine_->start()) return ::testing::AssertionFailure() << machine_->describe();
    return ::testing::AssertionSuccess();
  }

  QemuMachine& machine() { return *machine_; }

  // Waits for the end mark, then ends QEMU so that the floppies can be read.
  ::testing::AssertionResult finish() {
    if (!machine_->wait_for_screen([](const dos_test::DumpedScreen& s) {
          return text_of(s).find(kDone) != std::string::npos;
        })) {
      return ::testing::AssertionFailure() << "AUTOEXEC.BAT did not end\n" << machine_->describe();
    }
    if (!machine_->quit()) return ::testing::AssertionFailure() << machine_->describe();
    return ::testing::AssertionSuccess();
  }

  // A file that DUMP.COM wrote to A:\, read back after QEMU ended.
  std::optional<dos_test::DumpedScreen> dump(const std::string& name) {
    std::map<std::string, std::string> root = boot_->files("");
    auto found = root.find(name);
    if (found == root.end()) return std::nullopt;
    return dos_test::DumpedScreen::of_bytes(found->second);
  }

  // VBALLS.COM's end as DUMP.COM saw it once QEMU has ended: exit code 0,
  // and the machine given back as it was found.
  ::testing::AssertionResult ended_with_the_machine_given_back() {
    std::optional<dos_test::DumpedScreen> end = dump("SCREEN.DAT");
    if (!end) return ::testing::AssertionFailure() << "DUMP.COM left no SCREEN.DAT";
    if (end->bios(dos_test::kExitCode) != 0) {
      return ::testing::AssertionFailure()
             << "exit code " << static_cast<int>(end->bios(dos_test::kExitCode));
    }
    if (!end->machine_given_back()) return ::testing::AssertionFailure() << end->describe();
    return ::testing::AssertionSuccess();
  }

  test_support::ScratchDir scratch_{"vballs-freedos-"};
  std::unique_ptr<Floppy> boot_;
  std::unique_ptr<Floppy> game_;
  std::unique_ptr<QemuMachine> machine_;
};

}  // namespace vballs::freedos_test
