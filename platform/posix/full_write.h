#pragma once

// Writing all of a text to a descriptor that someone may have made
// non-blocking, or that a signal may interrupt.

#include <string_view>

namespace vballs::posix {

// Writes every byte: an interrupted write goes on, a full non-blocking one
// waits until the descriptor takes more. False when the descriptor is gone
// or takes nothing for a second: what was left is lost.
bool write_fully(int fd, std::string_view bytes);

}  // namespace vballs::posix
