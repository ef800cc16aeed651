// The speaker device for real: SDL's disk audio driver writes what the card
// would have played. Tones queued before the device plays, and right after
// a command, are heard whole; a device that cannot open leaves the player
// silent but its clock going, and says nothing; the player's thread holds
// real-time priority only while tones are queued. Every wait has a bound,
// so a stalled clock fails a test instead of hanging it. (How fast the
// clock runs is a benchmark's matter: vballs_tone_fidelity.)

#include "platform/posix/sound/speaker_device.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "platform/posix/sound/real_time_priority.h"
#include "platform/posix/sound/square_wave.h"
#include "tests/audio/capture.h"
#include "tests/audio/speaker_clock.h"
#include "tests/support/scoped_environment.h"

namespace vballs::posix {
namespace {

using audio::read_capture;
using audio::Sound;
using audio::sounds_in;
using audio::wait_for_tick;
using audio::wait_until_playing;
using Clock = std::chrono::steady_clock;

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

// SDL's own variables, set for one test and put back after it: the driver
// (none: SDL's choice) and the disk driver's file, written without delay.
class AudioDriver : public test_support::ScopedEnvironment {
 public:
  AudioDriver(std::optional<std::string> driver, const std::string& file)
      : ScopedEnvironment({driver ? "SDL_AUDIODRIVER=" + *driver : "SDL_AUDIODRIVER",
                           "SDL_DISKAUDIOFILE=" + file, "SDL_DISKAUDIODELAY=0"}) {}
};

// The render keeps two blocks behind the clock, and, just after the device
// began to play, up to a system clock tick more: 64 periods after a tone's
// end it has been rendered.
constexpr std::uint64_t kRenderedAfterPeriods = 64;

// The burst as the tone player schedules it: five tones of 33 periods from
// the next period boundary.
std::uint64_t schedule_burst(SpeakerDevice& device) {
  std::uint64_t start = device.now_ticks() / 2048 + 1;
  for (int i = 0; i < 5; ++i) device.sound(start + 33 * i, 596, 33);
  return start;
}

std::vector<Sound> sounds_of(const std::string& file) {
  std::vector<std::int16_t> samples = read_capture(file);
  std::remove(file.c_str());
  return sounds_in(samples);
}

TEST(SpeakerDevice, BurstQueuedBeforeTheDevicePlaysIsRecordedWhole) {
  const std::string file = StderrCapture::temp_path("burst.raw");
  AudioDriver driver("disk", file);
  StderrCapture errors;
  {
    SpeakerDevice device;
    device.open();
    std::uint64_t start = schedule_burst(device);  // the device is still opening
    ASSERT_TRUE(wait_for_tick(device, (start + 165 + kRenderedAfterPeriods) * 2048));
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

TEST(SpeakerDevice, ToneRightAfterACommandIsRecordedWhole) {
  // A shared card keeps the device across the command: the tone before it
  // sounds out during the command, in the same recording. An exclusive one
  // closes it: the driver writes its file afresh on the reopen, so the file
  // holds the tone after the command alone.
  struct Case {
    CardSharing sharing;
    std::vector<double> periods_heard;
  };
  const Case cases[] = {
      {CardSharing::by_driver, {20, 50}},
      {CardSharing::exclusive, {50}},
  };
  for (const Case& c : cases) {
    const std::string file = StderrCapture::temp_path("again.raw");
    AudioDriver driver("disk", file);
    SpeakerDevice device(c.sharing);
    device.open();
    ASSERT_TRUE(wait_for_tick(device, 2048 * 10));
    std::uint64_t start = device.now_ticks() / 2048 + 1;
    device.sound(start, 1491, 20);
    const std::uint64_t before = device.now_ticks();
    device.release();
    EXPECT_GE(device.now_ticks(), before);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));  // the command, past the tone
    const std::uint64_t released = device.now_ticks();
    device.acquire();
    EXPECT_GE(device.now_ticks(), released);  // time goes on across the command
    start = device.now_ticks() / 2048 + 1;
    device.sound(start, 298, 50);
    ASSERT_TRUE(wait_for_tick(device, (start + 50 + kRenderedAfterPeriods) * 2048));
    device.close();
    std::vector<Sound> sounds = sounds_of(file);
    ASSERT_EQ(sounds.size(), c.periods_heard.size()) << static_cast<int>(c.sharing);
    for (std::size_t i = 0; i < sounds.size(); ++i) {
      EXPECT_NEAR(sounds[i].periods(), c.periods_heard[i], audio::kSpanTolerancePeriods) << i;
    }
  }
}

// A wait for the player lets the device rest once the last tone has sounded
// half a second ago, and not before; its end wakes the device, and a tone
// once it plays again is heard whole (the disk driver writes its file afresh
// on the reopen: the file holds what came after the rest alone). A tone
// queued at once is heard from its start only if SDL opens the device
// within a system clock tick, which a busy machine can take longer for.
TEST(SpeakerDevice, RestsInSilenceAndAToneAfterTheRestIsRecordedWhole) {
  const std::string file = StderrCapture::temp_path("rest.raw");
  AudioDriver driver("disk", file);
  SpeakerDevice device;
  device.open();
  std::uint64_t start = schedule_burst(device);
  const std::optional<std::chrono::nanoseconds> with_tones = device.rest_when_silent();
  ASSERT_TRUE(with_tones.has_value());
  EXPECT_GT(*with_tones, std::chrono::milliseconds(50)) << "rests with tones queued";
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (std::optional<std::chrono::nanoseconds> left = device.rest_when_silent()) {
    ASSERT_LT(Clock::now(), deadline) << "never rests";
    std::this_thread::sleep_for(*left);
  }
  const std::uint64_t rested = device.now_ticks();
  EXPECT_GE(rested, (start + 165) * 2048 + 596590) << "rested before half a second of silence";
  EXPECT_FALSE(device.playing());

  device.wake();
  ASSERT_TRUE(wait_until_playing(device)) << "never plays again";
  start = device.now_ticks() / 2048 + 1;
  EXPECT_GE(start * 2048, rested) << "the clock goes on across the rest";
  device.sound(start, 298, 50);
  ASSERT_TRUE(wait_for_tick(device, (start + 50 + kRenderedAfterPeriods) * 2048));
  EXPECT_TRUE(device.playing());
  device.close();
  std::vector<Sound> sounds = sounds_of(file);
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_NEAR(sounds[0].periods(), 50, audio::kSpanTolerancePeriods);
}

TEST(SpeakerDevice, WithoutADeviceTheClockGoesOnInSilence) {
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
    EXPECT_TRUE(wait_for_tick(device, (start + 33) * 2048)) << c.why;
    device.release();  // waits for the device to have opened or failed
    device.acquire();
    const std::uint64_t after = device.now_ticks();
    EXPECT_TRUE(wait_for_tick(device, after + 2048)) << c.why;
    device.close();
    EXPECT_EQ(errors.text(), "") << c.why;
  }
}

// Whether this system lets a thread take real-time priority at all.
bool real_time_allowed() {
  sched_param lowest{};
  lowest.sched_priority = ::sched_get_priority_min(SCHED_FIFO);
  std::thread probe;
  bool allowed = false;
  probe = std::thread([&] { allowed = ::sched_setscheduler(0, SCHED_FIFO, &lowest) == 0; });
  probe.join();
  return allowed;
}

TEST(SpeakerDevice, RealTimePriorityOnlyWhileTonesAreQueued) {
  if (!real_time_allowed()) GTEST_SKIP() << "this system refuses real-time priority";
  AudioDriver driver("no-such-driver", StderrCapture::temp_path("none.raw"));
  rlimit found{};
  ASSERT_EQ(::getrlimit(RLIMIT_RTTIME, &found), 0);
  SpeakerDevice device;
  device.open();
  EXPECT_EQ(::sched_getscheduler(0), SCHED_OTHER);
  std::uint64_t start = device.now_ticks() / 2048 + 1;
  device.sound(start, 596, 3);
  EXPECT_EQ(::sched_getscheduler(0) & ~SCHED_RESET_ON_FORK, SCHED_FIFO);
  // A spin at that priority cannot go on unbounded.
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_RTTIME, &limit), 0);
  EXPECT_LE(limit.rlim_cur, 200000u);
  // Once the clock has passed the last tone, normal scheduling again.
  ASSERT_TRUE(wait_for_tick(device, (start + 3) * 2048));
  EXPECT_EQ(::sched_getscheduler(0), SCHED_OTHER);
  // And before a command, whatever is still queued.
  device.sound(device.now_ticks() / 2048 + 1, 596, 1000);
  EXPECT_NE(::sched_getscheduler(0), SCHED_OTHER);
  device.release();
  EXPECT_EQ(::sched_getscheduler(0), SCHED_OTHER);
  // The command starts with the limit the run was given, not the backstop.
  ASSERT_EQ(::getrlimit(RLIMIT_RTTIME, &limit), 0);
  EXPECT_EQ(limit.rlim_cur, found.rlim_cur);
  device.acquire();
  device.close();
}

TEST(SpeakerDevice, ASpinAtRealTimePriorityIsStopped) {
  if (!real_time_allowed()) GTEST_SKIP() << "this system refuses real-time priority";
  // A thread that holds the priority and never blocks: the backstop drops it
  // to normal scheduling after 0.2 s of processor time.
  bool dropped = false;
  std::thread spinner([&] {
    take_real_time_priority();
    if (!holds_real_time_priority()) return;
    const auto deadline = Clock::now() + std::chrono::seconds(3);
    while (Clock::now() < deadline) {
      if (::sched_getscheduler(0) == SCHED_OTHER) {
        dropped = true;
        break;
      }
    }
    give_back_real_time_priority();
  });
  spinner.join();
  EXPECT_TRUE(dropped);
  EXPECT_FALSE(holds_real_time_priority());
}

}  // namespace
}  // namespace vballs::posix
