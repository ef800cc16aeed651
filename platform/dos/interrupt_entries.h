#pragma once

// The entry points that the interrupt vectors name. Each hardware entry
// saves every register, switches to a stack of its own (the interrupted code
// may be DOS or the BIOS, on a stack of theirs), calls its C++ work with
// DS = ES = SS = CS, and then either returns from the interrupt or jumps on
// to the handler that was in force before, as the work decided.
//
// The work runs with interrupts off, makes no DOS or BIOS call, uses no x87
// and shares only volatile data with the rest of the program.

#include <cstdint>

#include "platform/dos/machine.h"

extern "C" {

// int 9: the work returns true to pass the key on to `vballs_old_keyboard`.
void vballs_keyboard_entry();
bool vballs_keyboard_interrupt();
extern vballs::dos::FarPointer vballs_old_keyboard;

// int 8 while tones sound: true to pass the tick on to `vballs_old_timer`.
void vballs_timer_entry();
bool vballs_timer_interrupt();
extern vballs::dos::FarPointer vballs_old_timer;

// int 1Bh, which a BIOS calls on the Ctrl+Break that the keyboard handler
// did not recognise: sets `vballs_bios_break`.
void vballs_bios_break_entry();
extern volatile std::uint8_t vballs_bios_break;

// int 23h: DOS's Ctrl+C exit. The program goes on; Ctrl+C is an ordinary
// key for it.
void vballs_ctrl_c_entry();

// int 24h: a disk or device failure during a DOS call. The entry switches
// to the lowest 512 bytes of the program's stack and calls
// `vballs_critical_error_interrupt` with AH and DI as DOS gave them in
// `vballs_critical_ah` and `vballs_critical_di`; AL goes back to DOS
// (critical_answer.h). A failure that stands (answered
// Fail, Ignore or Abort, not Retry) sets `vballs_critical_noted` with its
// code (DI's low byte) in `vballs_critical_code`; `vballs_critical_failures`
// counts the handler's calls for one DOS call.
void vballs_critical_error_entry();
std::uint8_t vballs_critical_error_interrupt();
extern volatile std::uint8_t vballs_critical_code;
extern volatile std::uint8_t vballs_critical_noted;
extern volatile std::uint8_t vballs_critical_failures;
extern std::uint8_t vballs_critical_ah;
extern std::uint16_t vballs_critical_di;

}  // extern "C"

namespace vballs::dos {

// Before a DOS call whose disk or device failures the caller looks at.
inline void watch_critical_errors() {
  vballs_critical_noted = 0;
  vballs_critical_failures = 0;
}

}  // namespace vballs::dos
