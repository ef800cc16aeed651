#pragma once

// The POSIX build against which VBALLS.COM's screens are compared: vballs in
// a pseudo-terminal on a fresh demo game directory, its commands recorded,
// standard output a pipe as OUT.TXT is for VBALLS.COM. The DOSBox, FreeDOS
// and browser lanes read its screen.

#include <memory>

#include "tests/e2e/game_files.h"
#include "tests/e2e/pty_session.h"
#include "tests/support/scratch_dir.h"

namespace vballs::e2e {

class ScreenSession {
 public:
  // The session, not yet started; `input` is how the keys reach vballs.
  explicit ScreenSession(InputKind input);

  PtySession& session() { return *session_; }

 private:
  test_support::ScratchDir scratch_{"vballs-posix-"};
  RecordingInterpreter interpreter_;
  std::unique_ptr<PtySession> session_;
};

}  // namespace vballs::e2e
