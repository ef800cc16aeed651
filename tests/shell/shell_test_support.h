#pragma once

// Real directories and the real vballs-shell for the interpreter's tests.

#include <sys/types.h>

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vballs::shell::testing {

// uid and gid of the user "nobody", under which the tests that need an
// ordinary user run when the tests run as root.
inline constexpr uid_t kNobody = 65534;

// A fresh directory under $TMPDIR (or /tmp), removed with everything in it,
// immutable flags included.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

void write_file(const std::string& path, const std::string& content, mode_t mode = 0644);
std::string read_file(const std::string& path);
mode_t mode_of(const std::string& path);
bool exists(const std::string& path);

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
  std::optional<uid_t> user;          // run as this user (and group of the same number)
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

// The ten command lines of a run of vballs, in their order.
inline constexpr std::array<const char*, 10> kRoad{
    "rename user.txt user.bak",
    "rename user.tmp user.txt",
    "rename param.dat param.bak",
    "attrib +r score*.dat",
    "loadhigh vortano.exe",
    "attrib -r score*.dat",
    "erase user.txt",
    "rename user.bak user.txt",
    "erase param.dat",
    "rename param.bak param.dat",
};

// What vballs writes to user.tmp before the road: the first 88 lines of
// `settings` (CR LF lines) without their "NUMBALLS = " lines, then
// "NUMBALLS = " with `ball_count` and two empty lines.
std::string rewritten_settings(const std::string& settings, const std::string& ball_count);

// Gives `path` and everything below it to `user`.
void give_to(const std::string& path, uid_t user);

}  // namespace vballs::shell::testing
