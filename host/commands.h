#pragma once

// Running a command line through the command interpreter (COMSPEC).

#include <string_view>

#include "platform/platform.h"

namespace vballs::host {

class Console;
class Run;
class TonePlayer;

inline constexpr std::size_t kCommandLineMax = 124;

class Commands {
 public:
  Commands(platform::Platform& platform, Run& run, Console& console, TonePlayer& tones);

  // Hands the line to the interpreter and waits for it; reads no result.
  // "Illegal function call" for a line over 124 characters or an
  // interpreter that cannot be started, "Out of memory" for lack of memory.
  void run(std::string_view command_line);

 private:
  // COMSPEC's value, or the platform's own interpreter when there is none.
  std::string_view interpreter();

  platform::Platform& platform_;
  Run& run_;
  Console& console_;
  TonePlayer& tones_;
};

}  // namespace vballs::host
