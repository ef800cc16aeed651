#include "platform/dos/program_exit.h"

#include "platform/dos/dos_calls.h"

namespace vballs::dos {
namespace {

MachineGiveBack registered_give_back = nullptr;

}  // namespace

void set_machine_give_back(MachineGiveBack give_back) { registered_give_back = give_back; }

void give_machine_back() {
  MachineGiveBack give_back = registered_give_back;
  registered_give_back = nullptr;
  if (give_back != nullptr) give_back();
}

void leave_program(std::uint8_t exit_code) {
  give_machine_back();
  end_program(exit_code);
}

}  // namespace vballs::dos
