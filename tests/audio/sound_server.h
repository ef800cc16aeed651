#pragma once

// A real sound server of the test's own, as a Debian desktop has one:
// PulseAudio, or PipeWire with its PulseAudio service, started in a private
// runtime directory (its own HOME, XDG_RUNTIME_DIR and, for PipeWire, its own
// D-Bus session), with a pipe sink paced by the system clock as its only
// output, and everything it plays recorded. It never touches the user's own
// sound server, and it ends with this object, or with the test however the
// test ends (child_process.h). Its audio threads run at the real-time
// priority a desktop gives them, where the system allows it.

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/audio/pipe_recording.h"
#include "tests/support/child_process.h"
#include "tests/support/scratch_dir.h"

namespace vballs::audio {

enum class ServerKind { pulseaudio, pipewire };

const char* name_of(ServerKind kind);

// The Debian packages the server needs that are not installed (by the
// programs that are missing), or empty.
std::string missing_packages(ServerKind kind);

class SoundServer {
 public:
  // Starts the server and waits (a few seconds at most) until it plays into
  // its pipe sink. See ready() and failure().
  explicit SoundServer(ServerKind kind);
  ~SoundServer();
  SoundServer(const SoundServer&) = delete;
  SoundServer& operator=(const SoundServer&) = delete;

  bool ready() const { return failure_.empty(); }
  // Why the server is not ready, with the end of its log.
  const std::string& failure() const { return failure_; }

  // What a client of this server needs in its environment ("NAME=value"),
  // SDL's PulseAudio driver chosen.
  std::vector<std::string> client_environment() const;
  // What the sink played.
  const PipeRecording& recording() const { return *recording_; }
  // How many streams its clients play into it now; none when pactl fails.
  std::optional<std::size_t> streams();

 private:
  bool start_pulseaudio();
  bool start_pipewire();
  // Runs pactl against this server; true when it succeeds.
  bool pactl(const std::vector<std::string>& arguments, std::string* output = nullptr);
  // Waits until the server answers, or the time runs out.
  bool wait_until_answering();
  // Waits until `server` takes connections on `socket`; false when it
  // ends or the time runs out.
  bool wait_until_listening(const std::string& socket, test_support::ChildProcess& server);
  // One of the server's programs, its output in `log_name`.
  test_support::ChildCommand command(const std::vector<std::string>& argv,
                                     const std::string& log_name);
  // Started to run while the server does; none when it cannot start.
  test_support::ChildProcess* spawn(const std::vector<std::string>& argv,
                                    const std::string& log_name);
  std::vector<std::string> server_environment() const;
  void fail(const std::string& why);

  ServerKind kind_;
  test_support::ScratchDir dir_{"vballs-sound-server-"};
  std::string runtime_dir_;
  std::string socket_;
  std::string fifo_;
  std::unique_ptr<PipeRecording> recording_;
  std::deque<test_support::ChildProcess> processes_;  // in the order started; ended in reverse
  std::vector<std::string> logs_;
  std::string failure_;
};

}  // namespace vballs::audio
