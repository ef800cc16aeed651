#include "bench/tone_fidelity_runs.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <thread>

#include "host/host.h"
#include "launcher/shared_variables.h"
#include "launcher/stages.h"
#include "platform/platform.h"
#include "platform/posix/sound/speaker_device.h"
#include "platform/posix/sound/speaker_timeline.h"
#include "platform/posix/sound/square_wave.h"
#include "tests/support/child_process.h"
#include "tests/support/exit_cleanup.h"

namespace vballs::bench {
namespace {

constexpr double kPitHz = platform::kPitHz;
constexpr double kPeriodNs = platform::kTicksPerPeriod * 1e9 / kPitHz;  // 1.71642 ms

// The n-th request (from 0) returns, by the wait rule, in the last period
// of the tone two places before it; the first two at once.
std::optional<std::uint64_t> rule_period(const std::vector<Request>& r, std::size_t n) {
  if (n < 2) return std::nullopt;
  return r[n - 2].start_period + r[n - 2].periods - 1;
}

}  // namespace

BusyProcessors::BusyProcessors(bool on) {
  if (!on) return;
  long cpus = ::sysconf(_SC_NPROCESSORS_ONLN);
  for (long i = 0; i < std::max(cpus, 2L); ++i) {
    // A process of its own, as another program would be, that goes with
    // the benchmark however it ends.
    pid_t pid = test_support::fork_child(test_support::ChildGroup::own_session);
    if (pid == 0) {
      volatile std::uint64_t spin = 0;
      for (;;) spin = spin + 1;
    }
    if (pid > 0) children_.push_back(pid);
  }
}

BusyProcessors::~BusyProcessors() {
  for (pid_t pid : children_) ::kill(pid, SIGKILL);
  for (pid_t pid : children_) {
    ::waitpid(pid, nullptr, 0);
    test_support::release_group(pid);
  }
}

AudioDriver::AudioDriver(const char* driver) {
  if (const char* v = ::getenv("SDL_AUDIODRIVER")) saved_ = v;
  if (driver) {
    ::setenv("SDL_AUDIODRIVER", driver, 1);
  } else {
    ::unsetenv("SDL_AUDIODRIVER");
  }
}

AudioDriver::~AudioDriver() {
  if (saved_) {
    ::setenv("SDL_AUDIODRIVER", saved_->c_str(), 1);
  } else {
    ::unsetenv("SDL_AUDIODRIVER");
  }
}

void add_run(FidelityFigures& f, const std::vector<Request>& r, bool fit) {
  if (r.empty()) return;
  ++f.runs;
  const std::uint64_t first = r[0].start_period;
  std::vector<double> k, t;
  for (std::size_t n = 0; n < r.size(); ++n) {
    if (n > 0 && r[n].start_period != r[n - 1].start_period + r[n - 1].periods) ++f.gaps;
    std::optional<std::uint64_t> period = rule_period(r, n);
    if (!period) continue;
    double error_ticks = static_cast<double>(r[n].at_ticks) - static_cast<double>(*period * 2048);
    f.return_errors_ms.push_back(error_ticks * 1000 / kPitHz);
    k.push_back(static_cast<double>(*period - first));
    t.push_back(static_cast<double>(r[n].at_ns - r[0].at_ns));
  }
  if (!fit || k.size() < 3) return;
  // Least squares t = a + b k.
  double mk = 0, mt = 0;
  for (std::size_t i = 0; i < k.size(); ++i) mk += k[i], mt += t[i];
  mk /= static_cast<double>(k.size());
  mt /= static_cast<double>(k.size());
  double sxy = 0, sxx = 0;
  for (std::size_t i = 0; i < k.size(); ++i) {
    sxy += (k[i] - mk) * (t[i] - mt);
    sxx += (k[i] - mk) * (k[i] - mk);
  }
  double b = sxy / sxx, a = mt - b * mk;
  f.rates_ppm.push_back((b / kPeriodNs - 1) * 1e6);
  for (std::size_t i = 0; i < k.size(); ++i)
    f.jitter_ms.push_back(std::fabs(t[i] - (a + b * k[i])) / 1e6);
}

// A tone starts high; the area of the sample that holds its start gives the
// start's place inside that sample.
double change_error_samples(const std::vector<Request>& show) {
  posix::SpeakerTimeline timeline;
  const std::uint64_t origin_period = 1;
  std::vector<std::uint64_t> starts;
  for (std::size_t i = 0; i < show.size(); ++i) {
    std::uint64_t start = origin_period + 1 + 2 * i;
    timeline.add(start, show[i].divisor, 1);
    timeline.add(start + 1, 0, 1);
    starts.push_back(start);
  }
  const double samples_per_period = 2048 * 48000 / kPitHz;
  const std::size_t count = static_cast<std::size_t>(
      static_cast<double>(timeline.end_period() - origin_period + 1) * samples_per_period);
  posix::SquareWave wave;
  wave.place(static_cast<std::int64_t>(origin_period) * posix::kUnitsPerPeriod);
  std::vector<std::int16_t> rendered(count);
  wave.render(timeline, rendered);
  const double amplitude = posix::SquareWave::kAmplitude;
  double worst = 0;
  for (std::uint64_t start : starts) {
    const double ideal = static_cast<double>(start - origin_period) * samples_per_period;
    std::size_t i = static_cast<std::size_t>(ideal) > 2 ? static_cast<std::size_t>(ideal) - 2 : 0;
    while (i < count && rendered[i] == 0) ++i;
    if (i >= count) return 1e9;  // a tone went missing
    const double measured = static_cast<double>(i) + 1 - rendered[i] / amplitude;
    worst = std::max(worst, std::fabs(measured - ideal));
  }
  return worst;
}

struct FidelityRig::Parts {
  posix::SpeakerDevice speaker;
  SpeakerMachine machine{speaker};
  host::Host host{machine};
};

FidelityRig::FidelityRig(const char* driver, bool device_clock)
    : driver_(driver), parts_(std::make_unique<Parts>()) {
  parts_->speaker.open();
  if (!device_clock) return;
  // Give the card three seconds to open and its clock to settle.
  for (int i = 0; i < 300 && !parts_->speaker.on_device_clock(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!parts_->speaker.on_device_clock()) {
    failure_ = "no sound card: the device clock cannot be measured here";
  }
}

FidelityRig::~FidelityRig() { parts_->speaker.close(); }

const std::vector<Request>& FidelityRig::play(Stage stage) {
  SpeakerMachine& machine = parts_->machine;
  host::Host& host = parts_->host;
  machine.requests.clear();
  launcher::SharedVariables v;
  if (stage == Stage::show) {
    launcher::sound_show(host, v);
  } else {
    launcher::beep_burst(host, v);
  }
  while (!host.tones.idle()) machine.wait(machine.now_ticks() + 2048, platform::Wake::notes);
  return machine.requests;
}

}  // namespace vballs::bench
