#pragma once

// The speaker as a real sound server hears it (a private server of the
// audio tests' harness, with a pipe sink paced by the system clock):
// - process start to the opening burst's first sample at the server, and how
//   many of its 165 periods are heard: the real program in a pseudo-terminal;
// - the lag of the sound behind the player's timeline (the moment the
//   player's clock reaches a tone's first period, to the moment the server
//   plays the tone's first sample) of a burst on a device opened just
//   before it, of one after the player was idle while the device played,
//   and of one right after a command: the real tone player and speaker
//   device in this process.

#include <string>
#include <vector>

#include "bench/figure.h"
#include "tests/audio/sound_server.h"

namespace vballs::bench {

// `runs` runs of each, with their limits.
std::vector<Figure> heard_on_server(const audio::SoundServer& server, int runs);

// The server's name and version, as its program tells them.
std::string server_title(audio::ServerKind kind);

}  // namespace vballs::bench
