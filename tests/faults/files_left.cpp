#include "tests/faults/files_left.h"

#include <algorithm>

namespace vballs::faults {

using e2e::find_file;
using e2e::rewritten_settings;

namespace {

// What the changing game does to the files it is given.
constexpr std::string_view kGameSettingsLine = "LEFT BY THE GAME\r\n";
constexpr std::string_view kGameParameters = "PARAMETERS LEFT BY THE GAME\r\n";

}  // namespace

std::string content_of(const GameFiles& files, std::string_view name) {
  const GameFile* file = find_file(files, name);
  return file != nullptr ? file->content : std::string();
}

bool has(const GameFiles& files, std::string_view name) {
  return find_file(files, name) != nullptr;
}

bool is_score(const std::string& name) {
  return name.rfind("score", 0) == 0 && name.size() > 4 &&
         name.compare(name.size() - 4, 4, ".dat") == 0;
}

Reached after_commands(int done) {
  static constexpr Reached kRows[] = {
      Reached::copied,
      Reached::user_saved,
      Reached::settings_installed,
      Reached::swapped,
      Reached::scores_protected,
      Reached::played,
      Reached::scores_unprotected,
      Reached::settings_erased,
      Reached::settings_restored,
      Reached::parameters_erased,
      Reached::restored,
  };
  return kRows[done];
}

GameFiles files_left(const GameFiles& before, Reached row, std::string_view count,
                     const std::string& tmp) {
  const std::string settings = content_of(before, "user.txt");
  const std::string parameters = content_of(before, "param.dat");
  const std::string rewritten = rewritten_settings(settings, count);
  GameFiles files = before;
  const auto put = [&](const std::string& name, std::string content) {
    files[name] = GameFile{std::move(content), false};
  };
  const auto scores_read_only = [&](bool read_only) {
    for (auto& [name, file] : files) {
      if (is_score(name)) file.read_only = read_only || find_file(before, name)->read_only;
    }
  };
  const int step = static_cast<int>(row);
  if (row == Reached::copying) put("user.tmp", tmp);
  if (row == Reached::copied) put("user.tmp", rewritten);
  if (row == Reached::user_saved) {
    files.erase("user.txt");
    put("user.tmp", rewritten);
    put("user.bak", settings);
  }
  if (step >= static_cast<int>(Reached::settings_installed)) {
    put("user.txt", rewritten);
    put("user.bak", settings);
  }
  if (step >= static_cast<int>(Reached::swapped)) {
    files.erase("param.dat");
    put("param.bak", parameters);
  }
  if (step >= static_cast<int>(Reached::scores_protected)) scores_read_only(true);
  if (step >= static_cast<int>(Reached::played)) {
    put("user.txt", rewritten + std::string(kGameSettingsLine));
    put("param.dat", std::string(kGameParameters));
  }
  if (step >= static_cast<int>(Reached::scores_unprotected)) scores_read_only(false);
  if (step >= static_cast<int>(Reached::settings_erased)) files.erase("user.txt");
  if (step >= static_cast<int>(Reached::settings_restored)) {
    put("user.txt", settings);
    files.erase("user.bak");
  }
  if (step >= static_cast<int>(Reached::parameters_erased)) files.erase("param.dat");
  if (step >= static_cast<int>(Reached::restored)) {
    put("param.dat", parameters);
    files.erase("param.bak");
  }
  return files;
}

::testing::AssertionResult same_files(const GameFiles& want, const GameFiles& got,
                                      const std::vector<std::string>& ignored) {
  const auto left_out = [&](const std::string& name) {
    return std::find(ignored.begin(), ignored.end(), name) != ignored.end();
  };
  std::string faults;
  for (const auto& [name, file] : want) {
    if (left_out(name)) continue;
    const GameFile* now = find_file(got, name);
    if (now == nullptr) {
      faults += name + " is missing\n";
      continue;
    }
    if (now->content != file.content) {
      faults += name + " holds other bytes (" + std::to_string(now->content.size()) +
                " bytes, want " + std::to_string(file.content.size()) + ")\n";
    }
    if (now->read_only != file.read_only)
      faults += name + (file.read_only ? " must be read-only\n" : " must be writable\n");
  }
  for (const auto& [name, file] : got) {
    if (!left_out(name) && find_file(want, name) == nullptr) faults += name + " must be absent\n";
  }
  if (faults.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << faults << "the files:\n" << listing(got);
}

::testing::AssertionResult keeps_the_players_files(const GameFiles& before, const GameFiles& left) {
  std::string faults;
  for (const auto& [kept, saved] :
       {std::pair{"user.txt", "user.bak"}, {"param.dat", "param.bak"}}) {
    const std::string original = content_of(before, kept);
    const bool found = (has(left, kept) && content_of(left, kept) == original) ||
                       (has(left, saved) && content_of(left, saved) == original);
    if (!found)
      faults +=
          std::string("the player's ") + kept + " is in neither " + kept + " nor " + saved + "\n";
  }
  if (faults.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << faults << "the files:\n" << listing(left);
}

}  // namespace vballs::faults
