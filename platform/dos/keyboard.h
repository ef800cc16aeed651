#pragma once

// Keys for the program: the BIOS keyboard buffer through int 16h (the
// enhanced functions on a 101/102-key keyboard, so that its extended keys
// arrive), or the bytes of a redirected standard input, read through DOS.

#include <cstdint>
#include <optional>

#include "platform/platform.h"

namespace vballs::dos {

class Keyboard {
 public:
  // Looks at the keyboard and at where standard input comes from.
  void open(bool input_is_console);

  bool input_is_console() const { return console_; }
  std::optional<platform::Key> take_key();
  // A key would be taken now: one in the buffer, or a redirected input
  // (whose next read returns at once, a byte or the end).
  bool key_ready();
  bool input_ended() const { return ended_; }
  // Empties the BIOS keyboard buffer.
  void flush();

 private:
  bool console_ = true;
  bool enhanced_ = false;
  bool ended_ = false;
};

}  // namespace vballs::dos
