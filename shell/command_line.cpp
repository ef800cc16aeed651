#include "shell/command_line.h"

#include "shell/messages.h"

namespace vballs::shell {

bool is_separator(char c) { return c == ' ' || c == '\t' || c == ',' || c == ';' || c == '='; }

CommandLine split_command_line(std::string_view line) {
  std::size_t start = 0;
  while (start < line.size() && is_separator(line[start])) ++start;
  std::size_t end = start;
  while (end < line.size() && !is_separator(line[end]) && line[end] != '/') ++end;
  return {std::string(line.substr(start, end - start)), std::string(line.substr(end))};
}

Parameters split_parameters(std::string_view tail) {
  Parameters parameters;
  std::size_t at = 0;
  while (at < tail.size()) {
    if (is_separator(tail[at])) {
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < tail.size() && !is_separator(tail[end])) ++end;
    std::string word(tail.substr(at, end - at));
    (word.front() == '/' ? parameters.switches : parameters.names).push_back(std::move(word));
    at = end;
  }
  return parameters;
}

bool refuse_switches(const Parameters& parameters, std::ostream& out) {
  if (parameters.switches.empty()) return false;
  out << message::kInvalidSwitch << shown_safely(parameters.switches.front()) << '\n';
  return true;
}

}  // namespace vballs::shell
