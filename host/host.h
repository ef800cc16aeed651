/*
 * Builds the services of one run in dependency order, then links the run back to them.
 */
#pragma once

// The host services of one run, built over one platform.

#include "host/commands.h"
#include "host/console.h"
#include "host/line_input.h"
#include "host/run.h"
#include "host/text_files.h"
#include "host/tone_player.h"
#include "platform/platform.h"

namespace vballs::host {

class Host {
 public:
  explicit Host(platform::Platform& platform)
      : run(platform),
        tones(platform, run),
        console(platform, run, tones),
        files(platform, run),
        input(platform, console, run),
        commands(platform, run, console, tones) {
    run.attach(console, files, tones);
  }
  // Members are constructed in this order, whatever the initializer list says; the later ones take
  // references to members above them, so run stays first.
  Run run;
  TonePlayer tones;
  Console console;
  TextFiles files;
  LineInput input;
  Commands commands;
};

}  // namespace vballs::host
