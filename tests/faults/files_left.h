#pragma once

// The game's files that a run leaves when it ends early, by how far it got,
// and the checks of what a run leaves.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/game_files.h"

namespace vballs::faults {

using e2e::GameFile;
using e2e::GameFiles;

// A file's bytes, empty when it is absent; whether it is there.
std::string content_of(const GameFiles& files, std::string_view name);
bool has(const GameFiles& files, std::string_view name);
// score*.dat, by its lower-case name.
bool is_score(const std::string& name);

// How far the road had got when a run ended: the rows of the table of the
// game's files after an early end.
enum class Reached {
  as_found,            // before the settings' rewrite
  copying,             // user.tmp opened, lines copied to it
  copied,              // the settings files closed
  user_saved,          // "rename user.txt user.bak"
  settings_installed,  // "rename user.tmp user.txt"
  swapped,             // "rename param.dat param.bak", the show, the key gate
  scores_protected,    // "attrib +r score*.dat"
  played,              // "loadhigh vortano.exe"
  scores_unprotected,  // "attrib -r score*.dat"
  settings_erased,     // "erase user.txt"
  settings_restored,   // "rename user.bak user.txt"
  parameters_erased,   // "erase param.dat"
  restored,            // "rename param.bak param.dat"
};

// The row reached when `done` of the ten commands have done their work.
Reached after_commands(int done);

// The files that a run leaves which reached `row`, `count` typed; `tmp` is
// user.tmp for the row copying. The game is the changing game.
GameFiles files_left(const GameFiles& before, Reached row, std::string_view count,
                     const std::string& tmp = {});

// One line per file that differs; success when none does. `ignored` names
// files left out on both sides (the demo game's report).
::testing::AssertionResult same_files(const GameFiles& want, const GameFiles& got,
                                      const std::vector<std::string>& ignored = {});

// The player's settings file is in user.txt or user.bak, the parameter file
// in param.dat or param.bak, each exactly as before the run.
::testing::AssertionResult keeps_the_players_files(const GameFiles& before, const GameFiles& left);

}  // namespace vballs::faults
