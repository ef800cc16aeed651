#pragma once

// The pause as a keyboard handler keeps it (platform.h), for a platform whose
// keyboard arrives as keys and notes: what a note does to it, and what
// becomes of a key pressed while it lasts.

#include <cstdint>

#include "platform/platform.h"

namespace vballs::platform {

class KeyboardPause {
 public:
  enum class KeyFate : std::uint8_t {
    to_buffer,   // no pause: the key goes to the keyboard buffer
    swallowed,   // Ins: the pause stays
    ends_pause,  // swallowed, and noted as pause_released
  };

  bool paused() const { return paused_; }
  // A note as it arrives: a Pause starts or ends the pause, a Ctrl+Break
  // ends it.
  void note(KeyboardNote note) {
    if (note == KeyboardNote::pause) paused_ = !paused_;
    if (note == KeyboardNote::ctrl_break) paused_ = false;
  }
  KeyFate key(Key key) {
    if (!paused_) return KeyFate::to_buffer;
    if (!key_ends_pause(key)) return KeyFate::swallowed;
    paused_ = false;
    return KeyFate::ends_pause;
  }
  // No key will come any more: true when that ends a pause, which is then
  // noted as released too.
  bool keyboard_gone() {
    const bool was = paused_;
    paused_ = false;
    return was;
  }

 private:
  bool paused_ = false;
};

}  // namespace vballs::platform
