#include "tests/e2e/game_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "tests/support/road_commands.h"

namespace vballs::e2e {

namespace fs = std::filesystem;

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

void write_bytes(const fs::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A settings file of 100 lines with ball-count lines inside and beyond the
// first 88, and a key spelt another way that must be kept.
std::string fixture_settings() {
  std::string text;
  for (int line = 1; line <= 100; ++line) {
    if (line == 7) {
      text += "NUMBALLS = 5";
    } else if (line == 20) {
      text += "numballs = 9";
    } else if (line == 95) {
      text += "NUMBALLS = 99";
    } else {
      text += "SETTING" + std::to_string(line) + " = " + std::to_string(line * 3);
    }
    text += "\r\n";
  }
  return text;
}

}  // namespace

std::optional<fs::path> demo_game_dir() {
  fs::path dir = VBALLS_E2E_DEMO_GAME;
  std::error_code ignored;
  if (fs::is_directory(dir, ignored) && find_file(read_game_files(dir), "user.txt") != nullptr) {
    return dir;
  }
  return std::nullopt;
}

std::string make_game_dir(const fs::path& dir) {
  fs::create_directories(dir);
  if (std::optional<fs::path> demo = demo_game_dir()) {
    fs::copy(*demo, dir, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    return "a copy of the demo game " + demo->string();
  }
  write_bytes(dir / "user.txt", fixture_settings());
  write_bytes(dir / "param.dat", "PARAMETERS 3 1 4 1 5\r\n");
  write_bytes(dir / "score1.dat", "SCORES OF TABLE ONE\r\n");
  write_bytes(dir / "score2.dat", "SCORES OF TABLE TWO\r\n");
  write_bytes(dir / "vortano.exe", std::string("MZ") + '\x90' + '\0' + " the game stands outside");
  return "a game directory written by the test";
}

std::optional<std::string> read_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

GameFiles read_game_files(const fs::path& dir) {
  GameFiles files;
  std::error_code ignored;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir, ignored)) {
    if (!entry.is_regular_file(ignored)) continue;
    struct stat info {};
    if (::stat(entry.path().c_str(), &info) != 0) continue;
    GameFile file;
    file.content = read_bytes(entry.path()).value_or("");
    file.read_only = (info.st_mode & 0222) == 0;
    files[lower(entry.path().filename().string())] = file;
  }
  return files;
}

std::string listing(const GameFiles& files) {
  std::string out;
  for (const auto& [name, file] : files) {
    out += "  " + name + (file.read_only ? " (read-only)" : "") + ", " +
           std::to_string(file.content.size()) + " bytes\n";
  }
  return out;
}

const GameFile* find_file(const GameFiles& files, std::string_view lower_case_name) {
  auto it = files.find(std::string(lower_case_name));
  return it == files.end() ? nullptr : &it->second;
}

RecordingInterpreter::RecordingInterpreter(const fs::path& scratch_root)
    : program(VBALLS_E2E_RECORDER),
      log(scratch_root / "commands.log"),
      snapshot(scratch_root / "at-the-game") {}

std::vector<std::string> RecordingInterpreter::environment() const {
  return {"VBALLS_E2E_LOG=" + log.string(), "VBALLS_E2E_SNAPSHOT=" + snapshot.string()};
}

std::vector<std::string> RecordingInterpreter::runs() const {
  std::vector<std::string> lines;
  std::istringstream in(read_bytes(log).value_or(""));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> RecordingInterpreter::command_lines() const {
  std::vector<std::string> lines;
  for (const std::string& run : runs()) {
    // argc, "/C", the command line, the working directory.
    std::vector<std::string> fields;
    std::istringstream in(run);
    for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
    lines.push_back(fields.size() >= 3 ? fields[2] : run);
  }
  return lines;
}

const std::vector<std::string>& whole_road_commands() {
  static const std::vector<std::string> kCommands(test_support::kRoad.begin(),
                                                  test_support::kRoad.end());
  return kCommands;
}

std::filesystem::path game_file_path(const std::filesystem::path& dir,
                                     std::string_view lower_case_name) {
  for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name == lower_case_name) return entry.path();
  }
  return dir / lower_case_name;
}

}  // namespace vballs::e2e
