// The tone player against the fake machine's virtual clock: lengths, the
// wait rule, the joining of tones, the bad arguments and stopping.

#include "host/tone_player.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/tone_length.h"
#include "launcher/shared_variables.h"
#include "launcher/stages.h"
#include "platform/fake/fake_platform.h"
#include "platform/tone_queue.h"
#include "tests/support/fake_run.h"

namespace vballs::host {
namespace {

using fake::FakePlatform;
using fake::SpeakerEvent;
using platform::SpeakerChange;
using platform::ToneQueue;
using test_support::exit_code_of;
using test_support::redirect;

constexpr std::uint64_t kPeriod = platform::kTicksPerPeriod;

std::uint16_t divisor_of(int frequency_hz) {
  return static_cast<std::uint16_t>(platform::kPitHz / frequency_hz);
}

TEST(ToneLength, DurationsGiveTheirPeriods) {
  struct Case {
    float duration_ticks;
    ToneLength::Kind kind;
    std::uint16_t periods;
  };
  using K = ToneLength::Kind;
  const Case cases[] = {
      {1.0f, K::periods, 33},         // u = 22: one tick is 33/32 of a tick
      {2.0f, K::periods, 66},         // u = 44
      {0.06f, K::periods, 1},         // 1.32 rounds to 1: the rising sweeps
      {0.05f, K::periods, 1},         // 1.1 rounds to 1: the falling sweeps
      {0.1f, K::periods, 3},          // u = 2
      {0.25f, K::periods, 9},         // 5.5 goes to the even 6
      {0.75f, K::periods, 24},        // 16.5 goes to the even 16
      {0.02f, K::nothing, 0},         // 0.44 rounds to 0: no tone at all
      {1.0f / 44, K::nothing, 0},     // 22 x it is 0.500000015, a half in single precision: 0
      {0.022727275f, K::periods, 1},  // the next single above 1/44: 0.50000006, one unit
      {5.0f / 44, K::periods, 3},     // 2.50000007 is 2.5 in single: the even 2
      {7.0f / 44, K::periods, 6},     // 3.49999994 is 3.5 in single: the even 4
      {1985.9f, K::periods, 65535},   // u = 43690 reaches the cap
      {1985.8f, K::periods, 65532},   // u = 43688, just below it
      {5000.0f, K::periods, 65535},   // u capped at 65535, periods at 65535
      {65535.4f, K::periods, 65535},  // the last accepted duration
      {65535.5f, K::illegal, 0},      // too long
      {70000.0f, K::illegal, 0},     {0.0f, K::stop, 0},  // stops all sound
      {-0.0f, K::stop, 0},                                // negative zero is zero
      {-0.01f, K::illegal, 0},                            // negative
      {-1.0f, K::illegal, 0},
  };
  for (const Case& c : cases) {
    ToneLength length = tone_length(c.duration_ticks);
    EXPECT_EQ(length.kind, c.kind) << c.duration_ticks;
    EXPECT_EQ(length.periods, c.periods) << c.duration_ticks;
  }
}

// The per-interrupt player, as a DOS timer interrupt would step it: the
// five-beep burst sounds as one tone of 165 periods.
TEST(ToneQueue, StepsTheBurstAsOneTone) {
  ToneQueue queue;
  queue.push({596, 33});
  queue.push({596, 33});
  std::vector<int> starts;  // interrupts at which a tone began
  int off_at = -1;
  int pushed = 2;
  for (int interrupt = 1; interrupt <= 400 && off_at < 0; ++interrupt) {
    SpeakerChange change = queue.step();
    if (change.kind == SpeakerChange::Kind::sound) {
      EXPECT_EQ(change.divisor, 596);
      starts.push_back(interrupt);
    }
    if (change.kind == SpeakerChange::Kind::off) off_at = interrupt;
    if (pushed < 5 && queue.has_room()) {
      queue.push({596, 33});
      ++pushed;
    }
  }
  EXPECT_EQ(starts, (std::vector<int>{1, 34, 67, 100, 133}));
  EXPECT_EQ(off_at, 1 + 165);
  EXPECT_FALSE(queue.running());
}

class TonePlayerTest : public ::testing::Test, protected test_support::RedirectedMachine {
 protected:
  std::vector<SpeakerEvent> sounds() const {
    std::vector<SpeakerEvent> out;
    for (const SpeakerEvent& e : machine.speaker) {
      if (e.kind == SpeakerEvent::Kind::sound) out.push_back(e);
    }
    return out;
  }
  // Runs `call`; returns the output of the run's end when it ended the run.
  template <typename Call>
  std::optional<std::string> ends_run(Call call) {
    if (exit_code_of(call)) return machine.output;
    return std::nullopt;
  }
};

TEST_F(TonePlayerTest, FiveBeepsReturnAtTheirPeriodsAndSoundAsOne) {
  machine.advance(1000);  // part way into period 0: the first tone starts at period 1
  std::vector<std::uint64_t> returns;
  for (int i = 0; i < 5; ++i) {
    host.tones.tone(2000, 1.0f);
    returns.push_back(machine.now_ticks());
  }
  const std::uint64_t start = 1 * kPeriod;
  // The first two return at once, before the first tone starts; the later
  // ones when the tone two places before enters its last period.
  EXPECT_EQ(returns, (std::vector<std::uint64_t>{1000, 1000, start + 32 * kPeriod,
                                                 start + 65 * kPeriod, start + 98 * kPeriod}));
  std::vector<SpeakerEvent> s = sounds();
  ASSERT_EQ(s.size(), 5u);
  for (std::size_t i = 0; i < s.size(); ++i) {
    EXPECT_EQ(s[i].divisor, 596) << i;
    EXPECT_EQ(s[i].periods, 33u) << i;
    EXPECT_EQ(s[i].start_period, 1 + 33 * i) << i;  // back to back: 165 periods
  }
  EXPECT_FALSE(host.tones.idle());
  machine.advance(start + 165 * kPeriod - 1 - machine.now_ticks());
  EXPECT_FALSE(host.tones.idle());  // the last period still sounds
  machine.advance(1);
  EXPECT_TRUE(host.tones.idle());
}

TEST_F(TonePlayerTest, OpeningBurstStageLeavesTwoTonesToSound) {
  launcher::SharedVariables v;
  launcher::beep_burst(host, v);
  EXPECT_EQ(v.loop_counter, 6);
  std::vector<SpeakerEvent> s = sounds();
  ASSERT_EQ(s.size(), 5u);
  const std::uint64_t start = s[0].start_period;
  EXPECT_EQ(machine.now_ticks(), (start + 98) * kPeriod);
  EXPECT_EQ(s[4].start_period + s[4].periods, start + 165);
  EXPECT_FALSE(host.tones.idle());
}

// The show's tones by the table of sweeps: ten rising sweeps of 21 tones from
// 100, 200, ... 1000 Hz in steps of 10, then twelve falling sweeps 4000 Hz
// down to 200 Hz in steps of 200.
std::vector<int> show_frequencies() {
  std::vector<int> f;
  for (int sweep = 1; sweep <= 10; ++sweep) {
    for (int i = 0; i <= 20; ++i) f.push_back(100 * sweep + 10 * i);
  }
  for (int repeat = 1; repeat <= 12; ++repeat) {
    for (int hz = 4000; hz >= 200; hz -= 200) f.push_back(hz);
  }
  return f;
}

TEST_F(TonePlayerTest, SoundShowPlaysItsTonesBackToBackAndEndsThreePeriodsEarly) {
  launcher::SharedVariables v;
  machine.advance(700);
  launcher::sound_show(host, v);
  const std::uint64_t stage_end = machine.now_ticks();

  std::vector<SpeakerEvent> s = sounds();
  ASSERT_EQ(s.size(), 450u);
  struct Edge {
    int tone;  // counted from 1
    int frequency_hz;
  };
  const Edge edges[] = {
      {1, 100},     // the first rising sweep starts at 100 Hz
      {21, 300},    // and ends at 300 Hz, both ends included
      {22, 200},    // the second starts below the end of the first
      {210, 1200},  // the last rising tone
      {211, 4000},  // the first falling sweep
      {230, 200},   // ends at 200 Hz, never 0
      {231, 4000},  // the second falling sweep
      {450, 200},   // the last tone
  };
  for (const Edge& e : edges)
    EXPECT_EQ(s[e.tone - 1].divisor, divisor_of(e.frequency_hz)) << e.tone;
  std::vector<int> frequencies = show_frequencies();
  ASSERT_EQ(frequencies.size(), 450u);

  const std::uint64_t first = s[0].start_period;
  EXPECT_EQ(first, 1u);  // the next period boundary after the call
  for (std::size_t i = 0; i < s.size(); ++i) {
    EXPECT_EQ(s[i].divisor, divisor_of(frequencies[i])) << i + 1;
    EXPECT_EQ(s[i].periods, 1u) << i + 1;
    EXPECT_EQ(s[i].start_period, first + i) << i + 1;  // no gap
    // Each request returns in the period in which the tone two places
    // before it starts; the first two at once.
    std::uint64_t returned = i < 2 ? 700 : (first + i - 2) * kPeriod;
    EXPECT_EQ(s[i].at_ticks, returned) << i + 1;
  }
  EXPECT_EQ(stage_end, (first + 447) * kPeriod);
  EXPECT_EQ(s.back().start_period + s.back().periods, first + 450);  // 3 periods after the stage
}

// A machine that refuses any wait a key could end: with a key already in the
// buffer such a wait would return at once, again and again.
class NotesOnlyMachine : public FakePlatform {
 public:
  void wait(std::uint64_t deadline_ticks, platform::Wake wake) override {
    if (wake != platform::Wake::notes) throw std::logic_error("a wait that a key ends");
    FakePlatform::wait(deadline_ticks, wake);
  }
};

TEST(TonePlayerWait, AKeyWaitingDoesNotEndTheToneWaits) {
  NotesOnlyMachine machine;
  Host host{machine};
  machine.type("x");  // pressed before the show, for the key gate
  launcher::SharedVariables v;
  launcher::sound_show(host, v);
  // One wait for each request after the first two, each to its deadline.
  EXPECT_EQ(machine.waits.size(), 448u);
  EXPECT_EQ(machine.now_ticks(), (1 + 447) * kPeriod);
  EXPECT_TRUE(machine.take_key().has_value());  // still there for the key gate
}

TEST_F(TonePlayerTest, FrequenciesAreTestedAfterTheWait) {
  struct Case {
    std::int16_t frequency_hz;
    bool illegal;
    std::uint16_t divisor;
  };
  const Case cases[] = {
      {36, true, 0},                            // just below the lowest tone
      {1, true, 0},        {-1, true, 0},       // negative
      {-32768, true, 0},   {37, false, 32248},  // the lowest tone
      {100, false, 11931},                      // sounds 100.007 Hz
      {2000, false, 596},                       // sounds 2001.98 Hz
      {32767, false, 36},                       // the highest
      {0, false, 0},                            // a silent pause of the tone's length
  };
  for (const Case& c : cases) {
    FakePlatform m;
    redirect(m);
    Host h{m};
    h.tones.tone(1000, 1.0f);
    h.tones.tone(1000, 1.0f);  // two wait: the next call waits for room
    const bool ended = exit_code_of([&] { h.tones.tone(c.frequency_hz, 0.1f); }).has_value();
    EXPECT_EQ(m.now_ticks(), (1 + 32) * kPeriod) << c.frequency_hz;  // the wait came first
    EXPECT_EQ(ended, c.illegal) << c.frequency_hz;
    if (c.illegal) {
      EXPECT_NE(m.output.find("Illegal function call"), std::string::npos) << c.frequency_hz;
      continue;
    }
    ASSERT_EQ(m.speaker.size(), 3u) << c.frequency_hz;
    EXPECT_EQ(m.speaker[2].divisor, c.divisor) << c.frequency_hz;
    EXPECT_EQ(m.speaker[2].periods, 3u) << c.frequency_hz;
    EXPECT_EQ(m.speaker[2].start_period, 1u + 66) << c.frequency_hz;
  }
}

TEST_F(TonePlayerTest, BadDurationsRaiseBeforeAnyWait) {
  for (float duration : {-1.0f, -0.001f, 65535.5f, 1.0e9f}) {
    FakePlatform m;
    redirect(m);
    Host h{m};
    h.tones.tone(1000, 1.0f);
    h.tones.tone(1000, 1.0f);
    const bool ended = exit_code_of([&] { h.tones.tone(1000, duration); }).has_value();
    EXPECT_TRUE(ended) << duration;
    EXPECT_EQ(m.now_ticks(), 0u) << duration;
    EXPECT_NE(m.output.find("Illegal function call"), std::string::npos) << duration;
  }
}

TEST_F(TonePlayerTest, TinyDurationDoesNothingNotEvenWait) {
  host.tones.tone(1000, 1.0f);
  host.tones.tone(1000, 1.0f);
  host.tones.tone(-5, 0.02f);  // not even its frequency is looked at
  EXPECT_EQ(machine.now_ticks(), 0u);
  EXPECT_EQ(machine.speaker.size(), 2u);
  EXPECT_TRUE(machine.waits.empty());
}

TEST_F(TonePlayerTest, DurationZeroSilencesASoundingToneAtOnce) {
  host.tones.tone(1000, 1.0f);
  host.tones.tone(1000, 1.0f);
  machine.advance(10 * kPeriod + 100);  // in period 10, the first tone's 10th
  host.tones.tone(-5, 0.0f);            // the frequency is not tested
  ASSERT_EQ(machine.speaker.size(), 3u);
  EXPECT_EQ(machine.speaker[2].kind, SpeakerEvent::Kind::silence);
  EXPECT_EQ(machine.speaker[2].start_period, 10u);
  EXPECT_TRUE(host.tones.idle());
  EXPECT_EQ(machine.now_ticks(), 10 * kPeriod + 100);
  // The next tone starts an idle player again, at the next period boundary.
  host.tones.tone(1000, 1.0f);
  EXPECT_EQ(machine.speaker[3].start_period, 11u);
}

TEST_F(TonePlayerTest, StopAllMidToneDropsTheWaitingTones) {
  host.tones.tone(500, 1.0f);
  host.tones.tone(600, 1.0f);
  host.tones.tone(700, 1.0f);  // returns at period 1 + 32
  machine.advance(5 * kPeriod);
  host.tones.stop_all();
  ASSERT_EQ(machine.speaker.size(), 4u);
  EXPECT_EQ(machine.speaker[3].kind, SpeakerEvent::Kind::silence);
  EXPECT_EQ(machine.speaker[3].start_period, 1u + 32 + 5);
  EXPECT_TRUE(host.tones.idle());
  host.tones.stop_all();  // stopping an idle player changes nothing
  EXPECT_EQ(machine.speaker.size(), 4u);
  // Nothing waits any more: two requests return at once again.
  host.tones.tone(800, 1.0f);
  host.tones.tone(800, 1.0f);
  EXPECT_EQ(machine.now_ticks(), (1 + 32 + 5) * kPeriod);
}

TEST_F(TonePlayerTest, RequestInTheLastPeriodJoinsAndOneAfterTheEndStartsAfresh) {
  host.tones.tone(1000, 1.0f);        // periods 1 to 33
  machine.advance(33 * kPeriod + 7);  // the tone's last period
  host.tones.tone(1000, 1.0f);
  EXPECT_EQ(machine.speaker[1].start_period, 34u);                     // no gap
  machine.advance(34 * kPeriod + 33 * kPeriod - machine.now_ticks());  // exactly at its end
  EXPECT_TRUE(host.tones.idle());
  host.tones.tone(1000, 1.0f);
  EXPECT_EQ(machine.speaker[2].start_period, 68u);  // the first interrupt of an idle player
}

TEST_F(TonePlayerTest, LongestTonesWaitTheirWholeLength) {
  host.tones.tone(100, 1985.9f);
  host.tones.tone(100, 1985.9f);
  host.tones.tone(100, 0.05f);
  std::vector<SpeakerEvent> s = sounds();
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0].periods, 65535u);
  EXPECT_EQ(s[1].start_period, 1u + 65535);
  EXPECT_EQ(s[2].start_period, 1u + 2 * 65535);
  EXPECT_EQ(machine.now_ticks(), (1u + 65534) * kPeriod);
}

TEST_F(TonePlayerTest, CtrlBreakEndsTheWaitAtOnce) {
  host.tones.tone(1000, 1.0f);
  host.tones.tone(1000, 1.0f);
  const std::uint64_t pressed = 10 * kPeriod + 300;
  machine.note(fake::KeyboardNote::ctrl_break, pressed);
  std::optional<std::string> output = ends_run([&] { host.tones.tone(1000, 1.0f); });
  ASSERT_TRUE(output.has_value());
  EXPECT_NE(output->find("*Break*"), std::string::npos);
  EXPECT_EQ(machine.now_ticks(), pressed);
  // The end of the run stopped the sound in the period of the break.
  EXPECT_EQ(machine.speaker.back().kind, SpeakerEvent::Kind::silence);
  EXPECT_EQ(machine.speaker.back().start_period, 10u);
}

// A machine whose waits end late, as a loaded host's do.
class LateMachine : public FakePlatform {
 public:
  explicit LateMachine(std::uint64_t late_ticks) : late_ticks_(late_ticks) {}
  void wait(std::uint64_t deadline_ticks, platform::Wake wake) override {
    FakePlatform::wait(deadline_ticks, wake);
    advance(late_ticks_);
  }

 private:
  std::uint64_t late_ticks_;
};

TEST(TonePlayerLate, WakingAfterTheRoomStillJoinsTheTones) {
  struct Case {
    std::uint64_t late_ticks;
    std::vector<std::uint64_t> starts;
  };
  const Case cases[] = {
      {0, {1, 34, 67, 100, 133}},
      {3 * kPeriod + 100, {1, 34, 67, 100, 133}},  // the room passed, the tones still join
      {32 * kPeriod, {1, 34, 67, 100, 133}},       // just before the queue runs dry
      {40 * kPeriod, {1, 34, 74, 107, 147}},       // too late: the queue ran dry, a gap
  };
  for (const Case& c : cases) {
    LateMachine machine(c.late_ticks);
    Host host{machine};
    for (int i = 0; i < 5; ++i) host.tones.tone(2000, 1.0f);
    std::vector<std::uint64_t> starts;
    for (const SpeakerEvent& e : machine.speaker) starts.push_back(e.start_period);
    EXPECT_EQ(starts, c.starts) << c.late_ticks;
  }
}

TEST_F(TonePlayerTest, BellWaitsUntilIdleThenBeeps) {
  host.tones.tone(1000, 1.0f);  // periods 1 to 33
  host.tones.bell();
  EXPECT_EQ(machine.now_ticks(), 34 * kPeriod);  // the player went idle
  std::vector<SpeakerEvent> s = sounds();
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[1].divisor, divisor_of(800));
  EXPECT_EQ(s[1].start_period, 35u);
  EXPECT_GE(s[1].periods * 2048.0 / 1193180, 0.24);  // about a quarter second
  EXPECT_LE(s[1].periods * 2048.0 / 1193180, 0.26);
  // The bell does not wait for its own beep.
  EXPECT_EQ(machine.now_ticks(), 34 * kPeriod);
}

TEST_F(TonePlayerTest, BellOnAnIdlePlayerBeepsAtOnce) {
  machine.advance(5000);
  host.tones.bell();
  EXPECT_EQ(machine.now_ticks(), 5000u);
  ASSERT_EQ(sounds().size(), 1u);
  EXPECT_EQ(sounds()[0].start_period, 3u);
}

TEST_F(TonePlayerTest, ReleaseCutsTheSoundAndGivesTheSpeakerBack) {
  host.tones.tone(1000, 1.0f);
  machine.advance(3 * kPeriod);
  host.tones.release();
  ASSERT_EQ(machine.speaker.size(), 3u);
  EXPECT_EQ(machine.speaker[1].kind, SpeakerEvent::Kind::silence);
  EXPECT_EQ(machine.speaker[1].start_period, 3u);
  EXPECT_EQ(machine.speaker[2].kind, SpeakerEvent::Kind::release);
  EXPECT_FALSE(machine.speaker_acquired);
  host.tones.reserve();
  EXPECT_EQ(machine.speaker.back().kind, SpeakerEvent::Kind::acquire);
  EXPECT_TRUE(machine.speaker_acquired);
  EXPECT_TRUE(host.tones.idle());
}

TEST_F(TonePlayerTest, ReserveFailingIsOutOfMemory) {
  host.tones.release();
  machine.acquire_fails = true;
  std::optional<std::string> output = ends_run([&] { host.tones.reserve(); });
  ASSERT_TRUE(output.has_value());
  EXPECT_NE(output->find("Out of memory"), std::string::npos);
}

}  // namespace
}  // namespace vballs::host
