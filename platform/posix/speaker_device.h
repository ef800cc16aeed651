#pragma once

// The PC speaker on the sound card through SDL2 audio, and the clock of the
// speaker's timeline: the device's own sample clock while it plays, the
// monotonic clock when no device opens.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/posix/sample_clock.h"
#include "platform/posix/speaker_timeline.h"
#include "platform/posix/square_wave.h"
#include "platform/posix/timeline_clock.h"

namespace vballs::posix {

class SpeakerDevice {
 public:
  ~SpeakerDevice();
  // Starts opening the device without delaying the caller.
  void open();
  void close();
  // The timeline clock in PIT ticks.
  std::uint64_t now_ticks();
  void sound(std::uint64_t start_period, std::uint16_t divisor, std::uint32_t periods);
  void silence_from(std::uint64_t period);
  void release();
  bool acquire();
  // The clock is the device's sample clock (for measurements).
  bool on_device_clock();

 private:
  static void fill_callback(void* self, std::uint8_t* stream, int bytes);
  void fill(std::int16_t* samples, int frames);
  void pace(std::int64_t first_frame);
  void open_device();  // on the opener thread
  void start_opening();
  void finish_opening();  // waits for the opener thread
  void close_device();
  // Waits until the device has played the timeline to its end (the cut of
  // the stop that comes before), so that what was heard ends where the
  // player stopped.
  void play_out();

  // With mutex_ held.
  std::uint64_t now_locked(std::int64_t now_ns);
  double device_frame(std::int64_t now_ns) const;
  void take_device_clock(std::int64_t now_ns);
  void leave_device_clock(std::int64_t now_ns);

  std::mutex mutex_;
  std::condition_variable rendered_;  // after every block
  // Guarded by mutex_; the audio callback renders from these.
  SpeakerTimeline timeline_;
  SquareWave wave_;
  SampleClock sample_clock_;
  TimelineClock clock_;
  std::int64_t frames_handed_ = 0;  // to the device since it opened
  bool device_playing_ = false;     // the callback runs and may give the clock
  bool clock_by_pace_ = false;      // the device is paced: its clock is the pace

  // The host thread's, and the opener's while it runs.
  std::thread opener_;
  std::uint32_t device_id_ = 0;  // SDL_AudioDeviceID; 0: none
  bool audio_initialised_ = false;
  bool audio_unavailable_ = false;  // SDL has no audio driver: do not try again
  bool released_ = false;
  bool real_time_ = false;  // the opening thread was given real-time priority
  // Drivers without a clock of their own (SDL's disk and dummy drivers run
  // as fast as they can) are held to real time by the callback itself.
  std::atomic<bool> paced_{false};
  std::atomic<std::int64_t> pace_origin_ns_{0};
};

SpeakerDevice& speaker_device();

}  // namespace vballs::posix
