// PAGEONE.COM: stands in for the command interpreter (COMSPEC) and leaves
// the display on another page, as a game may: it runs DOSBox's own
// Z:\COMMAND.COM with its own command tail, then shows text page 1.

#include <cstdint>

#include "platform/dos/dos_calls.h"
#include "platform/dos/interrupt_call.h"
#include "platform/dos/machine.h"

int main(int, char**) {
  using namespace vballs::dos;
  // The tail that DOS put at PSP:80h, in our own segment.
  const auto* tail = reinterpret_cast<const std::uint8_t*>(std::uintptr_t{0x80});
  Result ran = execute("Z:\\COMMAND.COM", tail);
  Registers r;
  r.ax = 0x0501;  // select the active display page: 1
  interrupt<0x10>(r);
  return ran.ok() ? child_exit_code() : 1;
}
