#pragma once

// The line input: a prompt, one reply edited at the keyboard with the keys of
// a DOS line editor, cut into one text item ("Redo from start" when it
// cannot be).

#include <string_view>

#include "host/text.h"
#include "platform/platform.h"

namespace vballs::host {

class Console;
class Run;

class LineInput {
 public:
  LineInput(platform::Platform& platform, Console& console, Run& run);

  // Prints the prompt (and "? " with question_mark), edits a reply until
  // Enter, moves to the next row with new_line, and returns its item. Ctrl+C
  // and Ctrl+Break take the break path; redirected input that runs out
  // raises "Input past end of file".
  Text read(std::string_view prompt, bool question_mark, bool new_line);

 private:
  platform::Platform& platform_;
  Console& console_;
  Run& run_;
};

}  // namespace vballs::host
