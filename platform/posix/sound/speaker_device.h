#pragma once

// The PC speaker on the sound card through SDL2 audio: the device's life,
// from its opening in the background to its close, and its rests and
// closes on the way. What it plays, and the clock of the speaker's
// timeline, are the render's (speaker_render.h), which SDL's audio callback
// runs; the device tells it when a device begins and ends.
//
// The device opens on a thread of its own, so that SDL's start-up (hundreds
// of milliseconds, at times) delays neither the start nor a wake: the
// player meanwhile runs on the monotonic clock.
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
#include <cstdint>
#include <optional>
#include <thread>

#include "platform/posix/sound/speaker_render.h"

namespace vballs::posix {

// Whether the sound card may be held by this program alone.
enum class CardSharing {
  by_driver,  // as SDL's driver tells: shared through a sound server or not
  exclusive,  // taken to be exclusive whatever the driver
};

// Its members are called from one thread, the host's, which keeps the
// timeline.
class SpeakerDevice {
 public:
  explicit SpeakerDevice(CardSharing sharing = CardSharing::by_driver);
  ~SpeakerDevice();
  SpeakerDevice(const SpeakerDevice&) = delete;
  SpeakerDevice& operator=(const SpeakerDevice&) = delete;

  // Starts the clock and starts opening the device without delaying the
  // caller.
  void open();
  // Lets the last tones sound out (a quarter of a second at most) and
  // closes the device.
  void close();
  // The timeline clock in PIT ticks, its upkeep done first; once it has
  // passed the last tone queued, the calling thread gives its real-time
  // priority back.
  std::uint64_t now_ticks();
  // Queues a tone; the calling thread holds real-time priority while tones
  // are queued.
  void sound(std::uint64_t start_period, std::uint16_t divisor, std::uint32_t periods);
  void silence_from(std::uint64_t period) { render_.silence_from(period); }
  // Around a command. Release gives back real-time priority and, where the
  // card may be exclusive, closes the device; acquire opens it again where
  // it was closed, and waits (a quarter of a second at most) until it
  // plays, as it does for a device still starting after a wake. Acquire
  // cannot fail: where no device opens, the player keeps its time in
  // silence.
  void release();
  void acquire();
  // In a wait for the player's keys: lets the device rest once it has been
  // silent long enough. The time until then, to wait no longer before
  // calling again; none when the device rests or has none to rest.
  std::optional<std::chrono::nanoseconds> rest_when_silent();
  // When such a wait ends: a resting device starts opening again.
  void wake();
  // Sets what the audio thread calls when the clock has moved on ahead of
  // its source: see SpeakerRender::on_clock_moved.
  using ClockMovedNotice = SpeakerRender::ClockMovedNotice;
  void on_clock_moved(ClockMovedNotice notice) { render_.on_clock_moved(notice); }
  // The clock is the device's sample clock (for measurements).
  bool on_device_clock() { return render_.on_device_clock(); }
  // The device is open and its callback runs (for measurements).
  bool playing() { return render_.stage() == RenderStage::placed; }

 private:
  void open_device();  // on the opener thread, or on the host's in acquire
  void start_opening();
  void finish_opening();  // waits for the opener thread
  void close_device();

  const CardSharing sharing_;
  SpeakerRender render_;  // locks for itself

  // SDL's audio and the device open in it: the opener thread's while it
  // runs (from start_opening() until finish_opening() joins it), the host
  // thread's otherwise.
  struct Sdl {
    bool initialised = false;
    bool unavailable = false;     // SDL has no audio driver: do not try again
    std::uint32_t device_id = 0;  // SDL_AudioDeviceID; 0: none
    bool shared_card = false;     // the device plays through a sound server
  };
  Sdl sdl_;
  std::thread opener_;  // the host thread's
  // Set by the host thread, cleared by the opener as it ends: the host
  // looks at it without waiting for the opener.
  std::atomic<bool> opening_{false};

  // The host thread's alone.
  bool released_ = false;            // the device was closed for a command
  bool resting_ = false;             // closed in a wait, until it wakes
  std::uint64_t woke_at_ticks_ = 0;  // the clock when the device last woke
};

SpeakerDevice& speaker_device();

}  // namespace vballs::posix
