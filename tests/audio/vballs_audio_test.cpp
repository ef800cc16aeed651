// The real vballs heard through SDL's disk audio driver: the opening burst
// and the sound show as they leave the program, measured in the samples.
//
// The driver writes to /dev/fd/3, a pipe that this test reads: the driver
// opens its file afresh each time the player takes the device back after a
// command, and a pipe keeps every session of the run in order.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/pit_clock.h"
#include "tests/audio/capture.h"
#include "tests/support/child_process.h"
#include "tests/support/scratch_dir.h"

namespace vballs::audio {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kAmplitude = 8192;  // the speaker's square wave
constexpr double kBurstHz = platform::kPitHz / 596.0;

// Everything one run of vballs left behind.
struct Outcome {
  std::vector<std::int16_t> samples;
  std::string output;  // standard output
  std::string errors;  // standard error
  int status = -1;
};

// Collects what a file descriptor yields until its end, on a thread.
class Drain {
 public:
  explicit Drain(int fd) : fd_(fd), thread_([this] { run(); }) {}
  ~Drain() { join(); }
  std::string bytes() {
    std::lock_guard lock(mutex_);
    return bytes_;
  }
  void join() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  void run() {
    char buffer[65536];
    for (;;) {
      ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      std::lock_guard lock(mutex_);
      bytes_.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd_);
  }
  int fd_;
  std::mutex mutex_;
  std::string bytes_;
  std::thread thread_;
};

std::vector<std::int16_t> samples_of(const std::string& bytes) {
  std::vector<std::int16_t> samples(bytes.size() / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[2 * i]) |
                                           (static_cast<std::uint8_t>(bytes[2 * i + 1]) << 8));
  }
  return samples;
}

class VballsAudio : public ::testing::Test {
 protected:
  VballsAudio() : dir_(scratch_.path()) {}

  void write_file(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }

  // Runs vballs in the scratch directory, in a session of its own (so that
  // it finds no terminal), with standard input from `input_fd`. While it
  // runs, `until_heard` is asked with the samples so far; once it says so,
  // `input_fd_writer` (if any) is closed: the input ends.
  template <typename Heard>
  Outcome run_vballs(int input_fd, int input_fd_writer, Heard until_heard,
                     std::vector<std::string> extra_env = {}) {
    int audio[2], out[2];
    EXPECT_EQ(::pipe2(audio, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    const std::string errors_path = (dir_ / "stderr.txt").string();
    int errors_fd = ::open(errors_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);

    std::vector<std::string> env = {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=/dev/fd/3",
                                    "SDL_DISKAUDIODELAY=0"};
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    const std::string program = VBALLS_PROGRAM;
    test_support::ChildProcess vballs;
    const bool spawned = vballs.start(
        {.argv = {program},
         .environment = test_support::environment_with(std::move(env), {"SDL_", "COMSPEC="}),
         .directory = dir_.string(),
         .descriptors = {{input_fd, 0}, {out[1], 1}, {errors_fd, 2}, {audio[1], 3}},
         .group = test_support::ChildGroup::own_session});
    ::close(audio[1]);
    ::close(out[1]);
    ::close(errors_fd);
    Outcome run;
    if (!spawned) {
      ADD_FAILURE() << vballs.failure();
      ::close(audio[0]);
      ::close(out[0]);
      return run;
    }
    Drain sound(audio[0]);
    Drain output(out[0]);

    const auto deadline = Clock::now() + std::chrono::seconds(30);
    bool input_open = input_fd_writer >= 0;
    for (;;) {
      if (!vballs.running()) {
        run.status = vballs.status().value_or(-1);
        break;
      }
      if (Clock::now() > deadline) {
        ADD_FAILURE() << "vballs did not end";
        vballs.end(std::chrono::milliseconds(0));
        break;
      }
      if (input_open && (until_heard(samples_of(sound.bytes())) ||
                         Clock::now() > deadline - std::chrono::seconds(20))) {
        ::close(input_fd_writer);
        input_open = false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (input_open) ::close(input_fd_writer);
    sound.join();
    output.join();
    run.samples = samples_of(sound.bytes());
    run.output = output.bytes();
    std::ifstream in(errors_path);
    std::stringstream all;
    all << in.rdbuf();
    run.errors = all.str();
    return run;
  }

  test_support::ScratchDir scratch_{"vballs-audio-"};
  fs::path dir_;
};

// The first sound of the capture has ended and 0.1 s of silence followed.
bool first_sound_over(const std::vector<std::int16_t>& samples) {
  std::vector<Sound> s = sounds_in(samples);
  return !s.empty() && samples.size() > s[0].last + 4800;
}

TEST_F(VballsAudio, OpeningBurstSoundsAsOneTone) {
  // The prompt waits on an input that ends only once the burst is heard;
  // then the run ends with its report.
  int input[2];
  ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
  Outcome run = run_vballs(input[0], input[1], first_sound_over);
  ::close(input[0]);
  ASSERT_TRUE(WIFEXITED(run.status));
  EXPECT_EQ(WEXITSTATUS(run.status), 0);
  EXPECT_NE(run.output.find("Input past end of file"), std::string::npos) << run.output;
  EXPECT_EQ(run.errors, "");  // nothing of SDL's reaches standard error

  std::vector<Sound> sounds = sounds_in(run.samples);
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_NEAR(sounds[0].periods(), 165, kSpanTolerancePeriods);  // five tones, no gap
  EXPECT_NEAR(frequency_hz(run.samples, sounds[0], kAmplitude), kBurstHz, kBurstHz * 0.001);
}

TEST_F(VballsAudio, EndOfTheRunCutsTheBurstAtAPeriod) {
  // With no input at all the run ends at the prompt while the last tones of
  // the burst still sound: they are cut at the start of the current period.
  int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  Outcome run = run_vballs(null, -1, first_sound_over);
  ::close(null);
  ASSERT_TRUE(WIFEXITED(run.status));
  EXPECT_EQ(WEXITSTATUS(run.status), 0);
  EXPECT_NE(run.output.find("Input past end of file"), std::string::npos) << run.output;
  EXPECT_EQ(run.errors, "");
  std::vector<Sound> sounds = sounds_in(run.samples);
  ASSERT_EQ(sounds.size(), 1u);
  // The fifth request returns 98 periods into the burst, and the run ends
  // after it.
  const double periods = sounds[0].periods();
  EXPECT_GE(periods, 98 - kSpanTolerancePeriods);
  EXPECT_LT(periods, 165);
  EXPECT_NEAR(periods, std::round(periods), kSpanTolerancePeriods);
  EXPECT_NEAR(frequency_hz(run.samples, sounds[0], kAmplitude), kBurstHz, kBurstHz * 0.001);
}

TEST_F(VballsAudio, SoundShowPlaysWithoutAGap) {
  std::string settings;
  for (int i = 1; i <= 90; ++i)
    settings += "SETTING" + std::to_string(i) + " = " + std::to_string(i) + "\r\n";
  write_file("user.txt", settings);
  write_file("param.dat", "parameters\r\n");
  write_file("score1.dat", "scores\r\n");
  // The commands do nothing: the show comes after the first three of them.
  write_file("command.sh", "#!/bin/sh\nexit 0\n");
  fs::permissions(dir_ / "command.sh", fs::perms::owner_all);
  write_file("input.txt", "42\rx");  // the ball count, then the key gate's key
  int input = ::open((dir_ / "input.txt").c_str(), O_RDONLY | O_CLOEXEC);
  Outcome run =
      run_vballs(input, -1, first_sound_over, {"COMSPEC=" + (dir_ / "command.sh").string()});
  ::close(input);
  ASSERT_TRUE(WIFEXITED(run.status));
  EXPECT_EQ(WEXITSTATUS(run.status), 0);
  EXPECT_EQ(run.output.find(" in line "), std::string::npos) << run.output;  // no error report
  EXPECT_EQ(run.errors, "");

  // The show is the longest sound: 450 periods, of which the first command
  // after the key gate may cut the last three.
  std::vector<Sound> sounds = sounds_in(run.samples);
  ASSERT_FALSE(sounds.empty());
  const Sound* show = &sounds[0];
  for (const Sound& s : sounds) {
    if (s.periods() > show->periods()) show = &s;
  }
  RecordProperty("show_periods", std::to_string(show->periods()));
  EXPECT_GE(show->periods(), 447 - kSpanTolerancePeriods);
  EXPECT_LE(show->periods(), 450 + kSpanTolerancePeriods);
}

}  // namespace
}  // namespace vballs::audio
