#include <array>
#include <ostream>

#include "shell/command_line.h"
#include "shell/commands.h"
#include "shell/dos_name.h"
#include "shell/messages.h"

namespace vballs::shell {
namespace {

struct BuiltIn {
  std::string_view name;  // upper case
  int (*run)(std::string_view tail, Console& console);
  bool reads_keys = false;
};

constexpr std::array kBuiltIns{
    BuiltIn{"RENAME", rename_files},
    BuiltIn{"REN", rename_files},
    BuiltIn{"ERASE", erase_files},
    BuiltIn{"DEL", erase_files},
    BuiltIn{"ATTRIB", change_attributes},
    BuiltIn{"LOADHIGH", load_high, true},  // its program may read keys
    BuiltIn{"LH", load_high, true},
};

const BuiltIn* built_in_named(std::string_view command) {
  const std::string name = dos_upper(command);
  for (const BuiltIn& built_in : kBuiltIns) {
    if (built_in.name == name) return &built_in;
  }
  return nullptr;
}

}  // namespace

bool command_reads_keys(std::string_view line) {
  const BuiltIn* built_in = built_in_named(split_command_line(line).command);
  return built_in != nullptr && built_in->reads_keys;
}

int run_command_line(std::string_view line, Console& console) {
  const CommandLine command = split_command_line(line);
  if (command.command.empty()) {
    if (command.tail.find_first_not_of(" \t,;=") == std::string::npos) return 0;
    console.out << message::kBadCommand << '\n';
    return 0;
  }
  if (const BuiltIn* built_in = built_in_named(command.command))
    return built_in->run(command.tail, console);
  console.out << message::kBadCommand << '\n';
  return 0;
}

}  // namespace vballs::shell
