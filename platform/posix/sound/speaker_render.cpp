#include "platform/posix/sound/speaker_render.h"

#include <algorithm>
#include <chrono>
#include <span>

#include "platform/pit_clock.h"
#include "platform/posix/sound/precise_sleep.h"

namespace vballs::posix {

namespace {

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

}  // namespace

void SpeakerRender::start_clock() {
  std::lock_guard lock(mutex_);
  // From a tick on rather than from 0, so that the render can be placed its
  // lead or a catch-up behind the clock from the first tone on.
  clock_.start(time_.now_ns(), kCatchUpTicks);
}

SpeakerRender::Upkept SpeakerRender::keep_up() {
  std::lock_guard lock(mutex_);
  const std::uint64_t now = keep_up_locked(time_.now_ns());
  return {.now_ticks = now, .tones_end_ticks = ticks_of_period(timeline_.end_period())};
}

std::uint64_t SpeakerRender::now_ticks() {
  std::lock_guard lock(mutex_);
  return now_locked(time_.now_ns());
}

void SpeakerRender::sound(std::uint64_t start_period, std::uint16_t divisor,
                          std::uint32_t periods) {
  std::lock_guard lock(mutex_);
  if (command_silence_ && placed()) {
    // A tone right after a command, before the device's next block: the
    // render drops its lag now.
    place_render(keep_up_locked(time_.now_ns()), 0);
  }
  timeline_.add(start_period, divisor, periods);
}

void SpeakerRender::silence_from(std::uint64_t period) {
  std::lock_guard lock(mutex_);
  timeline_.silence_from(period);
}

void SpeakerRender::forget_tones() {
  std::lock_guard lock(mutex_);
  timeline_.clear();
}

void SpeakerRender::note_command_silence() {
  std::lock_guard lock(mutex_);
  command_silence_ = true;
}

void SpeakerRender::begin_device(int block_frames, bool paced) {
  std::lock_guard lock(mutex_);
  sample_clock_.reset();
  frames_handed_ = 0;
  lead_units_ = kLeadBlocks * block_frames * kUnitsPerSample;
  device_playing_ = true;
  render_placed_ = false;
  paced_ = paced;
  pace_origin_ns_ = time_.now_ns();
}

void SpeakerRender::end_device() {
  std::lock_guard lock(mutex_);
  const std::int64_t now_ns = time_.now_ns();
  if (clock_.on_device()) clock_.to_monotonic(now_ns, device_frame(now_ns));
  // A callback from here on finds no device and renders silence, leaving
  // the rest as it is.
  device_playing_ = false;
  render_placed_ = false;
  sample_clock_.reset();
  frames_handed_ = 0;
}

void SpeakerRender::wait_until_placed() {
  std::unique_lock lock(mutex_);
  rendered_.wait_for(lock, kDevicePatience, [&] { return !device_playing_ || render_placed_; });
}

void SpeakerRender::play_out() {
  std::unique_lock lock(mutex_);
  if (!placed()) return;
  // What is rendered still has to pass the device's own buffers, which a
  // close drops: a sound server holds about a block or two.
  const std::int64_t end_units =
      std::max(units_of_period(timeline_.end_period()), silent_since_units_) + lead_units_;
  rendered_.wait_for(lock, kDevicePatience,
                     [&] { return !device_playing_ || wave_.position() >= end_units; });
}

SpeakerRender::Quiet SpeakerRender::quiet() {
  std::lock_guard lock(mutex_);
  Quiet quiet;
  if (!device_playing_) return quiet;
  quiet.stage = render_placed_ ? RenderStage::placed : RenderStage::starting;
  if (!render_placed_) return quiet;
  quiet.now_ticks = now_locked(time_.now_ns());
  quiet.tones_end_ticks = ticks_of_period(timeline_.end_period());
  return quiet;
}

RenderStage SpeakerRender::stage() {
  std::lock_guard lock(mutex_);
  if (!device_playing_) return RenderStage::no_device;
  return render_placed_ ? RenderStage::placed : RenderStage::starting;
}

bool SpeakerRender::on_device_clock() {
  std::lock_guard lock(mutex_);
  return clock_.on_device();
}

void SpeakerRender::fill_callback(void* render, std::uint8_t* stream, int bytes) {
  static_cast<SpeakerRender*>(render)->fill(reinterpret_cast<std::int16_t*>(stream),
                                            bytes / static_cast<int>(sizeof(std::int16_t)));
}

void SpeakerRender::fill(std::int16_t* samples, int frames) {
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
    time_.sleep_until(due_ns);
    lock.lock();
    if (!device_playing_) {
      std::fill(out.begin(), out.end(), std::int16_t{0});
      return;
    }
  }
  const std::int64_t now_ns = time_.now_ns();
  const double frame_before = device_frame(now_ns);
  if (sample_clock_.on_block(frames_handed_, frames, now_ns) && clock_.on_device() && !paced_) {
    // The device's clock stalled (the process was stopped, the server held
    // the stream): the clock goes on from where the old estimate stood, on
    // the monotonic clock, until the device's clock can be trusted again.
    clock_.to_monotonic(now_ns, frame_before);
  }
  const std::uint64_t now = keep_up_locked(now_ns);
  if (now >= ticks_of_period(timeline_.end_period())) {
    if (TonesOverNotice notice = tones_over_notice_.load()) notice();
  }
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

std::uint64_t SpeakerRender::now_locked(std::int64_t now_ns) {
  return clock_.ticks(now_ns, device_frame(now_ns));
}

std::uint64_t SpeakerRender::keep_up_locked(std::int64_t now_ns) {
  if (!clock_.on_device() && device_playing_ &&
      (paced_ ? frames_handed_ > 0 : sample_clock_.locked())) {
    clock_.to_device(now_ns, device_frame(now_ns));
  }
  const std::uint64_t now = now_locked(now_ns);
  if (placed()) {
    if (std::uint64_t end = timeline_.forget_before(period_of_units(wave_.position()))) {
      silent_since_units_ = units_of_period(end);
    }
  } else {
    // No render: what began more than a tick ago is past catching up.
    timeline_.forget_before((now > kCatchUpTicks ? now - kCatchUpTicks : 0) >>
                            platform::kPeriodShift);
  }
  return now;
}

double SpeakerRender::device_frame(std::int64_t now_ns) const {
  // A paced driver's frames are due on the monotonic clock, whenever its
  // thread gets to them; a card's come where its callbacks say.
  if (paced_) {
    return static_cast<double>(now_ns - pace_origin_ns_) * static_cast<double>(kSampleRateHz) /
           kNsPerSecond;
  }
  return sample_clock_.frame_at(now_ns);
}

void SpeakerRender::place_render(std::uint64_t now, int frames) {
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

}  // namespace vballs::posix
