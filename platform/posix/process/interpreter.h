#pragma once

// Starting the command interpreter: directly, no shell between, with "/C"
// and the command line as one argument, a copy of the environment and the
// same working directory; waiting for it.

#include <string>
#include <string_view>

#include "platform/run_error.h"

namespace vballs::posix {

// vballs-shell beside the launcher's own executable.
std::string default_interpreter_path();
RunError start_interpreter_and_wait(std::string_view interpreter, std::string_view command_line);

}  // namespace vballs::posix
