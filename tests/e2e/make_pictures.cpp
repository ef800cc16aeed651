// Writes the README's pictures from a real run: make_pictures DIR writes
// DIR/title-screen.svg (the title screen with the ball-count prompt) and
// DIR/key-gate.svg (the blinking line after a count of 42), each as the
// terminal shows it.

#include <signal.h>

#include <cstdio>
#include <fstream>

#include "tests/e2e/game_files.h"
#include "tests/e2e/pty_session.h"
#include "tests/e2e/svg_picture.h"
#include "tests/support/scratch_dir.h"

namespace {

using vballs::e2e::VtermScreen;

bool write_picture(const std::filesystem::path& file, const VtermScreen& screen,
                   const std::string& title) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << vballs::e2e::svg_picture(screen, title);
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", file.c_str());
    return false;
  }
  std::printf("wrote %s\n", file.c_str());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  namespace e2e = vballs::e2e;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT-DIRECTORY\n", argv[0]);
    return 2;
  }
  std::filesystem::path out_dir = argv[1];
  std::filesystem::create_directories(out_dir);

  e2e::ScratchDir scratch;
  e2e::make_game_dir(scratch.subdir("work"));
  // The interpreter the launcher uses by itself; the game is never reached,
  // since the run is broken off at the key gate.
  e2e::PtySession session({.working_dir = scratch.subdir("work"), .home = scratch.subdir("home")});
  if (!session.start()) {
    std::fprintf(stderr, "%s", session.describe().c_str());
    return 1;
  }
  const std::string kGate = "Press any key to go CRACK some glass!";
  bool ok = session.wait_until([](const VtermScreen& s) {
    return s.cell(7, 50).glyph == U'\u00A5' && s.cell(12, 37).glyph == U'?' &&
           s.cursor() == e2e::ScreenPos{12, 39};
  });
  ok = ok && write_picture(out_dir / "title-screen.svg", session.screen(),
                           "vballs: the title screen and the ball-count prompt");
  if (ok) session.type("42\r");
  ok = ok && session.wait_for_text(kGate);
  ok = ok && write_picture(out_dir / "key-gate.svg", session.screen(),
                           "vballs: the key gate after a count of 42");
  if (!ok) std::fprintf(stderr, "%s", session.describe().c_str());
  session.send_signal(SIGINT);
  session.wait_for_text("Hit any key");
  session.type("x");
  session.wait_exit();
  return ok ? 0 : 1;
}
