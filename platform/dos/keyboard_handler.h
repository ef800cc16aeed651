#pragma once

// The keyboard handler, on the BIOS's keyboard intercept (int 15h AH=4Fh)
// where the BIOS says it calls it, else in front of the BIOS's int 9 (see
// keyboard_intercept.h), with the int 1Bh, 23h and 24h handlers that go with
// it, and the notes it leaves for the Ctrl+Break test. Put in force at the start of the run and
// after every command, out of force before every command and at the end.

#include "platform/platform.h"

namespace vballs::dos {

// Takes the vectors, remembering the ones found.
void take_keyboard();
// Puts the vectors found back.
void give_keyboard_back();

// The oldest note not yet taken, or none.
platform::KeyboardNote take_keyboard_note();
bool keyboard_note_waiting();

}  // namespace vballs::dos
