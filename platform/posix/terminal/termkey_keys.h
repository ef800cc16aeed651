#pragma once

// A key as libtermkey decoded it, in the PC keyboard's terms: its key
// symbols, function key numbers and characters, and the kitty protocol's
// Private Use Area codes, which libtermkey hands on as characters.

#include <termkey.h>

#include <optional>

#include "platform/posix/terminal/pc_keys.h"

namespace vballs::posix {

// None for what is no key press (an unknown sequence, a mouse report) and
// for keys the PC lacks (F13-F35, media keys, a modifier alone).
std::optional<KeyPress> key_press_of(const TermKeyKey& key);

}  // namespace vballs::posix
