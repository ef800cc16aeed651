// The speaker device for real: SDL's disk audio driver writes what the card
// would have played, and an audio driver that cannot open leaves the player
// silent but on time, and says nothing.

#include "platform/posix/speaker_device.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "platform/posix/square_wave.h"
#include "tests/audio/capture.h"

namespace vballs::posix {
namespace {

using audio::read_capture;
using audio::Sound;
using audio::sounds_in;

// Standard error goes to a file while this lives.
class StderrCapture {
 public:
  StderrCapture() : path_(temp_path("stderr")) {
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
  }
  ~StderrCapture() {
    restore();
    std::remove(path_.c_str());
  }
  std::string text() {
    restore();
    std::ifstream in(path_);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }
  static std::string temp_path(const std::string& what) {
    return testing::TempDir() + "vballs_speaker_" + what + "_" + std::to_string(::getpid());
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    saved_ = -1;
  }
  std::string path_;
  int saved_ = -1;
};

// SDL's own variables, set for one test and put back after it.
class AudioDriver {
 public:
  AudioDriver(std::optional<std::string> driver, const std::string& file) {
    for (const char* name : {"SDL_AUDIODRIVER", "SDL_DISKAUDIOFILE", "SDL_DISKAUDIODELAY"}) {
      const char* value = ::getenv(name);
      saved_.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
    }
    set("SDL_AUDIODRIVER", driver);
    set("SDL_DISKAUDIOFILE", file);
    set("SDL_DISKAUDIODELAY", "0");
  }
  ~AudioDriver() {
    for (const auto& [name, value] : saved_) set(name, value);
  }

 private:
  static void set(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

void wait_for_tick(SpeakerDevice& device, std::uint64_t ticks) {
  while (device.now_ticks() < ticks) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

// The render runs behind the clock by its lead (two blocks) and, just after
// the device opened, by the catch-up of up to a system clock tick: 64
// periods after a tone's end it is on the device.
constexpr std::uint64_t kRenderedAfterPeriods = 64;

// The burst as the tone player schedules it: five tones of 33 periods from
// the next period boundary.
std::uint64_t schedule_burst(SpeakerDevice& device) {
  std::uint64_t start = device.now_ticks() / 2048 + 1;
  for (int i = 0; i < 5; ++i) device.sound(start + 33 * i, 596, 33);
  return start;
}

TEST(SpeakerDevice, DiskDriverRecordsTheBurstAsOneTone) {
  const std::string file = StderrCapture::temp_path("burst.raw");
  AudioDriver driver("disk", file);
  StderrCapture errors;
  {
    SpeakerDevice device;
    device.open();
    std::uint64_t start = schedule_burst(device);
    wait_for_tick(device, (start + 165 + kRenderedAfterPeriods) * 2048);
    device.close();
  }
  EXPECT_EQ(errors.text(), "");  // SDL announces the disk driver on standard error
  std::vector<std::int16_t> samples = read_capture(file);
  std::remove(file.c_str());
  std::vector<Sound> sounds = sounds_in(samples);
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_NEAR(sounds[0].periods(), 165.0, audio::kSpanTolerancePeriods);
  EXPECT_NEAR(audio::frequency_hz(samples, sounds[0], SquareWave::kAmplitude), 1193180.0 / 596,
              1193180.0 / 596 * 0.001);
}

TEST(SpeakerDevice, ReleaseClosesTheDeviceAndAcquireOpensItAgain) {
  const std::string file = StderrCapture::temp_path("again.raw");
  AudioDriver driver("disk", file);
  SpeakerDevice device;
  device.open();
  std::uint64_t before = device.now_ticks();
  std::uint64_t start = device.now_ticks() / 2048 + 1;
  device.sound(start, 1491, 20);
  device.release();
  std::uint64_t released = device.now_ticks();
  EXPECT_GE(released, before);
  EXPECT_TRUE(device.acquire());
  EXPECT_GE(device.now_ticks(), released);  // time goes on across the command
  // Heard after the reopen: a tone queued now. The disk driver writes its
  // file afresh on every open, so the file holds this one alone.
  start = device.now_ticks() / 2048 + 1;
  device.sound(start, 298, 50);
  wait_for_tick(device, (start + 50 + kRenderedAfterPeriods) * 2048);
  device.close();
  std::vector<std::int16_t> samples = read_capture(file);
  std::remove(file.c_str());
  std::vector<Sound> sounds = sounds_in(samples);
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_NEAR(sounds[0].periods(), 50.0, audio::kSpanTolerancePeriods);
}

TEST(SpeakerDevice, WithoutADeviceTimeGoesOnInSilence) {
  struct Case {
    std::optional<std::string> driver;
    const char* why;
  };
  const Case cases[] = {
      {"no-such-driver", "SDL has no such driver"},
      {std::nullopt, "SDL's choice; ALSA prints where no card exists"},
  };
  for (const Case& c : cases) {
    AudioDriver driver(c.driver, StderrCapture::temp_path("none.raw"));
    StderrCapture errors;
    SpeakerDevice device;
    device.open();
    std::uint64_t start = device.now_ticks() / 2048 + 1;
    device.sound(start, 596, 33);
    auto began = std::chrono::steady_clock::now();
    wait_for_tick(device, (start + 33) * 2048);
    // The monotonic clock's pace: 33 periods are 56.6 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(50)) << c.why;
    device.release();  // waits for the device to have opened or failed
    device.acquire();
    device.close();
    EXPECT_EQ(errors.text(), "") << c.why;
  }
}

}  // namespace
}  // namespace vballs::posix
