#include "tests/e2e/game_road.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/e2e/title_picture.h"

namespace vballs::e2e {

namespace fs = std::filesystem;

namespace {

// Checks one file against what it must be: none means absent.
void check(std::string& faults, const GameFiles& files, const std::string& name,
           const std::optional<std::string>& content, std::optional<bool> read_only = {}) {
  const GameFile* file = find_file(files, name);
  if (!content) {
    if (file != nullptr) faults += name + " must be absent\n";
    return;
  }
  if (file == nullptr) {
    faults += name + " is missing\n";
    return;
  }
  if (file->content != *content) {
    faults += name + " holds other bytes than it must (" + std::to_string(file->content.size()) +
              " bytes, want " + std::to_string(content->size()) + ")\n";
  }
  if (read_only && file->read_only != *read_only) {
    faults += name + (*read_only ? " must be read-only\n" : " must be writable\n");
  }
}

::testing::AssertionResult verdict(const std::string& faults, const GameFiles& files) {
  if (faults.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << faults << "the files:\n" << listing(files);
}

std::vector<std::string> score_names(const GameFiles& files) {
  std::vector<std::string> names;
  for (const auto& [name, file] : files) {
    if (name.rfind("score", 0) == 0 && name.size() > 4 &&
        name.compare(name.size() - 4, 4, ".dat") == 0) {
      names.push_back(name);
    }
  }
  return names;
}

}  // namespace

GameRoad::GameRoad(InputKind input, std::vector<std::string> environment,
                   std::optional<std::string> comspec, GameProgram game)
    : GameRoad(
          SessionOptions{
              .comspec = std::move(comspec), .environment = std::move(environment), .input = input},
          game) {}

GameRoad::GameRoad(SessionOptions options, GameProgram game)
    : origin_(make_game_dir(scratch_.subdir("work"))),
      interpreter_(scratch_.path()),
      paced_(scratch_.subdir("pace")) {
  if (game == GameProgram::reading) {
    const fs::path program = fs::path(scratch_.subdir("work")) / "vortano.exe";
    fs::copy_file(VBALLS_E2E_READING_GAME, program, fs::copy_options::overwrite_existing);
    ::chmod(program.c_str(), 0755);
  }
  before_ = read_game_files(scratch_.subdir("work"));
  std::vector<std::string> entries = interpreter_.environment();
  entries.push_back(paced_.environment());
  entries.push_back("VBALLS_E2E_GAME_KEYS=" + (scratch_ / "game-keys"));
  entries.insert(entries.end(), options.environment.begin(), options.environment.end());
  options.working_dir = scratch_.subdir("work");
  options.home = scratch_.subdir("home");
  if (!options.comspec) options.comspec = interpreter_.program.string();
  options.environment = std::move(entries);
  session_ = std::make_unique<PtySession>(std::move(options));
}

void GameRoad::replace_file(std::string_view lower_case_name, std::string_view content) {
  fs::path file = fs::path(work_dir()) / lower_case_name;
  for (const fs::directory_entry& entry : fs::directory_iterator(work_dir())) {
    std::string name = entry.path().filename().string();
    std::string lower_name = name;
    for (char& ch : lower_name)
      ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (lower_name == lower_case_name) file = entry.path();
  }
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  out.close();
  before_ = read_game_files(work_dir());
}

std::string GameRoad::game_keys() const { return read_bytes(scratch_ / "game-keys").value_or(""); }

GameFiles GameRoad::at_the_game() const {
  GameFiles files = read_game_files(interpreter_.snapshot);
  files.erase("modes");
  std::istringstream modes(read_bytes(interpreter_.snapshot / "modes").value_or(""));
  for (std::string mode, name; modes >> mode >> name;) {
    std::string lower_name = name;
    for (char& ch : lower_name)
      ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    auto it = files.find(lower_name);
    if (it != files.end()) it->second.read_only = (std::stoi(mode, nullptr, 8) & 0222) == 0;
  }
  return files;
}

std::string GameRoad::swap_faults(const GameFiles& files, const std::string& count,
                                  bool scores_read_only) const {
  std::string faults;
  const std::string& settings = find_file(before_, "user.txt")->content;
  check(faults, files, "user.txt", rewritten_settings(settings, count));
  check(faults, files, "user.bak", settings);
  check(faults, files, "user.tmp", std::nullopt);
  check(faults, files, "param.dat", std::nullopt);
  check(faults, files, "param.bak", find_file(before_, "param.dat")->content);
  for (const std::string& score : score_names(before_)) {
    const GameFile* was = find_file(before_, score);
    check(faults, files, score, was->content, scores_read_only || was->read_only);
  }
  return faults;
}

::testing::AssertionResult GameRoad::swapped(const GameFiles& files,
                                             const std::string& count) const {
  return verdict(swap_faults(files, count, false), files);
}

::testing::AssertionResult GameRoad::ready_for_the_game(const GameFiles& files,
                                                        const std::string& count) const {
  std::string faults = swap_faults(files, count, true);
  if (score_names(before_).empty()) faults += "the game directory has no score files\n";
  return verdict(faults, files);
}

::testing::AssertionResult GameRoad::restored(const GameFiles& files) const {
  std::string faults;
  for (const auto& [name, file] : before_) {
    check(faults, files, name, file.content, file.read_only);
  }
  for (const auto& [name, file] : files) {
    if (find_file(before_, name) == nullptr) faults += name + " is left over\n";
  }
  return verdict(faults, files);
}

::testing::AssertionResult GameRoad::ran_commands(std::size_t count) const {
  std::vector<std::string> runs = interpreter_.runs();
  std::string work = fs::canonical(scratch_.subdir("work")).string();
  std::string faults;
  for (std::size_t i = 0; i < std::max(count, runs.size()); ++i) {
    std::string want = i < count ? "2\t/C\t" + whole_road_commands()[i] + "\t" + work : "(none)";
    std::string got = i < runs.size() ? runs[i] : "(none)";
    if (want != got)
      faults += "run " + std::to_string(i + 1) + ": want [" + want + "] got [" + got + "]\n";
  }
  if (faults.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << faults;
}

::testing::AssertionResult shows_key_gate(const VtermScreen& screen, int row) {
  const int first = 23;
  const int last = first + static_cast<int>(kKeyGate.size()) - 1;
  if (screen.text(row, 1, last) != std::string(22, ' ') + std::string(kKeyGate)) {
    return ::testing::AssertionFailure()
           << "row " << row << " is [" << screen.trimmed_row(row) << "]\n"
           << screen.dump();
  }
  for (int column = first; column <= last; ++column) {
    ScreenCell cell = screen.cell(row, column);
    if (cell.glyph != U' ' && cell.attribute() != kBlinkingYellow) {
      return ::testing::AssertionFailure() << "column " << column << " has attribute " << std::hex
                                           << int{cell.attribute()} << "\n"
                                           << screen.dump();
    }
  }
  return ::testing::AssertionSuccess();
}

void expect_the_whole_road(GameRoad& road, const std::string& count) {
  PtySession& session = road.session();
  std::optional<int> code = session.wait_exit();
  ASSERT_TRUE(code.has_value()) << "still running:\n" << session.describe();
  EXPECT_EQ(*code, 0) << session.describe();
  EXPECT_TRUE(road.ran_commands(10));
  EXPECT_TRUE(road.ready_for_the_game(road.at_the_game(), count));
  EXPECT_TRUE(road.restored(road.now()));
}

}  // namespace vballs::e2e
