#include "host/commands.h"

#include "host/console.h"
#include "host/run.h"
#include "host/tone_player.h"

namespace vballs::host {

// Stub, to be replaced by the command runner.
Commands::Commands(platform::Platform& platform, Run& run, Console& console, TonePlayer& tones)
    : platform_(platform), run_(run), console_(console), tones_(tones) { (void)platform_; (void)run_; (void)console_; (void)tones_; }
void Commands::run(std::string_view) {}

}  // namespace vballs::host
