#pragma once

// The speaker's render clock: the tone timeline as the SDL audio callback
// renders it, and the clock of that timeline: the device's own sample clock
// once it can be trusted, the monotonic clock until then and where no device
// plays. Which device plays, and when, is the speaker device's matter
// (speaker_device.h); it tells the render when a device begins and ends.
//
// The render is a place on the timeline that the device's frames move
// along, one sample a frame. It is placed when the device begins to play,
// and moves on its own only through silence: a tone once begun is rendered
// to its end, every tone from its start, and the silences between tones as
// the player timed them. In silence the render keeps two blocks behind the
// clock, so that a tone the player queues for its next period is still
// ahead of it: the sound lags the timeline by that lead and the device's
// latency. While tones sound the clock keeps at least a block ahead of what
// is rendered: where the render gets ahead (the device began to play during
// a tone, a stream takes blocks early), the clock moves on, as far as the
// tones queued allow. A device that begins to play after tones have started
// (it opens while the opening burst's first requests return) renders them
// from their start when they began at most one system clock tick before;
// the sound then lags by up to that tick more, until the silence after a
// command, or after a tick of silence, takes the excess back.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/posix/sound/monotonic_time.h"
#include "platform/posix/sound/sample_clock.h"
#include "platform/posix/sound/speaker_timeline.h"
#include "platform/posix/sound/square_wave.h"
#include "platform/posix/sound/timeline_clock.h"

namespace vballs::posix {

// Where a device's render stands.
enum class RenderStage {
  no_device,  // none plays: the clock is the monotonic one
  starting,   // a device plays, and has yet to place its render
  placed,     // a device plays, and its render is placed
};

class SpeakerRender {
 public:
  // Every member takes the lock itself; any thread may call them. The
  // render reads `time` for the monotonic clock, and a paced device's
  // callback sleeps on it.
  explicit SpeakerRender(MonotonicTime& time) : time_(time) {}

  // The clock starts on the monotonic clock.
  void start_clock();
  // The clock's upkeep, before it is read: onto the device's sample clock
  // once that can be trusted, and the tones that are past dropped (those the
  // render has passed; with no render, those that began more than a tick
  // before the clock). The callback does it before every block; the thread
  // that keeps the timeline, before it reads the clock. Returns the clock
  // and the end of the last tone queued, in ticks, as the upkeep left them.
  struct Upkept {
    std::uint64_t now_ticks = 0;
    std::uint64_t tones_end_ticks = 0;  // 0: no tone is queued
  };
  Upkept keep_up();
  // The timeline clock in PIT ticks, as it stands: the reading does no
  // upkeep.
  std::uint64_t now_ticks();
  void sound(std::uint64_t start_period, std::uint16_t divisor, std::uint32_t periods);
  void silence_from(std::uint64_t period);
  // Before a command: nothing from before it is to be heard after it.
  void forget_tones();
  // Before a command on a device that stays open: the silence after the
  // stop is the command's, not one the player timed, and the render may drop
  // its lag there.
  void note_command_silence();

  // A device was opened with blocks of `block_frames` frames; its callback
  // is about to start. `paced`: the driver has no clock of its own, and the
  // callback holds it to real time.
  void begin_device(int block_frames, bool paced);
  // The device is about to close: the clock goes back to the monotonic one
  // and any further callback renders silence.
  void end_device();

  // Waits (a quarter of a second at most) until a device that plays has
  // placed its render.
  void wait_until_placed();
  // Waits (a quarter of a second at most) until the device has rendered the
  // timeline to its end (the cut of the stop that comes before) and played
  // it, so that what was heard ends where the player stopped.
  void play_out();

  // For a wait for the player's keys: the stage, the clock and the end of
  // the last tone queued, in ticks, read at one moment.
  struct Quiet {
    RenderStage stage = RenderStage::no_device;
    std::uint64_t now_ticks = 0;
    std::uint64_t tones_end_ticks = 0;
  };
  Quiet quiet();
  RenderStage stage();
  // The clock is the device's sample clock (for measurements).
  bool on_device_clock();

  // Sets what the callback calls, on the audio thread, when the clock has
  // moved on ahead of its source: a wait on the clock must look at it
  // again. The notice does async-signal-safe work only, such as a write to
  // a self-pipe. Set by the thread that keeps the timeline.
  using ClockMovedNotice = void (*)();
  void on_clock_moved(ClockMovedNotice notice) { clock_moved_notice_.store(notice); }

  // Sets what the callback calls, on the audio thread, when its clock has
  // passed the last tone queued: the player waits for no tone any more.
  // It runs with the render locked, and must not call the render. Set by
  // the thread that keeps the timeline, before a device plays.
  using TonesOverNotice = void (*)();
  void on_tones_over(TonesOverNotice notice) { tones_over_notice_.store(notice); }

  // SDL's audio callback, its user data this render.
  static void fill_callback(void* render, std::uint8_t* stream, int bytes);

 private:
  void fill(std::int16_t* samples, int frames);

  // With mutex_ held.
  std::uint64_t now_locked(std::int64_t now_ns);
  // keep_up's work; returns the clock then.
  std::uint64_t keep_up_locked(std::int64_t now_ns);
  double device_frame(std::int64_t now_ns) const;
  // Moves the render through silence before a block of `frames` frames:
  // see the file comment.
  void place_render(std::uint64_t now, int frames);
  bool placed() const { return device_playing_ && render_placed_; }

  MonotonicTime& time_;
  std::mutex mutex_;
  std::condition_variable rendered_;  // after every block

  // All guarded by mutex_. The callback (SDL's audio thread) renders from
  // them and moves them on; the host thread queues tones and reads the
  // clock; the speaker device's threads (the host's, its opener's) begin
  // and end devices.
  SpeakerTimeline timeline_;
  SquareWave wave_;  // its position is the render's place on the timeline
  SampleClock sample_clock_;
  TimelineClock clock_;
  bool device_playing_ = false;          // the callback runs and may give the clock
  bool paced_ = false;                   // the driver has no clock: the callback paces it
  std::int64_t pace_origin_ns_ = 0;      // where a paced device's frame 0 is due
  std::int64_t frames_handed_ = 0;       // to the device since it began
  std::int64_t lead_units_ = 0;          // the render's lead in silence
  bool render_placed_ = false;           // since the device began to play
  std::int64_t silent_since_units_ = 0;  // the end of the last tone rendered
  bool command_silence_ = false;         // a command has run since the last tone

  // Set by the host thread, read by the callback.
  std::atomic<ClockMovedNotice> clock_moved_notice_{nullptr};
  std::atomic<TonesOverNotice> tones_over_notice_{nullptr};
};

}  // namespace vballs::posix
