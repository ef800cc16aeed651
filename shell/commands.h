#pragma once

// The interpreter's built-in commands. Each takes its command tail (the
// text after the command word), works in the current directory, writes its
// messages to the console's output and returns the interpreter's exit
// status: 0 for a built-in command, whatever it reported, as on DOS.

#include <iosfwd>
#include <string_view>

namespace vballs::shell {

class QuietKeyboard;

struct Console {
  std::ostream& out;
  std::istream& in;  // for the question before "erase *.*"
  // The keyboard kept quiet while the command runs, if it is; a question
  // lifts it for its answer.
  QuietKeyboard* keyboard = nullptr;
};

// RENAME (REN) source target: never overwrites.
int rename_files(std::string_view tail, Console& console);
// ERASE (DEL) files: refuses read-only ones.
int erase_files(std::string_view tail, Console& console);
// ATTRIB [+R|-R] [files]: sets, clears or lists the read-only attribute.
int change_attributes(std::string_view tail, Console& console);
// LOADHIGH (LH) program [parameters]: runs a DOS program in DOSBox, or a
// native one directly, and waits for it. Returns the native program's
// exit status, or DOSBox's.
int load_high(std::string_view tail, Console& console);

// Runs one command line; "Bad command or file name" for a command it does
// not know. An empty line does nothing.
int run_command_line(std::string_view line, Console& console);

// Whether the command of `line` reads the keyboard: LOADHIGH's program may.
// RENAME, ERASE (but for its question) and ATTRIB read no key, nor does a
// command that is not known; while they run the keyboard is kept quiet
// (shell/quiet_keyboard.h).
bool command_reads_keys(std::string_view line);

}  // namespace vballs::shell
