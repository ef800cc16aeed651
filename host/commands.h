#pragma once

// Running a command line through the command interpreter (COMSPEC).

#include <string_view>

#include "platform/platform.h"

namespace vballs::host {

class Console;
class Run;
class TonePlayer;

inline constexpr std::size_t kCommandLineMax = 124;

// What an end of the run from outside does to a command of a guarded
// stretch (below).
enum class OnOutsideEnd : std::uint8_t {
  finishes,  // the command goes on to its own end: a file command, done whole
  ends,      // the end is passed on to it, and it ends by it: the game
};

class Commands {
 public:
  Commands(platform::Platform& platform, Run& run, Console& console, TonePlayer& tones);

  // Hands the line to the interpreter and waits for it; reads no result.
  // "Illegal function call" for a line over 124 characters or an
  // interpreter that cannot be started, "Out of memory" for lack of memory.
  void run(std::string_view command_line, OnOutsideEnd on_end = OnOutsideEnd::finishes);

  // A stretch of commands that an end of the run from outside must not cut
  // short, from here until `undo` has run as one of its commands. An end
  // that comes within it waits for the command that runs (or ends it, as
  // run() is told), then `undo` runs, unless it is the command that just
  // ran, and then the run ends as the end asked: nothing else runs and
  // nothing else is put back. The commands of the stretch are the
  // interpreter's to carry out whole; the host only orders them. `undo` is
  // held as given: a literal, as the stages' command lines are.
  void guard(std::string_view undo);

 private:
  // COMSPEC's value, or the platform's own interpreter when there is none.
  std::string_view interpreter();
  [[noreturn]] void finish_outside_end();

  platform::Platform& platform_;
  Run& run_;
  Console& console_;
  TonePlayer& tones_;
  bool guarded_ = false;
  std::string_view undo_;
};

}  // namespace vballs::host
