#include "tests/e2e/screen_session.h"

namespace vballs::e2e {

ScreenSession::ScreenSession(InputKind input) : interpreter_(scratch_.path()) {
  std::filesystem::path work = scratch_.subdir("work");
  make_game_dir(work);
  session_ = std::make_unique<PtySession>(SessionOptions{.working_dir = work,
                                                         .home = scratch_.subdir("home"),
                                                         .comspec = interpreter_.program.string(),
                                                         .environment = interpreter_.environment(),
                                                         .input = input,
                                                         .output = OutputKind::pipe});
}

}  // namespace vballs::e2e
