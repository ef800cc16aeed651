#include "platform/posix/speaker_device.h"

#include <SDL.h>
#include <sched.h>
#include <sys/prctl.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <span>

#include "platform/posix/quiet_stderr.h"

namespace vballs::posix {

namespace {

constexpr int kBlockFrames = 512;  // 10.7 ms at 48 kHz
// The clock runs this far ahead of the frames handed to the device, so that
// a tone queued for the next period is still ahead of the render.
constexpr double kLeadFrames = 2 * kBlockFrames;
// Tones that began on the monotonic clock at most this long before the
// device played are still rendered from their start: one system clock tick.
constexpr std::uint64_t kCatchUpTicks = 65536;
constexpr std::int64_t kNsPerSecond = 1000000000;

std::int64_t monotonic_ns() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * kNsPerSecond + ts.tv_nsec;
}

std::uint64_t period_of_units(std::int64_t units) {
  return units <= 0 ? 0 : static_cast<std::uint64_t>(units / kUnitsPerPeriod);
}

// Timer slack makes the kernel round sleeps up by 50 us; the player's waits
// are meant to end on their deadline.
void sleep_precisely() { ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL); }

}  // namespace

SpeakerDevice::~SpeakerDevice() { close(); }

void SpeakerDevice::open() {
  sleep_precisely();
  // The player's waits must end inside their timer period (1.7 ms) even on
  // a busy machine, or the tones of the sound show fall apart. Where the
  // system allows it, the thread that runs the player takes the lowest
  // real-time priority; it only ever blocks, and what it starts (commands,
  // the game) starts with normal scheduling. Where it is refused, nothing
  // changes.
  sched_param lowest{};
  lowest.sched_priority = sched_get_priority_min(SCHED_FIFO);
  real_time_ = ::sched_getscheduler(0) == SCHED_OTHER &&
               ::sched_setscheduler(0, SCHED_FIFO | SCHED_RESET_ON_FORK, &lowest) == 0;
  {
    std::lock_guard lock(mutex_);
    clock_.start(monotonic_ns());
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
  if (real_time_) {
    sched_param normal{};
    ::sched_setscheduler(0, SCHED_OTHER, &normal);
    real_time_ = false;
  }
}

std::uint64_t SpeakerDevice::now_ticks() {
  std::lock_guard lock(mutex_);
  return now_locked(monotonic_ns());
}

void SpeakerDevice::sound(std::uint64_t start_period, std::uint16_t divisor,
                          std::uint32_t periods) {
  std::lock_guard lock(mutex_);
  timeline_.add(start_period, divisor, periods);
}

void SpeakerDevice::silence_from(std::uint64_t period) {
  std::lock_guard lock(mutex_);
  timeline_.silence_from(period);
}

void SpeakerDevice::release() {
  // The device is closed before the command runs, so that the game can have
  // the sound card.
  finish_opening();
  play_out();
  close_device();
  std::lock_guard lock(mutex_);
  timeline_.clear();  // nothing from before the command is to be heard after it
  released_ = true;
}

bool SpeakerDevice::acquire() {
  if (released_) {
    released_ = false;
    start_opening();
  }
  return true;
}

bool SpeakerDevice::on_device_clock() {
  std::lock_guard lock(mutex_);
  return clock_.on_device();
}

void SpeakerDevice::start_opening() {
  finish_opening();
  opener_ = std::thread([this] {
    open_device();
    SDL_TLSCleanup();  // SDL frees its per-thread data only for its own threads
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
  paced_ =
      driver != nullptr && (std::strcmp(driver, "disk") == 0 || std::strcmp(driver, "dummy") == 0);
  pace_origin_ns_ = monotonic_ns();
  {
    std::lock_guard lock(mutex_);
    device_id_ = id;
    sample_clock_.reset();
    frames_handed_ = 0;
    device_playing_ = true;
    clock_by_pace_ = paced_;
  }
  SDL_PauseAudioDevice(id, 0);
}

void SpeakerDevice::play_out() {
  // The render runs behind the clock by its lead and any catch-up: at most
  // 2 blocks and a system clock tick, about 80 ms.
  constexpr auto kLongest = std::chrono::milliseconds(250);
  std::unique_lock lock(mutex_);
  if (!clock_.on_device() || timeline_.empty()) return;
  const std::int64_t end_units =
      static_cast<std::int64_t>(timeline_.end_period()) * kUnitsPerPeriod;
  rendered_.wait_for(lock, kLongest, [&] { return wave_.position() >= end_units; });
}

void SpeakerDevice::close_device() {
  if (device_id_ == 0) return;
  {
    std::lock_guard lock(mutex_);
    leave_device_clock(monotonic_ns());
  }
  {
    // The callback runs under SDL's device lock, which the close needs: a
    // callback that sleeps for its pace would keep the close waiting.
    paced_ = false;
    QuietStderr quiet;
    SDL_CloseAudioDevice(device_id_);  // waits for the callback to end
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
  // Only this thread changes the count while the device is open.
  if (paced_) pace(frames_handed_);
  std::lock_guard lock(mutex_);
  const std::int64_t now_ns = monotonic_ns();
  sample_clock_.on_block(frames_handed_, frames, now_ns);
  // The clock moves onto the device as soon as the device's clock can be
  // trusted, and the tones of the catch-up reach are heard from their start.
  now_locked(now_ns);
  std::span<std::int16_t> out(samples, static_cast<std::size_t>(frames));
  if (clock_.on_device()) {
    wave_.render(timeline_, out);
  } else {
    std::fill(out.begin(), out.end(), std::int16_t{0});
  }
  frames_handed_ += frames;
  rendered_.notify_all();
}

void SpeakerDevice::pace(std::int64_t first_frame) {
  // A block is due when real time reaches its first frame.
  std::int64_t due_ns = pace_origin_ns_ + first_frame * kNsPerSecond / kSampleRateHz;
  timespec due{static_cast<time_t>(due_ns / kNsPerSecond),
               static_cast<long>(due_ns % kNsPerSecond)};
  while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr) == EINTR) {
  }
}

std::uint64_t SpeakerDevice::now_locked(std::int64_t now_ns) {
  if (!clock_.on_device() && device_playing_ &&
      (clock_by_pace_ ? frames_handed_ > 0 : sample_clock_.locked())) {
    take_device_clock(now_ns);
  }
  std::uint64_t now = clock_.ticks(now_ns, device_frame(now_ns));
  if (clock_.on_device()) {
    timeline_.forget_before(period_of_units(wave_.position()));
    if (timeline_.empty() && clock_.render_delay_frames() > 0) {
      // Everything is heard: the render moves up to the clock again.
      clock_.end_render_delay();
      wave_.place(clock_.units_of_frame(frames_handed_));
    }
  } else {
    timeline_.forget_before((now > kCatchUpTicks ? now - kCatchUpTicks : 0) / kTicksPerPeriod);
  }
  return now;
}

double SpeakerDevice::device_frame(std::int64_t now_ns) const {
  // A paced driver's frames are due on the monotonic clock, whenever its
  // thread gets to them; a card's come where its callbacks say.
  const double frame = clock_by_pace_ ? static_cast<double>(now_ns - pace_origin_ns_) *
                                            static_cast<double>(kSampleRateHz) / kNsPerSecond
                                      : sample_clock_.frame_at(now_ns);
  // Never behind what the device has taken: the clock must not point into
  // the part of the timeline that is rendered already.
  return std::max(frame + kLeadFrames, static_cast<double>(frames_handed_));
}

void SpeakerDevice::take_device_clock(std::int64_t now_ns) {
  std::uint64_t now = clock_.ticks(now_ns, 0);
  std::uint64_t reach = now > kCatchUpTicks ? now - kCatchUpTicks : 0;
  std::uint64_t delay_ticks = 0;
  if (const TimelineTone* tone = timeline_.first_ending_after(reach / kTicksPerPeriod)) {
    std::uint64_t start = std::max<std::uint64_t>(tone->start_period * kTicksPerPeriod, reach);
    if (start < now) delay_ticks = now - start;
  }
  std::int64_t delay_frames =
      static_cast<std::int64_t>((delay_ticks * kSampleRateHz + 1193180 - 1) / 1193180);
  clock_.to_device(now_ns, device_frame(now_ns), delay_frames);
  wave_.place(clock_.units_of_frame(frames_handed_));
}

void SpeakerDevice::leave_device_clock(std::int64_t now_ns) {
  if (clock_.on_device()) clock_.to_monotonic(now_ns, device_frame(now_ns));
  device_playing_ = false;
}

SpeakerDevice& speaker_device() {
  static SpeakerDevice device;
  return device;
}

}  // namespace vballs::posix
