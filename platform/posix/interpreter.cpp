#include "platform/posix/interpreter.h"

namespace vballs::posix {

// Stub, to be replaced by the interpreter start.
std::string default_interpreter_path() { return "vballs-shell"; }
RunError start_interpreter_and_wait(std::string_view, std::string_view) {
  return RunError::illegal_function_call;
}

}  // namespace vballs::posix
