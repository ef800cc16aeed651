#pragma once

// What waits unread in a tty's input: the keys a program left for whoever
// reads next.

#include <chrono>
#include <string>

namespace vballs::test_support {

// The bytes waiting in `fd`'s input; -1 when it is no tty.
int unread_bytes(int fd);
// Waits until `count` bytes wait in `fd`'s input (a pty takes typed bytes a
// moment after they are written); false when they have not in `timeout`.
bool wait_for_unread_bytes(int fd, int count,
                           std::chrono::milliseconds timeout = std::chrono::seconds(5));
// Reads everything waiting, as a game in its own mode would, and leaves the
// tty's mode as it was.
std::string take_unread_input(int fd);

}  // namespace vballs::test_support
