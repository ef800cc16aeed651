#pragma once

// The one way out of the program. Whatever ends it (the run's own end, a
// refusal at start, a fault of the program, a disk error that DOS allows no
// other answer to) leaves through give_machine_back(), so that no vector,
// timer rate or DOS setting of the program's outlives it.

#include <cstdint>

namespace vballs::dos {

// What puts the machine back as the program found it: the vectors, the
// timer and the speaker, DOS's Ctrl+Break checking, the cursor. It must be
// callable from inside a DOS call (the critical-error handler), so it asks
// DOS only for the Ctrl+Break checking flag, which DOS answers before it
// switches to its own stacks.
using MachineGiveBack = void (*)();

// Named by whatever took the machine; none until then.
void set_machine_give_back(MachineGiveBack give_back);

// Runs the give-back once: a second call, or one from inside it (a fault
// while giving back), does nothing.
void give_machine_back();

// Gives the machine back and ends the program with `exit_code`.
[[noreturn]] void leave_program(std::uint8_t exit_code);

}  // namespace vballs::dos
