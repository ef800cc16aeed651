#include "platform/posix/sound/speaker_device.h"

#include <SDL.h>

#include <algorithm>
#include <string_view>

#include "platform/pit_clock.h"
#include "platform/posix/sound/precise_sleep.h"
#include "platform/posix/sound/quiet_stderr.h"
#include "platform/posix/sound/real_time_priority.h"

namespace vballs::posix {

namespace {

constexpr int kBlockFrames = 512;  // 10.7 ms at 48 kHz
constexpr std::uint64_t kNsPerSecond = 1000000000;
// Silence after the last tone's end before a wait for the player lets the
// device rest (in PIT ticks: half a second), and how often such a wait looks
// again while the device is still opening.
constexpr std::uint64_t kRestAfterTicks = platform::kPitHz / 2;
constexpr auto kOpeningRecheck = std::chrono::milliseconds(100);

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

SpeakerDevice::SpeakerDevice(CardSharing sharing)
    : sharing_(sharing), render_(system_monotonic_time()) {
  // The priority goes as soon as the sound has passed the last tone, from
  // the audio thread, off the player's own way: the player's thread gives it
  // back itself only where no device plays.
  render_.on_tones_over(&give_back_real_time_priority);
}

SpeakerDevice::~SpeakerDevice() { close(); }

void SpeakerDevice::open() {
  sleep_precisely();
  render_.start_clock();
  start_opening();
}

void SpeakerDevice::close() {
  finish_opening();
  render_.play_out();
  close_device();
  if (sdl_.initialised) {
    // SDL serves the speaker alone: all of it goes, its hints with it.
    QuietStderr quiet;
    SDL_Quit();
    sdl_.initialised = false;
  }
  give_back_real_time_priority();
}

std::uint64_t SpeakerDevice::now_ticks() {
  const SpeakerRender::Upkept clock = render_.keep_up();
  // The player waits for no tone any more.
  if (clock.now_ticks >= clock.tones_end_ticks) give_back_real_time_priority();
  return clock.now_ticks;
}

void SpeakerDevice::sound(std::uint64_t start_period, std::uint16_t divisor,
                          std::uint32_t periods) {
  wake();
  render_.sound(start_period, divisor, periods);
  // This thread keeps the timeline: its waits for the tones must end on
  // time.
  take_real_time_priority();
}

void SpeakerDevice::release() {
  finish_opening();
  give_back_real_time_priority();
  if (sdl_.device_id == 0) return;
  if (sdl_.shared_card) {
    render_.note_command_silence();
    return;
  }
  // The card may be exclusive, and the game may need it.
  render_.play_out();
  close_device();
  render_.forget_tones();
  released_ = true;
}

void SpeakerDevice::acquire() {
  // The command's time is its own: the player waits here for the device,
  // closed for the command or still starting after a wake, until it plays,
  // so that the tones after the command find it playing silence, and are
  // heard from their start and joined.
  if (released_) {
    released_ = false;
    open_device();
  }
  render_.wait_until_placed();
}

std::optional<std::chrono::nanoseconds> SpeakerDevice::rest_when_silent() {
  if (resting_) return std::nullopt;
  if (opening_) return kOpeningRecheck;
  finish_opening();
  if (sdl_.device_id == 0 || released_) return std::nullopt;
  render_.keep_up();
  const SpeakerRender::Quiet quiet = render_.quiet();
  if (quiet.stage == RenderStage::no_device) return std::nullopt;
  if (quiet.stage == RenderStage::starting) return kOpeningRecheck;
  if (quiet.now_ticks >= quiet.tones_end_ticks) give_back_real_time_priority();
  const std::uint64_t due = std::max(quiet.tones_end_ticks, woke_at_ticks_) + kRestAfterTicks;
  if (quiet.now_ticks < due) {
    return std::chrono::nanoseconds((due - quiet.now_ticks) * kNsPerSecond / platform::kPitHz + 1);
  }
  render_.play_out();
  close_device();
  resting_ = true;
  return std::nullopt;
}

void SpeakerDevice::wake() {
  if (!resting_) return;
  resting_ = false;
  woke_at_ticks_ = now_ticks();
  start_opening();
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
  if (!sdl_.initialised) {
    if (sdl_.unavailable) return;
    // The terminal's own handlers end the run on SIGINT and SIGTERM.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      sdl_.unavailable = true;
      return;
    }
    sdl_.initialised = true;
    silence_alsa_messages();
  }
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(kSampleRateHz);
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = kBlockFrames;
  want.callback = &SpeakerRender::fill_callback;
  want.userdata = &render_;
  SDL_AudioSpec have{};
  SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (id == 0) return;  // no device: the player keeps its time in silence
  const char* driver = SDL_GetCurrentAudioDriver();
  sdl_.shared_card = sharing_ == CardSharing::by_driver && shares_the_card(driver);
  sdl_.device_id = id;
  // SDL opens the device paused: the callback starts with the unpause.
  render_.begin_device(have.samples, needs_pacing(driver));
  SDL_PauseAudioDevice(id, 0);
}

void SpeakerDevice::close_device() {
  if (sdl_.device_id == 0) return;
  render_.end_device();
  {
    // The callback runs under SDL's device lock, which the close needs, and
    // has ended when the close returns.
    QuietStderr quiet;
    SDL_CloseAudioDevice(sdl_.device_id);
  }
  sdl_.device_id = 0;
}

SpeakerDevice& speaker_device() {
  static SpeakerDevice device;
  return device;
}

}  // namespace vballs::posix
