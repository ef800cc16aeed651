#pragma once

// A command line as COMMAND.COM splits it: the command word, then the
// parameters, separated by blanks, tabs, commas, semicolons or equals signs.
// There is no quoting. A parameter that starts with '/' is a switch.

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace vballs::shell {

struct CommandLine {
  // As typed; compare with dos_upper().
  std::string command;
  // Everything after the command word, untouched: what a program started by
  // LOADHIGH gets as its own command tail.
  std::string tail;
};

// "  ren a.txt,b.txt" gives command "ren" and tail " a.txt,b.txt". The
// command word ends at a separator or at a '/' (as in "attrib/?").
CommandLine split_command_line(std::string_view line);

bool is_separator(char c);

struct Parameters {
  std::vector<std::string> names;
  std::vector<std::string> switches;  // with their '/'
};

Parameters split_parameters(std::string_view tail);

// Writes "Invalid switch - /X" for the first switch of a command that takes
// none; true when there was one and the command must stop there.
bool refuse_switches(const Parameters& parameters, std::ostream& out);

}  // namespace vballs::shell
