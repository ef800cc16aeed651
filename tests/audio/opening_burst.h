#pragma once

// The opening burst of a real run of vballs, started in a pseudo-terminal,
// as a sound server heard it: how long after the process started its first
// sample played, and how much of it was heard. The audio tests check it; the
// figures program prints it against its limit.

#include <optional>
#include <string>

#include "platform/pit_clock.h"
#include "tests/audio/sound_server.h"

namespace vballs::audio {

// The burst is on time when its first sample plays within one system clock
// tick of the start (the first tone starts at the player's first timer
// interrupt, within a tick of the call), and whole when all its 165 timer
// periods are heard.
inline constexpr double kTickMs =
    platform::kTicksPerClockTick * 1000.0 / platform::kPitHz;  // 54.925 ms
inline constexpr double kBurstPeriods = 165;

struct BurstHeard {
  double start_to_first_sample_ms = 0;
  // From the program's first byte on the terminal, which it writes as its
  // platform opens, just before the burst's first request: what the program
  // itself answers for, without the time the system takes to start it.
  double first_output_to_first_sample_ms = 0;
  double periods = 0;
  double pitch_hz = 0;
};

// Runs vballs until its opening burst has been heard on `server`, then ends
// it with Ctrl+C. None, with the reason in `failure`, when the run or the
// burst did not come.
std::optional<BurstHeard> hear_opening_burst(const SoundServer& server, std::string& failure);

}  // namespace vballs::audio
