#pragma once

// A game directory for DOSBox's drive C: the demo game's files, VBALLS.COM
// and the test programs; the files as DOS named them after a run; and the
// screen that DUMP.COM saved.

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "tests/dos/programs/screen_dump.h"

namespace vballs::dos_test {

namespace fs = std::filesystem;

// What the build made: empty paths where it did not.
fs::path vballs_com();
fs::path test_program(const std::string& name);  // "DUMP.COM", "MOMENT.COM", "PAGEONE.COM"
fs::path demo_game_dir();
// Why the DOS programs cannot be had; empty when they are all built.
std::string why_dos_programs_missing();

// Fills `dir` with the demo game (names as built, in lower case), VBALLS.COM
// and DUMP.COM. With `moment`, VORTANO.EXE is MOMENT.COM and the demo game
// is DEMO.EXE, which MOMENT.COM runs after saving what the game finds.
void make_dos_game_dir(const fs::path& dir, bool moment);

// The regular files of `dir` by upper-case name, as DOS sees them: DOSBox
// gives the files it creates or renames upper-case names on the host.
std::map<std::string, std::string> dos_files_in(const fs::path& dir);

// A settings file of `lines` lines that DOS's line rules read as such, one
// of them a NUMBALLS line.
std::string settings_of_lines(int lines);

// SCREEN.DAT: rows and columns count from 1.
class DumpedScreen {
 public:
  static std::optional<DumpedScreen> read(const fs::path& file);
  // The same from the dump's bytes.
  static std::optional<DumpedScreen> of_bytes(std::string_view bytes);

  std::uint8_t code(int row, int column) const { return bytes_[offset(row, column)]; }
  std::uint8_t attribute(int row, int column) const { return bytes_[offset(row, column) + 1]; }
  std::uint8_t bios(dos_test::BiosByte which) const { return bytes_[kScreenBytes + which]; }
  // The BIOS cursor, from 1.
  int cursor_row() const { return bios(kCursorRow) + 1; }
  int cursor_column() const { return bios(kCursorColumn) + 1; }
  // CH and CL of the cursor shape.
  std::uint16_t cursor_shape() const {
    return static_cast<std::uint16_t>(bios(kCursorStart) << 8 | bios(kCursorEnd));
  }
  bool blinking_enabled() const { return (bios(kModeControl) & 0x20) != 0; }
  // DOS's Ctrl+Break checking as DUMP.COM left it (on), the vectors and the
  // timer's rate as before the run.
  bool machine_given_back() const {
    return bios(kBreakChecking) == 1 && bios(kVectorsKept) == 1 && bios(kTimerNormal) == 1;
  }
  // The codes of a row as text (code page 437 bytes), without trailing blanks.
  std::string row_text(int row) const;
  // Every row with its attributes, for a failure message.
  std::string describe() const;

 private:
  static std::size_t offset(int row, int column) {
    return static_cast<std::size_t>(((row - 1) * 80 + (column - 1)) * 2);
  }
  std::array<std::uint8_t, kDumpBytes> bytes_{};
};

}  // namespace vballs::dos_test
