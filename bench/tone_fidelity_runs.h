#pragma once

// Real-time fidelity of the POSIX tone player: the real player core, the
// real speaker device and the same kind of wait as the POSIX platform's,
// driving the sound show and the opening burst, and what is measured of
// their requests:
//   return errors: the time each request returned, on the player's clock,
//     after the start of the timer period in which the wait rule returns it;
//   rate and jitter: the fit of the show's return times on the monotonic
//     clock as a + b k (k the period): b against 2048/1193180 s, and the
//     residuals;
//   gaps: tones that did not start where the one before ended;
//   change error: the largest distance, in samples, of a rendered tone
//     boundary from its ideal place k x 2048 x 48000 / 1193180, read from
//     the renderer's samples (the show's tones, each after silence).
// vballs_tone_fidelity runs them as Google benchmarks, vballs_figures with
// their limits.

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/speaker_machine.h"

namespace vballs::bench {

enum class Stage { show, burst };

// Every processor kept busy by other processes while this lives.
class BusyProcessors {
 public:
  explicit BusyProcessors(bool on);
  ~BusyProcessors();
  BusyProcessors(const BusyProcessors&) = delete;
  BusyProcessors& operator=(const BusyProcessors&) = delete;

 private:
  std::vector<pid_t> children_;
};

// SDL's audio driver variable for the life of this object (none: unset).
class AudioDriver {
 public:
  explicit AudioDriver(const char* driver);
  ~AudioDriver();
  AudioDriver(const AudioDriver&) = delete;
  AudioDriver& operator=(const AudioDriver&) = delete;

 private:
  std::optional<std::string> saved_;
};

// No SDL audio driver opens by this name: the player runs on the monotonic
// clock.
inline constexpr const char* kNoSoundDevice = "vballs-bench-no-device";

struct FidelityFigures {
  std::vector<double> return_errors_ms;
  std::vector<double> rates_ppm;
  std::vector<double> jitter_ms;
  int gaps = 0;
  int runs = 0;
};

// Adds one run's requests; the show's (`fit`) also to the rate's fit.
void add_run(FidelityFigures& figures, const std::vector<Request>& requests, bool fit);
// Renders the show's tones, each after a period of silence, and returns the
// largest distance in samples of a tone's start from its ideal place.
double change_error_samples(const std::vector<Request>& show);

// The speaker device opened with an SDL driver, and the player on it.
class FidelityRig {
 public:
  // `driver`: SDL_AUDIODRIVER for the device; `device_clock`: the player
  // must run on the device's sample clock (given three seconds to start).
  FidelityRig(const char* driver, bool device_clock);
  ~FidelityRig();
  FidelityRig(const FidelityRig&) = delete;
  FidelityRig& operator=(const FidelityRig&) = delete;

  // Empty when the rig is ready.
  const std::string& failure() const { return failure_; }
  // Plays one stage from an idle player until its last tone has sounded;
  // the requests as the speaker took them.
  const std::vector<Request>& play(Stage stage);

 private:
  struct Parts;
  AudioDriver driver_;
  std::unique_ptr<Parts> parts_;
  std::string failure_;
};

}  // namespace vballs::bench
