#pragma once

// Keeps the sound libraries' chatter off the player's screen. While one of
// these lives, the process's standard error goes to /dev/null: SDL's audio
// back ends (ALSA says "Unknown PCM default" where there is no device, JACK
// and PulseAudio their own) print there, and standard error may be the
// terminal that shows the PC's screen.

namespace vballs::posix {

class QuietStderr {
 public:
  QuietStderr();
  ~QuietStderr();
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;
};

// ALSA also reports later, from the audio thread (underruns): gives it an
// error handler that says nothing. Does nothing where ALSA is not loaded.
void silence_alsa_messages();

}  // namespace vballs::posix
