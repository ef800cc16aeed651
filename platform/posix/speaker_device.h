#pragma once

// The PC speaker on the sound card through SDL2 audio, and the clock of the
// speaker's timeline: the device's own sample clock once it can be trusted,
// the monotonic clock until then and where no device opens.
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
//
// Where SDL plays through a sound server (PulseAudio, PipeWire, JACK), the
// server shares the card with the programs that commands start, and the
// device stays open across commands: its clock and the render go on, and
// tones after a command lag no more than any other. Where SDL may hold the
// card itself (ALSA, OSS and the like), the game run through `loadhigh`
// needs the card: the device is closed before every command and opened again
// after it, before the command returns to the player.
//
// A wait for the player's keys (a prompt, the key gate) can be long: half a
// second after the last tone's end, or after the device woke, it rests
// there, closed, so that neither SDL's thread nor the sound server keeps
// working on silence and the server may let the card sleep. It wakes when a
// key ends the wait, opening in the background as at the start, and has
// settled by the time the commands that a key may start are done; a tone
// that comes first (a refusal's burst) is heard from its start.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/posix/sample_clock.h"
#include "platform/posix/speaker_timeline.h"
#include "platform/posix/square_wave.h"
#include "platform/posix/timeline_clock.h"

namespace vballs::posix {

// Whether the sound card may be held by this program alone.
enum class CardSharing {
  by_driver,  // as SDL's driver tells: shared through a sound server or not
  exclusive,  // taken to be exclusive whatever the driver
};

class SpeakerDevice {
 public:
  explicit SpeakerDevice(CardSharing sharing = CardSharing::by_driver) : sharing_(sharing) {}
  ~SpeakerDevice();
  SpeakerDevice(const SpeakerDevice&) = delete;
  SpeakerDevice& operator=(const SpeakerDevice&) = delete;

  // Starts the clock and starts opening the device without delaying the
  // caller.
  void open();
  // Lets the last tones sound out (a quarter of a second at most) and
  // closes the device.
  void close();
  // The timeline clock in PIT ticks.
  std::uint64_t now_ticks();
  // Queues a tone: from the calling thread, the one that keeps the timeline,
  // which holds real-time priority while tones are queued.
  void sound(std::uint64_t start_period, std::uint16_t divisor, std::uint32_t periods);
  void silence_from(std::uint64_t period);
  // Around a command. Release gives back real-time priority and, where the
  // card may be exclusive, closes the device; acquire opens it again where
  // it was closed, and waits (a quarter of a second at most) until it
  // plays, as it does for a device still starting after a wake.
  void release();
  bool acquire();
  // In a wait for the player's keys: lets the device rest once it has been
  // silent long enough. The time until then, to wait no longer before
  // calling again; none when the device rests or has none to rest.
  std::optional<std::chrono::nanoseconds> rest_when_silent();
  // When such a wait ends: a resting device starts opening again.
  void wake();
  // Called from the audio thread when the clock has moved on ahead of its
  // source: a wait on the clock must look at it again. Async-signal-safe
  // work only, such as a write to a self-pipe.
  using ClockMovedNotice = void (*)();
  void on_clock_moved(ClockMovedNotice notice);
  // The clock is the device's sample clock (for measurements).
  bool on_device_clock();
  // The device is open and its callback runs (for measurements).
  bool playing();

 private:
  static void fill_callback(void* self, std::uint8_t* stream, int bytes);
  void fill(std::int16_t* samples, int frames);
  // Sleeps until the block is due, in monotonic nanoseconds.
  static void pace(std::int64_t due_ns);
  void open_device();  // on the opener thread, or on the caller's in acquire
  void start_opening();
  void finish_opening();  // waits for the opener thread
  void close_device();
  // Waits until the device has rendered the timeline to its end (the cut of
  // the stop that comes before) and played it, so that what was heard ends
  // where the player stopped.
  void play_out();

  // With mutex_ held.
  std::uint64_t now_locked(std::int64_t now_ns);
  double device_frame(std::int64_t now_ns) const;
  // Moves the render through silence before a block of `frames` frames:
  // see the class comment.
  void place_render(std::uint64_t now, int frames);
  void leave_device_clock(std::int64_t now_ns);

  const CardSharing sharing_;

  std::mutex mutex_;
  std::condition_variable rendered_;  // after every block
  // Guarded by mutex_; the audio callback renders from these.
  SpeakerTimeline timeline_;
  SquareWave wave_;  // its position is the render's place on the timeline
  SampleClock sample_clock_;
  TimelineClock clock_;
  std::int64_t frames_handed_ = 0;       // to the device since it opened
  std::int64_t lead_units_ = 0;          // the render's lead in silence
  bool device_playing_ = false;          // the callback runs and may give the clock
  bool render_placed_ = false;           // since the device began to play
  std::int64_t silent_since_units_ = 0;  // the end of the last tone rendered
  bool command_silence_ = false;         // a command has run since the last tone
  bool paced_ = false;                   // the driver has no clock: the callback paces it
  std::int64_t pace_origin_ns_ = 0;

  // The host thread's, and the opener's while it runs.
  std::thread opener_;
  std::atomic<bool> opening_{false};  // the opener thread has yet to end
  std::uint32_t device_id_ = 0;       // SDL_AudioDeviceID; 0: none
  bool audio_initialised_ = false;
  bool audio_unavailable_ = false;   // SDL has no audio driver: do not try again
  bool shared_card_ = false;         // the device plays through a sound server
  bool released_ = false;            // the device was closed for a command
  bool resting_ = false;             // closed in a wait, until it wakes
  std::uint64_t woke_at_ticks_ = 0;  // guarded by mutex_
  std::atomic<ClockMovedNotice> clock_moved_notice_{nullptr};
};

SpeakerDevice& speaker_device();

}  // namespace vballs::posix
