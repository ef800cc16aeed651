#pragma once

// What each key does at a line input: the PC key events of the keyboard
// buffer sorted into the line editor's actions.

#include <cstdint>

#include "platform/platform.h"

namespace vballs::host {

enum class EditKey : std::uint8_t {
  character,          // enters the key's code at the cursor
  enter,              // ends the reply
  backspace,          // deletes left of the cursor (at the start: under it)
  del,                // deletes under the cursor
  left,               // one character left
  right,              // one character right; at the end enters a space
  home,               // to the start of the reply
  end,                // to the end of the reply
  word_left,          // to the start of the word before the cursor
  word_right,         // to the start of the next word
  erase_to_end,       // Ctrl+End: erases from the cursor on
  erase_reply,        // Esc: erases the whole reply
  toggle_insert,      // Ins: overwrite <-> insert
  tab,                // spaces up to the next multiple of 8
  break_reply,        // Ctrl+C: the break path, from the end of the reply
  function_key_line,  // Ctrl+T: row 25 on or off
  overwrite_only,     // Ctrl+J: nothing but the switch back to overwrite
  beep,               // refused with a beep
  nothing,            // ignored, no beep
};

// The action of a key: character keys by their code (Ctrl+letter gives
// 1-26), extended keys (code 0) by their scan code. edit_key_of({'a', 0x1E})
// is character; edit_key_of({0, 0x48}) (Up) is beep; edit_key_of({0, 0x3B})
// (F1) is nothing.
EditKey edit_key_of(platform::Key key);

// Enter, the cursor moves, the erasing keys, Ctrl+J and Ctrl+C switch back
// to overwrite mode before they act; the other keys leave the mode alone.
bool ends_insert_mode(EditKey key);

}  // namespace vballs::host
