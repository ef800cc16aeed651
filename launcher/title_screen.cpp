#include "launcher/stages.h"

namespace vballs::launcher {

namespace {

// Code page 437: code 2 is the filled smiling face, 0x9D the yen sign.
constexpr std::string_view kFace = "\x02";
constexpr std::string_view kYen = "\x9D";
constexpr std::string_view kTitle = " `V O R T A N O BALLS!' ";
constexpr std::string_view kCredit = "1995 Glass Works";
static_assert(kTitle.size() == 24 && kCredit.size() == 16);

}  // namespace

void title_screen(host::Host& h) {
  h.run.set_line_label(1);
  h.run.step();
  h.console.clear();
  h.run.step();
  h.console.select_text_mode_0();
  h.run.step();
  h.console.set_colour(10, 0);
  h.run.step();
  h.console.write("", true);

  h.run.step();
  h.console.write("                          ", false);
  h.console.write(kFace, false);
  h.console.write("                          ", false);
  h.console.write(kFace, true);

  h.run.step();
  h.console.write("                         ", false);
  h.console.write("\x02\x02\x02", false);
  h.console.write(kTitle, false);
  h.console.write("\x02\x02\x02", true);

  h.run.step();
  h.console.write("                        ", false);
  h.console.write("\x02\x02\x02\x02\x02", false);
  h.console.write("                      ", false);
  h.console.write("\x02\x02\x02\x02\x02", true);

  h.run.step();
  h.console.set_colour(3, 0);
  h.run.step();
  h.console.write("                                  Version  1.0", true);
  h.run.step();
  h.console.set_colour(12, 0);
  h.run.step();
  h.console.write("                              The NO CHEAT Version", true);
  h.run.step();
  h.console.set_colour(14, 0);
  h.run.step();
  h.console.write("                              ", false);
  h.console.write(kYen, false);
  h.console.write(" ", false);
  h.console.write(kCredit, false);
  h.console.write(" ", false);
  h.console.write(kYen, true);
  h.run.step();
  h.console.set_colour(2, 0);
}

}  // namespace vballs::launcher
