#include "launcher/stages.h"

namespace vballs::launcher {

void settings_rewrite(host::Host& h, SharedVariables& v) {
  h.run.step();
  h.files.open_for_reading("user.txt", 1);
  // The swap renames onto user.bak and param.bak, and the restore erases
  // user.txt and param.dat before it renames those two back. A backup
  // already there, the player's own or one that a run cut short left,
  // would have the renames refused and the erases remove the player's own
  // files: the run ends here instead, before any file is touched. param.dat
  // is looked up too, for the look-up's refusal alone: a name that the
  // host holds in two letter cases ends the run here, as it does at the
  // opens of user.txt and user.tmp.
  h.run.step();
  if (h.files.has_entry("user.bak") || h.files.has_entry("param.bak")) {
    h.run.raise(RunError::file_already_exists);
  }
  h.files.has_entry("param.dat");
  h.run.step();
  h.files.open_for_appending("user.tmp", 2);
  h.run.step();
  v.key_prefix = "NUMBALLS = ";

  h.run.step();
  v.loop_counter = 1;
  for (;;) {
    h.run.step();
    if (!(v.loop_counter <= 88)) break;
    // The copy reports line label 1; its loop advance reports 100.
    h.run.set_line_label(1);
    h.run.step();
    v.settings_line = h.files.read_line(1);
    h.run.step();
    if (v.settings_line.first(11) != v.key_prefix.view()) {
      h.run.step();
      h.files.write_line(2, v.settings_line);
    }
    h.run.set_line_label(100);
    h.run.step();
    v.loop_counter += 1;
  }

  h.run.step();
  h.files.write_text(2, "NUMBALLS = ");
  h.files.write_line(2, v.ball_count_text);
  h.run.step();
  h.files.write_line(2, "");
  h.run.step();
  h.files.write_line(2, "");
  h.run.step();
  h.files.close_all();

  h.run.step();
  h.commands.run("rename user.txt user.bak");
  h.run.step();
  h.commands.run("rename user.tmp user.txt");
  h.run.step();
  h.commands.run("rename param.dat param.bak");
}

}  // namespace vballs::launcher
