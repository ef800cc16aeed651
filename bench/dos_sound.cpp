// The same run heard twice: VBALLS.COM's opening burst and sound show as
// DOSBox's PC-speaker emulation renders them (SDL's disk audio driver), and
// the POSIX build's through SDL2's disk driver, each against the ideal PIT
// timeline: every tone starts on its timer period's boundary (period k at
// k x 2048 PIT ticks), the speaker being PIT channel 2 in square-wave mode.
// Both runs answer the prompt a second in, after the burst has sounded in
// full, and pass the key gate at once, so that the first command after it
// cuts the show's last three tones.
//
// Printed for each capture, from the edges of the speaker's wave:
//   the burst's length in periods and its pitch (ideal 165, 2001.98 Hz);
//   the show's length in periods, from its first edge to its last and the
//     part of the last half wave that the ideal has beyond (ideal 447);
//   each tone change's time error against the ideal boundary, with the first
//     change measured as the common origin: median and worst, in samples and
//     in periods. Only the changes that the wave shows plainly are timed:
//     those inside the falling sweeps from 4000 Hz down to 1200 Hz (168 of
//     the show's 446), where both tones hold whole half waves in their
//     period and differ by a third of a sample or more in half-wave length.
//
// DOSBox's disk driver does not keep DOSBox's emulated time (docs/dosbox.md):
// its figures are DOSBox's sound as heard from that driver, not the timing
// of the program, which runs on the emulated PIT.
//
//   vballs_dos_sound [--runs N] [--markdown FILE]    (default 3 runs of each)
//
// prints the table of docs/figures.md, the runs' spread in each column, and
// writes it to FILE too. A capture that cannot run here (DOSBox missing)
// is a row "not measured", with the reason.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/figure_table.h"
#include "bench/machine.h"
#include "platform/pit_clock.h"
#include "tests/dos/dos_game.h"
#include "tests/dos/dosbox_process.h"
#include "tests/support/child_process.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_files.h"

namespace vballs::bench {
namespace {

namespace fs = std::filesystem;

constexpr double kPitHz = platform::kPitHz;
constexpr double kSampleRate = 48000.0;
constexpr double kTicksPerPeriod = platform::kTicksPerPeriod;
constexpr double kSamplesPerPeriod = kTicksPerPeriod * kSampleRate / kPitHz;  // 82.39
constexpr double kSamplesPerTick = kSampleRate / kPitHz;

// ---- The ideal ---------------------------------------------------------------

struct IdealTone {
  std::uint16_t divisor;
  int periods;
};

std::uint16_t divisor_of(int frequency_hz) {
  return static_cast<std::uint16_t>(platform::kPitHz / static_cast<std::uint32_t>(frequency_hz));
}

// Ten rising sweeps of 21 tones (0.06 tick: one period each), twelve
// falling ones of 20 (0.05 tick: one period), cut after 447 periods.
std::vector<IdealTone> show_tones() {
  std::vector<IdealTone> tones;
  for (int start = 100; start <= 1000; start += 100) {
    for (int f = start; f <= start + 200; f += 10) tones.push_back({divisor_of(f), 1});
  }
  for (int sweep = 0; sweep < 12; ++sweep) {
    for (int f = 4000; f >= 10; f -= 200) tones.push_back({divisor_of(f), 1});
  }
  tones.resize(447);
  return tones;
}

// The edges, in PIT ticks, of channel 2 in mode 3 from the first tone's
// start, output high: a half cycle of an even count N lasts N/2, of an odd
// one (N+1)/2 high and (N-1)/2 low; the count written at a period boundary
// takes over at the end of the half cycle in progress.
std::vector<double> ideal_edges(const std::vector<IdealTone>& tones, double* end_tick) {
  std::vector<std::int64_t> boundaries;  // tick at which each tone's count is written
  std::int64_t at = 0;
  for (const IdealTone& tone : tones) {
    boundaries.push_back(at);
    at += static_cast<std::int64_t>(tone.periods) * 2048;
  }
  const std::int64_t end = at;
  *end_tick = static_cast<double>(end);
  std::vector<double> edges{0};
  std::size_t loaded = 0;  // the tone whose count runs
  bool high = true;
  std::int64_t t = 0;
  for (;;) {
    std::int64_t n = tones[loaded].divisor;
    std::int64_t half = high ? (n + 1) / 2 : n / 2;
    t += half;
    if (t >= end) break;
    high = !high;
    std::size_t latest = loaded;
    while (latest + 1 < tones.size() && boundaries[latest + 1] <= t) ++latest;
    loaded = latest;
    edges.push_back(static_cast<double>(t));
  }
  return edges;
}

// ---- Captures -------------------------------------------------------------------

std::vector<std::int16_t> read_samples(const fs::path& file, int channels) {
  std::string bytes = test_support::read_file(file.string());
  std::vector<std::int16_t> samples;
  const std::size_t frame = 2 * static_cast<std::size_t>(channels);
  for (std::size_t i = 0; i + frame <= bytes.size(); i += frame) {
    samples.push_back(static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[i]) |
                                                static_cast<std::uint8_t>(bytes[i + 1]) << 8));
  }
  return samples;
}

// Where the wave crosses the middle between its two levels, in samples from
// the start of the capture, and where it starts out of silence (exact zeros).
// A sample that straddles an edge alone holds the edge's place in its value
// (an area-sampled square wave); where several lie between the levels (a
// filtered wave), the zero crossing is interpolated between sample centres.
std::vector<double> edges_of(const std::vector<std::int16_t>& s) {
  int amplitude = 0;
  for (std::int16_t v : s) amplitude = std::max(amplitude, std::abs(static_cast<int>(v)));
  const int full = amplitude * 97 / 100;
  std::vector<double> edges;
  int level = 0;  // -1 low, 1 high, 0 silent (or not yet at either level)
  std::size_t last_full = 0;
  int zeros = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == 0 && ++zeros >= 2) level = 0;
    if (s[i] != 0) zeros = 0;
    int now = s[i] >= full ? 1 : s[i] <= -full ? -1 : 0;
    if (now == 0) continue;
    if (level == 0 && i > 0) {
      // Out of silence: a straddling sample holds the start in its value.
      double v = std::abs(static_cast<double>(s[i - 1])) / amplitude;
      edges.push_back(s[i - 1] == 0 ? static_cast<double>(i) : static_cast<double>(i - 1) + 1 - v);
    } else if (now != level) {
      double edge;
      std::size_t between = i - last_full - 1;
      if (between == 0) {
        edge = static_cast<double>(i);
      } else if (between == 1) {
        double v = static_cast<double>(s[i - 1]) / amplitude;
        double fraction = now > 0 ? (1 - v) / 2 : (1 + v) / 2;
        edge = static_cast<double>(i - 1) + fraction;
      } else {
        edge = static_cast<double>(i);
        for (std::size_t j = last_full; j < i; ++j) {
          if ((s[j] < 0) != (s[j + 1] < 0)) {
            double a = s[j], b = s[j + 1];
            edge = static_cast<double>(j) + 0.5 + a / (a - b);
            break;
          }
        }
      }
      edges.push_back(edge);
    }
    level = now;
    last_full = i;
  }
  return edges;
}

struct Measured {
  double burst_periods = 0;
  double burst_hz = 0;
  double show_periods = 0;
  std::vector<double> change_errors;  // samples, captured less ideal
  std::size_t changes = 0;            // in the ideal show
};

// The edges from `first` up to the first pause of more than 20 ms.
std::size_t end_of_sound(const std::vector<double>& edges, std::size_t first) {
  std::size_t last = first;
  while (last + 1 < edges.size() && edges[last + 1] - edges[last] < 0.020 * kSampleRate) ++last;
  return last;
}

std::optional<Measured> measure(const std::vector<std::int16_t>& samples) {
  std::vector<double> edges = edges_of(samples);
  if (edges.size() < 100) return std::nullopt;
  Measured m;

  // The burst: its edges are its half cycles; the last half cycle ends
  // where one more would begin.
  std::size_t burst_end = end_of_sound(edges, 0);
  double burst_span = edges[burst_end] - edges[0];
  double half_cycles = static_cast<double>(burst_end);
  if (half_cycles < 10) return std::nullopt;
  m.burst_periods = burst_span * (half_cycles + 1) / half_cycles / kSamplesPerPeriod;
  m.burst_hz = half_cycles / 2 / (burst_span / kSampleRate);

  // The show: the next sound.
  std::size_t show_first = burst_end + 1;
  if (show_first >= edges.size()) return std::nullopt;
  std::size_t show_last = end_of_sound(edges, show_first);
  std::vector<double> show(edges.begin() + static_cast<std::ptrdiff_t>(show_first),
                           edges.begin() + static_cast<std::ptrdiff_t>(show_last) + 1);
  double end_tick = 0;
  std::vector<double> ideal = ideal_edges(show_tones(), &end_tick);
  double ideal_tail = (end_tick - ideal.back()) * kSamplesPerTick;
  m.show_periods = (show.back() - show.front() + ideal_tail) / kSamplesPerPeriod;

  // The tone changes that the wave shows plainly: those inside the falling
  // sweeps from 4000 Hz down to 1200 Hz, where both tones hold at least two
  // whole half waves in their period and their half waves differ by a third
  // of a sample or more. (The rising sweeps' 10 Hz steps and the tones below
  // 1200 Hz leave no trace that could be timed to a sample.) Each sweep is
  // found by its jump from 200 Hz to 4000 Hz; a change is placed where the
  // half waves stop being the old tone's and start being the new one's, or,
  // in a half wave that holds both, where its phase says. The first change
  // measured is the common origin of the capture and the ideal.
  std::vector<IdealTone> tones = show_tones();
  m.changes = tones.size() - 1;
  // A falling sweep starts at 4000 Hz: its first five tones make a run of
  // half waves shorter than 8 samples, the only such runs of the show.
  std::vector<double> sweep_starts;
  for (std::size_t i = 1; i + 10 < show.size(); ++i) {
    bool run = true;
    for (std::size_t j = i; j < i + 10 && run; ++j) run = show[j + 1] - show[j] < 8;
    if (run && show[i] - show[i - 1] >= 8) sweep_starts.push_back(show[i]);
  }
  constexpr std::size_t kFirstFalling = 210;
  constexpr std::size_t kSweepTones = 20;
  std::optional<double> origin_capture, origin_ideal;
  std::vector<double> sweeps_seen;
  for (double sweep_start : sweep_starts) {
    // Which sweep it is, from the show's first edge.
    double place =
        ((sweep_start - show.front()) / kSamplesPerPeriod - static_cast<double>(kFirstFalling)) /
        static_cast<double>(kSweepTones);
    double sweep = std::round(place);
    // A run of short half waves elsewhere (a stretch of the capture that
    // plays too fast) is no sweep; nor is a second one of the same sweep.
    if (sweep < 0 || sweep >= 12 || std::abs(place - sweep) > 0.35) continue;
    if (std::find(sweeps_seen.begin(), sweeps_seen.end(), sweep) != sweeps_seen.end()) continue;
    sweeps_seen.push_back(sweep);
    // Each change is looked for from the one before (the sweep's start for
    // the first) over a period and a half: the half waves there begin
    // below the middle of the two tones' and cross it once.
    double from = sweep_start;
    for (std::size_t t = 1; t < kSweepTones; ++t) {
      std::size_t k = kFirstFalling + kSweepTones * static_cast<std::size_t>(sweep) + t;
      if (k >= tones.size()) break;
      const double h_old = tones[k - 1].divisor / 2.0 * kSamplesPerTick;
      const double h_new = tones[k].divisor / 2.0 * kSamplesPerTick;
      if (h_old > kSamplesPerPeriod / 4 || h_new > kSamplesPerPeriod / 4) break;
      const double difference = std::abs(h_old - h_new);
      if (difference < 0.3) continue;
      std::size_t first =
          static_cast<std::size_t>(std::lower_bound(show.begin(), show.end(), from) - show.begin());
      std::size_t last = first;
      while (last + 1 < show.size() && show[last] < from + 1.5 * kSamplesPerPeriod) ++last;
      if (last < first + 3) continue;
      auto length = [&](std::size_t i) { return show[i + 1] - show[i]; };
      // Tight enough that a half wave which holds a little of both tones is
      // neither's.
      const double tolerance = std::max(0.02, difference / 10);
      auto is_old = [&](std::size_t i) { return std::abs(length(i) - h_old) < tolerance; };
      auto is_new = [&](std::size_t i) { return std::abs(length(i) - h_new) < tolerance; };
      std::optional<double> change;
      for (std::size_t i = first + 1; i + 1 < last && !change; ++i) {
        if (is_old(i - 1) && is_new(i)) {
          change = show[i];  // at an edge
        } else if (is_old(i - 1) && is_new(i + 1) && !is_old(i) && !is_new(i)) {
          // One half wave holds both: (B - Eo)/h_old + (En - B)/h_new = 1.
          double eo = show[i];
          double en = show[i + 1];
          double b = (en / h_new - eo / h_old - 1) / (1 / h_new - 1 / h_old);
          change = std::clamp(b, eo, en);
        }
      }
      if (!change) {
        // A wave that passes through other lengths on its way (DOSBox's):
        // where its half waves' length crosses the middle of the two tones',
        // between the centres of the half waves on either side.
        const double middle = (h_old + h_new) / 2;
        const double direction = h_new > h_old ? 1 : -1;
        for (std::size_t i = first + 1; i < last && !change; ++i) {
          double before = length(i - 1);
          double after = length(i);
          if ((before - middle) * direction <= 0 && (after - middle) * direction > 0) {
            double c0 = (show[i - 1] + show[i]) / 2;
            double c1 = (show[i] + show[i + 1]) / 2;
            change = c0 + (middle - before) / (after - before) * (c1 - c0);
          }
        }
      }
      if (!change) continue;
      from = *change;
      double ideal = static_cast<double>(k) * kSamplesPerPeriod;
      if (!origin_capture) {
        origin_capture = *change;
        origin_ideal = ideal;
      }
      m.change_errors.push_back((*change - *origin_capture) - (ideal - *origin_ideal));
    }
  }
  return m;
}

// ---- The two runs -------------------------------------------------------------

// The reply to the prompt, typed a second after the start, when the opening
// burst has sounded in full (an earlier reply would let the first command
// cut it); then the key gate's key at once, so that the first command after
// it cuts the show's last three tones.
constexpr std::chrono::seconds kReplyAfter{1};
constexpr const char* kTypedKeys = "TYPEKEYS.COM 18 42~_";  // 18 BIOS ticks: about a second

std::optional<std::vector<std::int16_t>> capture_dosbox(const fs::path& scratch) {
  fs::path game = scratch / "c";
  dos_test::make_dos_game_dir(game, false);
  fs::copy_file(dos_test::test_program("TYPEKEYS.COM"), game / "TYPEKEYS.COM");
  fs::path capture = scratch / "dosbox.raw";
  dos_test::DosboxOptions options;
  options.drive_c = game;
  options.home = scratch / "home";
  // PAUSE keeps DOSBox, and its sound output, running after VBALLS.COM: a
  // headless DOSBox gets no key and waits until it is ended.
  options.commands = {std::string(kTypedKeys) + " > OUT.TXT", "PAUSE"};
  options.settings = {"[mixer]", "rate=48000", "[speaker]", "pcrate=48000"};
  options.audio_file = capture;
  dos_test::DosboxProcess dosbox(options);
  if (!dosbox.start()) return std::nullopt;
  // Three seconds of sound are more than the burst, the show and what lies
  // between (stereo, 16 bits).
  const std::uintmax_t wanted = 3 * 48000 * 4;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::error_code ignored;
  while (std::chrono::steady_clock::now() < deadline &&
         (!fs::exists(capture) || fs::file_size(capture, ignored) < wanted) && dosbox.running()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ::kill(dosbox.pid(), SIGTERM);
  dosbox.wait_exit(std::chrono::seconds(10));
  return read_samples(capture, 2);
}

// Every line of the run's sound, through a pipe: the player closes its
// device for each command and opens it again after, and the disk driver
// would start its file afresh each time.
std::optional<std::vector<std::int16_t>> capture_posix(const fs::path& scratch) {
  fs::path game = scratch / "posix";
  fs::create_directories(game);
  for (const auto& entry : fs::directory_iterator(dos_test::demo_game_dir())) {
    fs::copy_file(entry.path(), game / entry.path().filename());
  }
  int keys[2];
  int sound[2];
  if (::pipe2(keys, O_CLOEXEC) != 0) return std::nullopt;
  if (::pipe2(sound, O_CLOEXEC) != 0) return std::nullopt;

  // The disk driver at its own pace: the player paces it by the clock.
  const std::vector<std::string> env = test_support::environment_with(
      {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=/dev/fd/3", "SDL_DISKAUDIODELAY=0",
       "COMSPEC=/bin/true", "HOME=" + scratch.string()},
      {"SDL_", "COMSPEC=", "HOME="});
  test_support::ChildProcess vballs;
  // A session of its own: no terminal.
  const bool started = vballs.start({.argv = {VBALLS_POSIX_PROGRAM},
                                     .environment = env,
                                     .directory = game.string(),
                                     .descriptors = {{keys[0], 0}, {sound[1], 3}},
                                     .group = test_support::ChildGroup::own_session});
  ::close(keys[0]);
  ::close(sound[1]);
  std::string bytes;
  std::thread drain([&] {
    char buffer[65536];
    for (ssize_t n; (n = ::read(sound[0], buffer, sizeof buffer)) > 0;) bytes.append(buffer, n);
  });
  bool written = false;
  if (started) {
    std::this_thread::sleep_for(kReplyAfter);
    const char reply[] = "42\r ";
    written = ::write(keys[1], reply, sizeof reply - 1) == sizeof reply - 1;
  }
  ::close(keys[1]);
  if (started) vballs.wait(std::chrono::minutes(1));
  drain.join();
  ::close(sound[0]);
  if (!started || !written) return std::nullopt;
  fs::path capture = scratch / "posix.raw";
  test_support::write_file(capture.string(), bytes);
  return read_samples(capture, 1);
}

// The spread of one column over the runs: "149.0", or "2001.96-2002.13".
std::string spread_text(const std::vector<double>& values, int decimals) {
  if (values.empty()) return "-";
  const auto [least, most] = std::minmax_element(values.begin(), values.end());
  char text[64];
  if (std::abs(*most - *least) < 0.5 * std::pow(10.0, -decimals)) {
    std::snprintf(text, sizeof text, "%.*f", decimals, *least);
  } else {
    std::snprintf(text, sizeof text, "%.*f-%.*f", decimals, *least, decimals, *most);
  }
  return text;
}

// A change error's spread in samples and in timer periods.
std::string error_text(const std::vector<double>& samples) {
  std::vector<double> periods;
  for (double s : samples) periods.push_back(s / kSamplesPerPeriod);
  const double most = samples.empty() ? 0 : *std::max_element(samples.begin(), samples.end());
  std::string text = spread_text(samples, most >= 10 ? 0 : 2) + " samples";
  if (most > 0) text += " (" + spread_text(periods, 2) + " periods)";
  return text;
}

// One capture's runs, one row of the table.
struct CaptureRuns {
  const char* name;
  std::vector<Measured> runs;
  std::string why_none;  // why there is no run, when none came
};

std::string row_of(const CaptureRuns& capture) {
  if (capture.runs.empty()) {
    return std::string("| ") + capture.name + " | not measured: " + capture.why_none +
           " | | | | | |";
  }
  std::vector<double> burst, hz, show, timed, median, worst;
  for (const Measured& m : capture.runs) {
    std::vector<double> errors;
    for (double e : m.change_errors) errors.push_back(std::abs(e));
    std::sort(errors.begin(), errors.end());
    burst.push_back(m.burst_periods);
    hz.push_back(m.burst_hz);
    show.push_back(m.show_periods);
    timed.push_back(static_cast<double>(m.change_errors.size()));
    median.push_back(errors.empty() ? 0 : errors[errors.size() / 2]);
    worst.push_back(errors.empty() ? 0 : errors.back());
  }
  return std::string("| ") + capture.name + " | " + spread_text(burst, 1) + " | " +
         spread_text(hz, 2) + " | " + spread_text(show, 1) + " | " + spread_text(timed, 0) + " | " +
         error_text(median) + " | " + error_text(worst) + " |";
}

// The table of docs/figures.md, with the machine the runs came from.
void print_table(std::FILE* out, const std::string& machine,
                 const std::vector<CaptureRuns>& captures, int runs) {
  std::size_t timed = 0;
  std::size_t changes = 0;
  for (const CaptureRuns& capture : captures) {
    for (const Measured& m : capture.runs) {
      timed = std::max(timed, m.change_errors.size());
      changes = m.changes;
    }
  }
  std::fprintf(out, "Measured on %s, %s of each.\n\n", machine.c_str(),
               counted(static_cast<std::size_t>(runs), "run").c_str());
  std::fprintf(out,
               "| Capture | Burst | Pitch | Show | Changes timed | Change error, median | Worst |\n"
               "| --- | --- | --- | --- | --- | --- | --- |\n");
  std::fprintf(
      out, "| ideal PIT timeline | 165 periods | 2001.98 Hz | 447 periods | %zu of %zu | 0 | 0 |\n",
      timed, changes);
  for (const CaptureRuns& capture : captures) std::fprintf(out, "%s\n", row_of(capture).c_str());
  std::fflush(out);
}

}  // namespace
}  // namespace vballs::bench

int main(int argc, char** argv) {
  using namespace vballs;
  int runs = 3;
  std::string markdown;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--markdown") == 0 && i + 1 < argc) {
      markdown = argv[++i];
    } else if (argv[i][0] != '-') {
      runs = std::max(1, std::atoi(argv[i]));
    } else {
      std::fprintf(stderr, "usage: vballs_dos_sound [--runs N] [--markdown FILE]\n");
      return 2;
    }
  }
  // The load when the runs begin, as the other benchmarks give it.
  const std::string machine = bench::machine_description();
  bench::CaptureRuns dosbox{"VBALLS.COM in DOSBox 0.74", {}, dos_test::why_dos_programs_missing()};
  if (dosbox.why_none.empty()) dosbox.why_none = dos_test::why_dosbox_cannot_run();
  bench::CaptureRuns posix{"POSIX build", {}, "no capture of its sound"};
  const bool dosbox_runs = dosbox.why_none.empty();
  if (dosbox_runs) dosbox.why_none = "no burst and show in DOSBox's capture";
  for (int run = 0; run < runs; ++run) {
    test_support::ScratchDir scratch("vballs-sound-");
    std::filesystem::path dir = scratch.path();
    if (dosbox_runs) {
      if (auto samples = bench::capture_dosbox(dir)) {
        if (auto m = bench::measure(*samples)) dosbox.runs.push_back(*m);
      }
    }
    if (auto samples = bench::capture_posix(dir)) {
      if (auto m = bench::measure(*samples)) posix.runs.push_back(*m);
    }
    std::fprintf(stderr, "run %d of %d: %zu DOSBox, %zu POSIX\n", run + 1, runs, dosbox.runs.size(),
                 posix.runs.size());
  }
  const std::vector<bench::CaptureRuns> captures = {dosbox, posix};
  bench::print_table(stdout, machine, captures, runs);
  if (!markdown.empty()) {
    std::FILE* out = std::fopen(markdown.c_str(), "w");
    if (out == nullptr) {
      std::fprintf(stderr, "vballs_dos_sound: cannot write %s\n", markdown.c_str());
      return 2;
    }
    bench::print_table(out, machine, captures, runs);
    std::fclose(out);
  }
  return dosbox.runs.empty() || posix.runs.empty() ? 1 : 0;
}
