#pragma once

// Running a DOS program in DOSBox (0.74): the current directory mounted as
// C:, the program started there with its command tail, DOSBox closing when
// it ends. DOSBox reads the player's own settings file
// (~/.dosbox/dosbox-0.74-3.conf, -userconf) and skips its [autoexec]
// section, so that nothing but the program runs; a dosbox.conf in the game's
// directory is not read.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/program_search.h"

namespace vballs::shell {

// `name` in the absolute directories of `search_path` (a PATH value).
// Relative entries, the empty one among them, are skipped: they would let
// the game's directory supply the program.
std::optional<std::string> find_on_path(std::string_view name, std::string_view search_path);

// DOSBox's command line for `program` with `tail` (the parameters as typed,
// their leading blank included). A program outside the current directory
// is reached through a second drive, D:, mounted on its own directory.
// Nothing when that directory's name cannot be handed to DOSBox.
std::optional<std::vector<std::string>> dosbox_command(const std::string& dosbox,
                                                       const Program& program,
                                                       std::string_view tail);

// What decides where SDL puts DOSBox's picture.
struct DisplayEnvironment {
  std::string_view sdl_video_driver;  // SDL_VIDEODRIVER
  std::string_view display;           // DISPLAY
  std::string_view wayland_display;   // WAYLAND_DISPLAY
};
DisplayEnvironment display_environment();

// True when DOSBox will draw into the terminal (SDL's libcaca driver, which
// SDL takes when there is no display). DOSBox also writes its log lines to
// standard output: they are kept then, and dropped when the picture goes to
// a window of its own or nowhere, so that they do not spill over the
// launcher's screen.
bool dosbox_draws_in_terminal(const DisplayEnvironment& environment);

}  // namespace vballs::shell
