// vballs: the front end of the glass-breaking game.

#include "host/host.h"
#include "launcher/launch_sequence.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  vballs::platform::Platform& machine = vballs::platform::open_platform(argc, argv);
  static vballs::host::Host host(machine);
  static vballs::launcher::SharedVariables shared;
  vballs::launcher::run_launch_sequence(host, shared);
}
