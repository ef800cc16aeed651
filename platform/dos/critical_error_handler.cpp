// The work of the critical-error handler (int 24h), on its own stack with
// DS = ES = SS = CS, inside the DOS call that met the failure: it may ask
// DOS only for the console functions (01h-0Ch) and the few that keep off
// DOS's stacks, and the BIOS for anything.

#include <cstdint>

#include "platform/dos/critical_answer.h"
#include "platform/dos/dos_calls.h"
#include "platform/dos/interrupt_call.h"
#include "platform/dos/interrupt_entries.h"
#include "platform/dos/machine.h"
#include "platform/dos/program_exit.h"

namespace vballs::dos {
namespace {

bool fail_known() {
  Version version = dos_version();  // asked at the start, outside DOS
  return version.major > 3 || (version.major == 3 && version.minor >= 10);
}

// AH=09h, one of the console functions that DOS lets a critical-error
// handler call. The text ends in '$'.
void write_console(const char* text) {
  Registers r;
  r.ax = 0x0900;
  r.dx = offset_of(text);
  dos(r);
}

}  // namespace
}  // namespace vballs::dos

extern "C" std::uint8_t vballs_critical_error_interrupt() {
  using namespace vballs::dos;
  std::uint8_t failures = vballs_critical_failures;
  if (failures != 0xFF) ++failures;
  vballs_critical_failures = failures;
  CriticalAnswer answer = critical_answer(vballs_critical_ah, failures, fail_known());
  if (answer != CriticalAnswer::retry) {
    vballs_critical_code = static_cast<std::uint8_t>(vballs_critical_di);
    vballs_critical_noted = 1;
  }
  if (answer == CriticalAnswer::abort) {
    // DOS ends the program on this answer, and puts back only the vectors
    // the PSP keeps (22h, 23h, 24h): the rest goes back here.
    write_console("\r\nDisk or device error: VBALLS ends, as DOS allows no other answer\r\n$");
    give_machine_back();
  }
  return static_cast<std::uint8_t>(answer);
}
