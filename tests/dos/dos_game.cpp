#include "tests/dos/dos_game.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "tests/support/test_files.h"

namespace vballs::dos_test {
namespace {

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

bool is_file(const fs::path& path) {
  std::error_code ignored;
  return fs::is_regular_file(path, ignored);
}

void copy_in(const fs::path& from, const fs::path& to) {
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  fs::permissions(to, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                          fs::perms::others_read);
}

}  // namespace

fs::path vballs_com() { return VBALLS_DOS_COM; }
fs::path test_program(const std::string& name) { return fs::path(VBALLS_DOS_TEST_PROGRAMS) / name; }
fs::path demo_game_dir() { return VBALLS_DOS_DEMO_GAME; }

std::string why_dos_programs_missing() {
  for (const fs::path& needed : {vballs_com(), test_program("DUMP.COM"), test_program("MOMENT.COM"),
                                 demo_game_dir() / "vortano.exe", demo_game_dir() / "user.txt"}) {
    if (!is_file(needed)) return needed.string() + " has not been built";
  }
  return "";
}

void make_dos_game_dir(const fs::path& dir, bool moment) {
  fs::create_directories(dir);
  for (const auto& entry : fs::directory_iterator(demo_game_dir())) {
    if (entry.is_regular_file()) copy_in(entry.path(), dir / entry.path().filename());
  }
  copy_in(vballs_com(), dir / "VBALLS.COM");
  copy_in(test_program("DUMP.COM"), dir / "DUMP.COM");
  if (moment) {
    fs::rename(dir / "vortano.exe", dir / "DEMO.EXE");
    copy_in(test_program("MOMENT.COM"), dir / "VORTANO.EXE");
  }
}

std::map<std::string, std::string> dos_files_in(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    files[upper(entry.path().filename().string())] = test_support::read_file(entry.path().string());
  }
  return files;
}

std::string settings_of_lines(int lines) {
  std::string text;
  for (int line = 1; line <= lines; ++line) {
    text += line == 30 ? "NUMBALLS = 7"
                       : "SETTING" + std::to_string(line) + " = " + std::to_string(line * 2);
    text += "\r\n";
  }
  return text;
}

std::optional<DumpedScreen> DumpedScreen::read(const fs::path& file) {
  return of_bytes(test_support::read_file(file.string()));
}

std::optional<DumpedScreen> DumpedScreen::of_bytes(std::string_view bytes) {
  if (bytes.size() != kDumpBytes) return std::nullopt;
  DumpedScreen screen;
  for (std::size_t i = 0; i < kDumpBytes; ++i) {
    screen.bytes_[i] = static_cast<std::uint8_t>(bytes[i]);
  }
  return screen;
}

std::string DumpedScreen::row_text(int row) const {
  std::string text;
  for (int column = 1; column <= 80; ++column) text.push_back(static_cast<char>(code(row, column)));
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string DumpedScreen::describe() const {
  std::ostringstream out;
  for (int row = 1; row <= 25; ++row) {
    char label[8];
    std::snprintf(label, sizeof label, "%2d|", row);
    out << label;
    for (int column = 1; column <= 80; ++column) {
      std::uint8_t c = code(row, column);
      out << (c >= 32 && c < 127 ? static_cast<char>(c) : '.');
    }
    out << "|";
    // Runs of one attribute: "07x22 8Ex37 ...".
    int column = 1;
    while (column <= 80) {
      int end = column;
      while (end < 80 && attribute(row, end + 1) == attribute(row, column)) ++end;
      char run[16];
      std::snprintf(run, sizeof run, " %02Xx%d", attribute(row, column), end - column + 1);
      out << run;
      column = end + 1;
    }
    out << "\n";
  }
  char bios_line[240];
  std::snprintf(bios_line, sizeof bios_line,
                "mode %02X, %d columns, %d rows, cursor row %d column %d, shape %04X, "
                "mode control %02X, ran %d, exit code %d, break checking %d, vectors kept %d, "
                "timer normal %d\n",
                bios(kMode), bios(kColumns), bios(kRowsLessOne) + 1, cursor_row(), cursor_column(),
                cursor_shape(), bios(kModeControl), bios(kRan), bios(kExitCode),
                bios(kBreakChecking), bios(kVectorsKept), bios(kTimerNormal));
  out << bios_line;
  return out.str();
}

}  // namespace vballs::dos_test
