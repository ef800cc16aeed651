#include "host/tone_player.h"

#include "host/run.h"

namespace vballs::host {

// Stub, to be replaced by the tone player.
TonePlayer::TonePlayer(platform::Platform& platform, Run& run) : platform_(platform), run_(run) {
  (void)platform_;
  (void)run_;
}
void TonePlayer::tone(std::int16_t, float) {}
void TonePlayer::stop_all() {}
bool TonePlayer::idle() { return true; }
void TonePlayer::bell() {}
void TonePlayer::release() {}
void TonePlayer::reserve() {}

}  // namespace vballs::host
