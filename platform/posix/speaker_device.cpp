#include "platform/posix/speaker_device.h"

#include <SDL.h>
#include <sys/prctl.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <span>
#include <string_view>

#include "platform/pit_clock.h"
#include "platform/platform.h"
#include "platform/posix/quiet_stderr.h"
#include "platform/posix/real_time_priority.h"

namespace vballs::posix {

namespace {

constexpr int kBlockFrames = 512;  // 10.7 ms at 48 kHz
// In silence the render keeps this many blocks behind the clock: a block is
// rendered ahead of its time, and callbacks come a little early or late.
constexpr std::int64_t kLeadBlocks = 2;
// Tones that began at most this long before the device played are still
// rendered from their start: one system clock tick.
constexpr std::uint64_t kCatchUpTicks = platform::kTicksPerClockTick;
constexpr std::int64_t kCatchUpUnits = kCatchUpTicks * kUnitsPerTick;
// The longest the player waits for the device: to play out its last tones,
// and to play again after a command.
constexpr auto kDevicePatience = std::chrono::milliseconds(250);
constexpr std::int64_t kNsPerSecond = 1000000000;
// Silence after the last tone's end before a wait for the player lets the
// device rest (in PIT ticks: half a second), and how often such a wait looks
// again while the device is still opening.
constexpr std::uint64_t kRestAfterTicks = platform::kPitHz / 2;
constexpr auto kOpeningRecheck = std::chrono::milliseconds(100);
// A wait for a block's time that signals keep interrupting gives up after
// this many tries: the block is then rendered a little early.
constexpr int kPaceTries = 8;

std::int64_t monotonic_ns() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * kNsPerSecond + ts.tv_nsec;
}

std::uint64_t period_of_units(std::int64_t units) {
  return units <= 0 ? 0 : static_cast<std::uint64_t>(units / kUnitsPerPeriod);
}

std::int64_t units_of_ticks(std::uint64_t ticks) {
  return static_cast<std::int64_t>(ticks) * kUnitsPerTick;
}

std::int64_t units_of_period(std::uint64_t period) {
  return static_cast<std::int64_t>(period) * kUnitsPerPeriod;
}

std::uint64_t ticks_of_period(std::uint64_t period) { return period << platform::kPeriodShift; }

// Timer slack makes the kernel round sleeps up by 50 us; the player's waits
// are meant to end on their deadline.
void sleep_precisely() { ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL); }

// SDL's drivers that play through a sound server, which shares the card
// with other programs, and those that never touch a card. Any other may
// hold the card alone.
bool shares_the_card(const char* driver) {
  if (driver == nullptr) return false;
  for (std::string_view shared : {"pulseaudio", "pipewire", "jack", "disk", "dummy"}) {
    if (shared == driver) return true;
  }
  return false;
}

// Drivers without a clock of their own (SDL's disk and dummy drivers run as
// fast as they can) are held to real time by the callback itself.
bool needs_pacing(const char* driver) {
  if (driver == nullptr) return false;
  return std::string_view(driver) == "disk" || std::string_view(driver) == "dummy";
}

}  // namespace

SpeakerDevice::~SpeakerDevice() { close(); }

void SpeakerDevice::open() {
  sleep_precisely();
  {
    std::lock_guard lock(mutex_);
    // From a tick on rather than from 0, so that the render can be placed
    // its lead or a catch-up behind the clock from the first tone on.
    clock_.start(monotonic_ns(), kCatchUpTicks);
  }
  start_opening();
}

void SpeakerDevice::close() {
  finish_opening();
  play_out();
  close_device();
  if (audio_initialised_) {
    // SDL serves the speaker alone: all of it goes, its hints with it.
    QuietStderr quiet;
    SDL_Quit();
    audio_initialised_ = false;
  }
  std::lock_guard lock(mutex_);
  give_back_real_time_priority();
}

std::uint64_t SpeakerDevice::now_ticks() {
  std::lock_guard lock(mutex_);
  return now_locked(monotonic_ns());
}

void SpeakerDevice::sound(std::uint64_t start_period, std::uint16_t divisor,
                          std::uint32_t periods) {
  wake();
  std::lock_guard lock(mutex_);
  if (command_silence_ && device_playing_ && render_placed_) {
    // A tone right after a command, before the device's next block: the
    // render drops its lag now.
    place_render(now_locked(monotonic_ns()), 0);
  }
  timeline_.add(start_period, divisor, periods);
  take_real_time_priority();
}

void SpeakerDevice::silence_from(std::uint64_t period) {
  std::lock_guard lock(mutex_);
  timeline_.silence_from(period);
}

void SpeakerDevice::release() {
  finish_opening();
  {
    std::lock_guard lock(mutex_);
    give_back_real_time_priority();
  }
  if (device_id_ == 0) return;
  if (shared_card_) {
    // The silence after the stop is the command's, not one the player timed:
    // the render may drop its lag there.
    std::lock_guard lock(mutex_);
    command_silence_ = true;
    return;
  }
  // The card may be exclusive, and the game may need it.
  play_out();
  close_device();
  std::lock_guard lock(mutex_);
  timeline_.clear();  // nothing from before the command is to be heard after it
  released_ = true;
}

bool SpeakerDevice::acquire() {
  // The command's time is its own: the player waits here for the device,
  // closed for the command or still starting after a wake, until it plays,
  // so that the tones after the command find it playing silence, and are
  // heard from their start and joined.
  if (released_) {
    released_ = false;
    open_device();
  }
  std::unique_lock lock(mutex_);
  rendered_.wait_for(lock, kDevicePatience, [&] { return !device_playing_ || render_placed_; });
  return true;
}

std::optional<std::chrono::nanoseconds> SpeakerDevice::rest_when_silent() {
  if (resting_) return std::nullopt;
  if (opening_) return kOpeningRecheck;
  finish_opening();
  if (device_id_ == 0 || released_) return std::nullopt;
  {
    std::lock_guard lock(mutex_);
    if (!device_playing_) return std::nullopt;
    if (!render_placed_) return kOpeningRecheck;
    const std::uint64_t now = now_locked(monotonic_ns());
    const std::uint64_t due =
        std::max(ticks_of_period(timeline_.end_period()), woke_at_ticks_) + kRestAfterTicks;
    if (now < due) {
      return std::chrono::nanoseconds((due - now) * kNsPerSecond / platform::kPitHz + 1);
    }
  }
  play_out();
  close_device();
  resting_ = true;
  return std::nullopt;
}

void SpeakerDevice::wake() {
  if (!resting_) return;
  resting_ = false;
  {
    std::lock_guard lock(mutex_);
    woke_at_ticks_ = now_locked(monotonic_ns());
  }
  start_opening();
}

void SpeakerDevice::on_clock_moved(ClockMovedNotice notice) { clock_moved_notice_.store(notice); }

bool SpeakerDevice::on_device_clock() {
  std::lock_guard lock(mutex_);
  return clock_.on_device();
}

bool SpeakerDevice::playing() {
  std::lock_guard lock(mutex_);
  return device_playing_ && render_placed_;
}

void SpeakerDevice::start_opening() {
  finish_opening();
  opening_ = true;
  opener_ = std::thread([this] {
    open_device();
    SDL_TLSCleanup();  // SDL frees its per-thread data only for its own threads
    opening_ = false;
  });
}

void SpeakerDevice::finish_opening() {
  if (opener_.joinable()) opener_.join();
}

void SpeakerDevice::open_device() {
  // SDL's start-up can take hundreds of milliseconds and prints where it
  // finds no device; the player meanwhile runs on the monotonic clock.
  QuietStderr quiet;
  if (!audio_initialised_) {
    if (audio_unavailable_) return;
    // The terminal's own handlers end the run on SIGINT and SIGTERM.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      audio_unavailable_ = true;
      return;
    }
    audio_initialised_ = true;
    silence_alsa_messages();
  }
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(kSampleRateHz);
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = kBlockFrames;
  want.callback = &SpeakerDevice::fill_callback;
  want.userdata = this;
  SDL_AudioSpec have{};
  SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (id == 0) return;  // no device: the player keeps its time in silence
  const char* driver = SDL_GetCurrentAudioDriver();
  shared_card_ = sharing_ == CardSharing::by_driver && shares_the_card(driver);
  {
    std::lock_guard lock(mutex_);
    device_id_ = id;
    sample_clock_.reset();
    frames_handed_ = 0;
    lead_units_ = kLeadBlocks * have.samples * kUnitsPerSample;
    device_playing_ = true;
    render_placed_ = false;
    paced_ = needs_pacing(driver);
    pace_origin_ns_ = monotonic_ns();
  }
  SDL_PauseAudioDevice(id, 0);
}

void SpeakerDevice::play_out() {
  std::unique_lock lock(mutex_);
  if (!device_playing_ || !render_placed_) return;
  // What is rendered still has to pass the device's own buffers, which a
  // close drops: a sound server holds about a block or two.
  const std::int64_t end_units =
      std::max(units_of_period(timeline_.end_period()), silent_since_units_) + lead_units_;
  rendered_.wait_for(lock, kDevicePatience,
                     [&] { return !device_playing_ || wave_.position() >= end_units; });
}

void SpeakerDevice::close_device() {
  if (device_id_ == 0) return;
  {
    std::lock_guard lock(mutex_);
    leave_device_clock(monotonic_ns());
  }
  {
    // The callback runs under SDL's device lock, which the close needs, and
    // has ended when the close returns.
    QuietStderr quiet;
    SDL_CloseAudioDevice(device_id_);
  }
  device_id_ = 0;
  std::lock_guard lock(mutex_);
  sample_clock_.reset();
  frames_handed_ = 0;
}

void SpeakerDevice::fill_callback(void* self, std::uint8_t* stream, int bytes) {
  static_cast<SpeakerDevice*>(self)->fill(reinterpret_cast<std::int16_t*>(stream),
                                          bytes / static_cast<int>(sizeof(std::int16_t)));
}

void SpeakerDevice::fill(std::int16_t* samples, int frames) {
  thread_local bool precise = false;
  if (!precise) {
    sleep_precisely();
    precise = true;
  }
  std::span<std::int16_t> out(samples, static_cast<std::size_t>(frames));
  std::unique_lock lock(mutex_);
  if (!device_playing_) {
    // The last call of a device that is closing.
    std::fill(out.begin(), out.end(), std::int16_t{0});
    return;
  }
  if (paced_) {
    // A block is due when real time reaches its first frame.
    const std::int64_t due_ns = pace_origin_ns_ + frames_handed_ * kNsPerSecond / kSampleRateHz;
    lock.unlock();
    pace(due_ns);
    lock.lock();
    if (!device_playing_) {
      std::fill(out.begin(), out.end(), std::int16_t{0});
      return;
    }
  }
  const std::int64_t now_ns = monotonic_ns();
  const double frame_before = device_frame(now_ns);
  if (sample_clock_.on_block(frames_handed_, frames, now_ns) && clock_.on_device() && !paced_) {
    // The device's clock stalled (the process was stopped, the server held
    // the stream): the clock goes on from where the old estimate stood, on
    // the monotonic clock, until the device's clock can be trusted again.
    clock_.to_monotonic(now_ns, frame_before);
  }
  const std::uint64_t now = now_locked(now_ns);
  place_render(now, frames);
  wave_.render(timeline_, out);
  frames_handed_ += frames;
  const std::int64_t rendered = wave_.position();
  if (rendered > units_of_period(timeline_.end_period())) {
    // The render has gone past the queued tones (a device that took blocks
    // early): a tone the player queues from now on starts after what is
    // rendered, so the clock must not stand behind it.
    clock_.hold_at_least(ticks_of_period(period_of_units(rendered + kUnitsPerPeriod - 1)));
  } else {
    // The player queues a tone in the last period of the tone before it,
    // and the device may ask for its next block at once (a stream that has
    // just started takes its first blocks ahead of time). By then every
    // tone that starts in that block must have been queued: the clock must
    // stand in the period where the last of them starts, a period after the
    // player's turn. Where the render is ahead of that (the device began to
    // play during a tone), the clock moves on, and a wait on it looks
    // again; never past the player's turn for the tone after those queued,
    // so that its queue does not seem to have run dry. The sound lags the
    // clock by as much more, until a silence takes the excess back.
    const std::int64_t next_block_end = rendered + frames * kUnitsPerSample;
    const std::uint64_t last_start = period_of_units(next_block_end + kUnitsPerPeriod - 1) - 1;
    const std::uint64_t players_turn = timeline_.end_period() - 1;
    if (clock_.run_from_at_least(ticks_of_period(std::min(last_start, players_turn)), now_ns,
                                 device_frame(now_ns))) {
      if (ClockMovedNotice notice = clock_moved_notice_.load()) notice();
    }
  }
  rendered_.notify_all();
}

void SpeakerDevice::pace(std::int64_t due_ns) {
  timespec due{static_cast<time_t>(due_ns / kNsPerSecond),
               static_cast<long>(due_ns % kNsPerSecond)};
  for (int tries = 0; tries < kPaceTries; ++tries) {
    if (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr) != EINTR) return;
  }
}

std::uint64_t SpeakerDevice::now_locked(std::int64_t now_ns) {
  if (!clock_.on_device() && device_playing_ &&
      (paced_ ? frames_handed_ > 0 : sample_clock_.locked())) {
    clock_.to_device(now_ns, device_frame(now_ns));
  }
  const std::uint64_t now = clock_.ticks(now_ns, device_frame(now_ns));
  if (device_playing_ && render_placed_) {
    if (std::uint64_t end = timeline_.forget_before(period_of_units(wave_.position()))) {
      silent_since_units_ = units_of_period(end);
    }
  } else {
    // No render: what began more than a tick ago is past catching up.
    timeline_.forget_before((now > kCatchUpTicks ? now - kCatchUpTicks : 0) >>
                            platform::kPeriodShift);
  }
  // The player waits for no tone any more.
  if (now >= ticks_of_period(timeline_.end_period())) give_back_real_time_priority();
  return now;
}

double SpeakerDevice::device_frame(std::int64_t now_ns) const {
  // A paced driver's frames are due on the monotonic clock, whenever its
  // thread gets to them; a card's come where its callbacks say.
  if (paced_) {
    return static_cast<double>(now_ns - pace_origin_ns_) * static_cast<double>(kSampleRateHz) /
           kNsPerSecond;
  }
  return sample_clock_.frame_at(now_ns);
}

void SpeakerDevice::place_render(std::uint64_t now, int frames) {
  const std::int64_t now_units = units_of_ticks(now);
  const std::int64_t follow = std::max<std::int64_t>(now_units - lead_units_, 0);
  if (!render_placed_) {
    // The device begins to play. A sound server may take a while to start
    // a new stream (PulseAudio plays the first block only when its sink's
    // cycle comes round, up to 43 ms later), so a tone that is queued
    // begins as early in the stream as it can: within the first block,
    // which then ends on the period boundary where the clock stands (or
    // where the tone starts, the silence before it being certain), so that a
    // stop in this period still cuts where it should. A tone begun at most a
    // tick ago is heard from its start.
    const std::int64_t reach = std::max<std::int64_t>(now_units - kCatchUpUnits, 0);
    std::int64_t at = follow;
    if (const TimelineTone* tone = timeline_.first_ending_after(period_of_units(reach))) {
      const std::int64_t start = std::max(reach, units_of_period(tone->start_period));
      const std::int64_t boundary = units_of_period(period_of_units(std::max(now_units, start)));
      at = std::max(reach, std::min(start, boundary - frames * kUnitsPerSample));
    }
    wave_.place(at);
    silent_since_units_ = at;
    render_placed_ = true;
    return;
  }
  if (!timeline_.empty()) return;  // a tone is queued: on to it without a break
  // Silence, and nothing queued before the clock: the render moves to its
  // lead. Back to it where the device took frames early, never over a tone
  // already rendered; on to it only through the silence a command made, or
  // once a tick of silence has been heard, so that the gaps between tones
  // that the player timed are heard as they are (a longer silence comes
  // shorter by the lag it drops, a tick at most).
  const std::int64_t at = wave_.position();
  std::int64_t to = at;
  if (at > follow) {
    to = std::max(follow, silent_since_units_);
  } else if (at < follow && (command_silence_ || at - silent_since_units_ >= kCatchUpUnits)) {
    to = follow;
  }
  if (to != at) wave_.place(to);
  command_silence_ = false;
}

void SpeakerDevice::leave_device_clock(std::int64_t now_ns) {
  if (clock_.on_device()) clock_.to_monotonic(now_ns, device_frame(now_ns));
  device_playing_ = false;
  render_placed_ = false;
}

SpeakerDevice& speaker_device() {
  static SpeakerDevice device;
  return device;
}

}  // namespace vballs::posix
