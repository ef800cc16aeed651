#pragma once

// Real directories and the real vballs-shell for the interpreter's tests.

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/rewritten_settings.h"
#include "tests/support/road_commands.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_files.h"

namespace vballs::shell::testing {

using test_support::exists;
using test_support::kRoad;
using test_support::mode_of;
using test_support::read_file;
using test_support::rewritten_settings;
using test_support::ScratchDir;
using test_support::write_file;

// uid and gid of the user "nobody", under which the tests that need an
// ordinary user run when the tests run as root.
inline constexpr uid_t kNobody = 65534;

// The regular files of `directory` (not below it): name -> content.
using FileSet = std::map<std::string, std::string>;
FileSet files_in(const std::string& directory);
void write_files(const std::string& directory, const FileSet& files);

// Copies the demo game's directory (built by the default build) into
// `directory`, with every name upper-cased when `upper_case`.
void copy_demo_game(const std::string& directory, bool upper_case);

// Whether root's writes are stopped by the immutable flag in `directory`.
bool immutable_flag_works(const std::string& directory);

struct RunOptions {
  std::optional<uid_t> user;          // run as this user
  std::optional<gid_t> group;         // in this group; none: the user's number
  std::vector<std::string> settings;  // NAME=VALUE, over the inherited environment
  mode_t umask = 022;
  std::string input;  // standard input
};

struct ShellRun {
  std::string output;  // standard output
  int status = -1;     // exit status, 128 + signal when killed
};

// vballs-shell /C `command_line`, in `directory`.
ShellRun run_shell(const std::string& directory, const std::string& command_line,
                   const RunOptions& options = {});
// vballs-shell with these arguments.
ShellRun run_shell_with(const std::string& directory, const std::vector<std::string>& arguments,
                        const RunOptions& options = {});

// Gives `path` and everything below it to `user` (and its group, by default
// the group of the same number).
void give_to(const std::string& path, uid_t user);
void give_to(const std::string& path, uid_t user, gid_t group);

// A game directory with what DOS never has, symbolic links, beside a
// directory outside it: score1.dat is a plain file (0644, "1"); score7.dat
// links to outside_file() (0644, "outside"), score8.dat to nothing, and
// score9.dat to outside_dir().
struct LinkedGame {
  // The three links, each with what it is.
  struct Link {
    const char* kind;
    const char* name;
  };
  static constexpr Link kLinks[] = {
      {"a link to a file outside", "score7.dat"},
      {"a dangling link", "score8.dat"},
      {"a link to a directory", "score9.dat"},
  };
  LinkedGame();
  ScratchDir game;
  ScratchDir outside;
  std::string outside_file() const { return outside / "target.dat"; }
  std::string outside_dir() const { return outside / "dir"; }
};

// Whether `path` itself is a symbolic link.
bool is_link(const std::string& path);

}  // namespace vballs::shell::testing
