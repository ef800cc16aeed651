#pragma once

// Game directories for whole runs: a scratch copy of the demo game (or, until
// the build has made one, a directory of the same shape written here), the
// state of its files at a moment, and the rewrite of the settings file as the
// launcher must make it.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/rewritten_settings.h"

namespace vballs::e2e {

// One file of a game directory.
struct GameFile {
  std::string content;
  bool read_only = false;  // no write-permission bit at all
  friend bool operator==(const GameFile&, const GameFile&) = default;
};

// The regular files of a directory by lower-case name.
using GameFiles = std::map<std::string, GameFile>;

// Fills `dir` with the game's files: user.txt (more than 88 lines), param.dat,
// two score files and vortano.exe. Returns where they came from.
std::string make_game_dir(const std::filesystem::path& dir);
// The demo game directory of the build, when it has been made.
std::optional<std::filesystem::path> demo_game_dir();

GameFiles read_game_files(const std::filesystem::path& dir);
// The file's bytes; none when it does not exist.
std::optional<std::string> read_bytes(const std::filesystem::path& file);
// One line a file, its name, whether read-only and its size: for a failure's
// report.
std::string listing(const GameFiles& files);
// A name looked up case-insensitively in `files`.
const GameFile* find_file(const GameFiles& files, std::string_view lower_case_name);
// The path of the file of `dir` by that name in whatever case it has
// there; `dir` / the name when there is none.
std::filesystem::path game_file_path(const std::filesystem::path& dir,
                                     std::string_view lower_case_name);

using test_support::rewritten_settings;

// The stand-in interpreter that records its command lines and does their
// work on the files itself; see recording_interpreter.sh.
struct RecordingInterpreter {
  std::filesystem::path program;
  std::filesystem::path log;       // one line per command run
  std::filesystem::path snapshot;  // the game's files at the moment of the game

  explicit RecordingInterpreter(const std::filesystem::path& scratch_root);
  // The environment entries that tell it where to record.
  std::vector<std::string> environment() const;
  // Each recorded run: "argc<TAB>arg1<TAB>arg2...<TAB>working directory".
  std::vector<std::string> runs() const;
  // The command lines of the recorded runs alone.
  std::vector<std::string> command_lines() const;
};

// The ten command lines of a whole run, in their order.
const std::vector<std::string>& whole_road_commands();

}  // namespace vballs::e2e
