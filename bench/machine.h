#pragma once

#include <string>

namespace vballs::bench {

// The machine the figures come from, in one line: processor and cores,
// memory, system, compiler and build type, sound card, the load when the
// figures began, and the date.
std::string machine_description();

}  // namespace vballs::bench
