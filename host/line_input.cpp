#include "host/line_input.h"

#include "host/console.h"
#include "host/run.h"

namespace vballs::host {

// Stub, to be replaced by the line input's implementation.
LineInput::LineInput(platform::Platform& platform, Console& console, Run& run)
    : platform_(platform), console_(console), run_(run) { (void)platform_; (void)console_; (void)run_; }
Text LineInput::read(std::string_view, bool, bool) { return {}; }

}  // namespace vballs::host
