#include "launcher/stages.h"

namespace vballs::launcher {

void game_run(host::Host& h) {
  h.run.step();
  h.console.set_colour(30, 0);
  h.run.step();
  h.console.write("                      Press any key to go CRACK some glass!", true);

  // The key gate. Each pass makes the Ctrl+Break test and takes at most one
  // key; between passes it sleeps until input arrives instead of spinning,
  // so the game's emulator and the rest of the machine keep their cores.
  for (;;) {
    h.run.step();
    if (!h.console.poll_key().empty()) break;
    h.console.wait_for_key();
  }

  // From the protection on until it is lifted, a run ended from outside
  // lifts it before it ends; the game is ended with the run.
  h.run.step();
  h.commands.guard("attrib -r score*.dat");
  h.commands.run("attrib +r score*.dat");
  h.run.step();
  h.commands.run("loadhigh vortano.exe", host::OnOutsideEnd::ends);
  h.run.step();
  h.commands.run("attrib -r score*.dat");
  h.run.step();
  h.commands.run("erase user.txt");
  h.run.step();
  h.commands.run("rename user.bak user.txt");
  h.run.step();
  h.commands.run("erase param.dat");
  h.run.step();
  h.commands.run("rename param.bak param.dat");
  h.run.step();
  h.files.close_all();
}

}  // namespace vballs::launcher
