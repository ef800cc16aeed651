#include "tests/audio/sound_server.h"

#include <sched.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>

#include "tests/support/test_files.h"

namespace vballs::audio {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto kStartPatience = std::chrono::seconds(10);
constexpr auto kEndPatience = std::chrono::seconds(3);
constexpr const char* kSinkName = "vballs_speaker";

// Each program the server needs, and the Debian package that brings it.
struct Needed {
  const char* program;
  const char* package;
};

std::vector<Needed> needed_by(ServerKind kind) {
  if (kind == ServerKind::pulseaudio) {
    return {{"pulseaudio", "pulseaudio"}, {"pactl", "pulseaudio-utils"}};
  }
  return {{"pipewire", "pipewire-bin"},
          {"pipewire-pulse", "pipewire-pulse"},
          {"wireplumber", "wireplumber"},
          {"dbus-daemon", "dbus-daemon"},
          {"pactl", "pulseaudio-utils"}};
}

// Whether a program listens on the Unix socket at `path`: the socket's
// file appears when it is bound, a moment before connections are taken.
bool accepts_connections(const std::string& path) {
  sockaddr_un address{};
  if (path.size() >= sizeof address.sun_path) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool taken =
      ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return taken;
}

// A desktop runs a sound server's audio threads at real-time priority, as
// RTKit grants it (PulseAudio asks for SCHED_RR 5 for a card's sink;
// PipeWire's module-rt takes SCHED_FIFO for its data loop where it may),
// and its main thread at the raised nice level it takes itself. PulseAudio's
// pipe sink never asks: its thread gets here what a card's would. Every
// thread but the main one that has no real-time policy gets SCHED_RR 5;
// where the system refuses, the threads stay as they are.
void give_audio_threads_real_time(pid_t server) {
  std::error_code ignored;
  for (const auto& task :
       fs::directory_iterator("/proc/" + std::to_string(server) + "/task", ignored)) {
    const pid_t thread = static_cast<pid_t>(std::atol(task.path().filename().c_str()));
    if (thread <= 0 || thread == server || ::sched_getscheduler(thread) != SCHED_OTHER) continue;
    sched_param priority{};
    priority.sched_priority = 5;
    ::sched_setscheduler(thread, SCHED_RR | SCHED_RESET_ON_FORK, &priority);
  }
}

std::string tail_of(const std::string& path) {
  std::string text = test_support::read_file(path);
  constexpr std::size_t kTail = 1500;
  return text.size() > kTail ? "..." + text.substr(text.size() - kTail) : text;
}

// The wireplumber settings of the private PipeWire: no device monitors, so
// that it never reaches for the machine's own sound card, camera or
// Bluetooth, which may belong to the user's session.
constexpr const char* kNoMainMonitors =
    "alsa_monitor.enabled = false\n"
    "v4l2_monitor.enabled = false\n"
    "libcamera_monitor.enabled = false\n";
constexpr const char* kNoBluetoothMonitor = "bluez_monitor.enabled = false\n";

}  // namespace

const char* name_of(ServerKind kind) {
  return kind == ServerKind::pulseaudio ? "PulseAudio" : "PipeWire";
}

std::string missing_packages(ServerKind kind) {
  std::string missing;
  for (const Needed& n : needed_by(kind)) {
    if (!test_support::program_on_path(n.program).empty()) continue;
    if (!missing.empty()) missing += ", ";
    missing += std::string(n.package) + " (" + n.program + ")";
  }
  return missing;
}

SoundServer::SoundServer(ServerKind kind) : kind_(kind) {
  runtime_dir_ = dir_.subdir("run");
  ::chmod(runtime_dir_.c_str(), 0700);
  dir_.subdir("home");
  fifo_ = dir_ / "sink.fifo";
  if (::mkfifo(fifo_.c_str(), 0600) != 0) {
    fail("cannot make the sink's FIFO " + fifo_);
    return;
  }
  // PulseAudio's pipe sink plays in cycles of one pipe buffer (4096 bytes),
  // and starts a new stream's first block only when its cycle comes round:
  // 42.7 ms in 16-bit mono, which a sound card's sink does not impose. In
  // 32-bit stereo the cycle is 10.7 ms; the conversions are exact.
  // PipeWire's sink follows its graph's cycle whatever the format.
  recording_ = std::make_unique<PipeRecording>(
      fifo_, kind == ServerKind::pulseaudio ? kS32Stereo : kS16Mono);
  if (!recording_->opened()) {
    fail("cannot open the sink's FIFO " + fifo_);
    return;
  }
  if (std::string missing = missing_packages(kind); !missing.empty()) {
    fail("not installed: " + missing);
    return;
  }
  bool started = kind == ServerKind::pulseaudio ? start_pulseaudio() : start_pipewire();
  if (!started) return;
  // Ready once the sink plays: PulseAudio writes its silence from the start;
  // PipeWire only while a stream plays, and its sink then follows at once.
  if (kind == ServerKind::pulseaudio) {
    const auto deadline = Clock::now() + kStartPatience;
    while (recording_->sample_count() == 0 && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (recording_->sample_count() == 0) fail("the pipe sink wrote nothing");
  }
}

SoundServer::~SoundServer() {
  while (!processes_.empty()) {
    processes_.back().end(kEndPatience);
    processes_.pop_back();
  }
  recording_.reset();
}

std::vector<std::string> SoundServer::server_environment() const {
  const std::string home = dir_ / "home";
  std::vector<std::string> env = {
      "HOME=" + home,
      "XDG_RUNTIME_DIR=" + runtime_dir_,
      "XDG_CONFIG_HOME=" + home + "/.config",
      "XDG_STATE_HOME=" + home + "/.local/state",
      "XDG_DATA_HOME=" + home + "/.local/share",
      "PIPEWIRE_RUNTIME_DIR=" + runtime_dir_,
      "DBUS_SESSION_BUS_ADDRESS=unix:path=" + runtime_dir_ + "/bus",
      "LANG=C",
  };
  if (const char* path = std::getenv("PATH")) env.push_back(std::string("PATH=") + path);
  if (!socket_.empty()) env.push_back("PULSE_SERVER=unix:" + socket_);
  return env;
}

std::vector<std::string> SoundServer::client_environment() const {
  return {"PULSE_SERVER=unix:" + socket_, "SDL_AUDIODRIVER=pulseaudio",
          "XDG_RUNTIME_DIR=" + runtime_dir_};
}

test_support::ChildCommand SoundServer::command(const std::vector<std::string>& argv,
                                                const std::string& log_name) {
  const std::string log = dir_ / log_name;
  if (std::find(logs_.begin(), logs_.end(), log) == logs_.end()) logs_.push_back(log);
  // A process group of its own: a Ctrl+C at the test's terminal is the
  // test's business, not the server's.
  return {.argv = argv, .environment = server_environment(), .log = log, .directory = dir_.path()};
}

test_support::ChildProcess* SoundServer::spawn(const std::vector<std::string>& argv,
                                               const std::string& log_name) {
  test_support::ChildProcess server;
  if (!server.start(command(argv, log_name))) return nullptr;
  processes_.push_back(std::move(server));
  return &processes_.back();
}

bool SoundServer::pactl(const std::vector<std::string>& arguments, std::string* output) {
  std::vector<std::string> argv = {"pactl"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  test_support::ChildProcess client;
  const std::optional<int> status = client.run(command(argv, "pactl.log"), kStartPatience);
  if (!status) return false;
  if (output != nullptr) *output = test_support::read_file(dir_ / "pactl.log");
  return test_support::exited_cleanly(status);
}

std::optional<std::size_t> SoundServer::streams() {
  std::string listed;
  if (!pactl({"list", "short", "sink-inputs"}, &listed)) return std::nullopt;
  std::size_t count = 0;
  std::istringstream lines(listed);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty()) ++count;
  }
  return count;
}

bool SoundServer::wait_until_answering() {
  const auto deadline = Clock::now() + kStartPatience;
  while (Clock::now() < deadline) {
    if (pactl({"info"})) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

bool SoundServer::wait_until_listening(const std::string& socket,
                                       test_support::ChildProcess& server) {
  const auto deadline = Clock::now() + kStartPatience;
  while (Clock::now() < deadline && server.running()) {
    if (accepts_connections(socket)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

bool SoundServer::start_pulseaudio() {
  socket_ = runtime_dir_ + "/native";
  const std::string sink = std::string("module-pipe-sink sink_name=") + kSinkName +
                           " file=" + fifo_ +
                           " format=s32le rate=48000 channels=2 use_system_clock_for_timing=yes";
  test_support::ChildProcess* server = spawn(
      {"pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n", "--use-pid-file=no",
       "--log-target=stderr",
       "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket_, "--load=" + sink},
      "pulseaudio.log");
  if (server == nullptr) {
    fail("cannot start pulseaudio");
    return false;
  }
  if (!wait_until_answering()) {
    fail("pulseaudio does not answer");
    return false;
  }
  if (!pactl({"set-default-sink", kSinkName})) {
    fail("pactl cannot choose the pipe sink");
    return false;
  }
  give_audio_threads_real_time(server->pid());
  return true;
}

bool SoundServer::start_pipewire() {
  const std::string config = dir_.subdir("home/.config");
  fs::create_directories(config + "/wireplumber/main.lua.d");
  fs::create_directories(config + "/wireplumber/bluetooth.lua.d");
  test_support::write_file(config + "/wireplumber/main.lua.d/51-vballs-test.lua", kNoMainMonitors);
  test_support::write_file(config + "/wireplumber/bluetooth.lua.d/51-vballs-test.lua",
                           kNoBluetoothMonitor);

  // WirePlumber needs a session bus; the test's own, never the user's.
  // Each program starts once the one it connects to takes connections: a
  // client that comes too soon gives up ("Failed to connect to PipeWire").
  const std::string bus = runtime_dir_ + "/bus";
  test_support::ChildProcess* dbus =
      spawn({"dbus-daemon", "--session", "--address=unix:path=" + bus, "--nofork", "--nopidfile"},
            "dbus.log");
  if (dbus == nullptr || !wait_until_listening(bus, *dbus)) {
    fail("dbus-daemon does not start");
    return false;
  }
  test_support::ChildProcess* pipewire = spawn({"pipewire"}, "pipewire.log");
  if (pipewire == nullptr || !wait_until_listening(runtime_dir_ + "/pipewire-0", *pipewire)) {
    fail("pipewire does not start");
    return false;
  }
  socket_ = runtime_dir_ + "/pulse/native";
  if (spawn({"wireplumber"}, "wireplumber.log") == nullptr) {
    fail("cannot start wireplumber");
    return false;
  }
  test_support::ChildProcess* pulse = spawn({"pipewire-pulse"}, "pipewire-pulse.log");
  if (pulse == nullptr) {
    fail("cannot start pipewire-pulse");
    return false;
  }
  if (!wait_until_answering()) {
    fail("pipewire-pulse does not answer");
    return false;
  }
  std::string module;
  if (!pactl({"load-module", "module-pipe-sink", std::string("sink_name=") + kSinkName,
              "file=" + fifo_, "format=s16le", "rate=48000", "channels=1",
              "use_system_clock_for_timing=yes"},
             &module)) {
    fail("pipewire-pulse cannot load the pipe sink: " + module);
    return false;
  }
  // The session manager makes the new sink the default once it sees it.
  const auto chosen_by = Clock::now() + kStartPatience;
  while (Clock::now() < chosen_by) {
    std::string info;
    if (pactl({"set-default-sink", kSinkName}) && pactl({"info"}, &info) &&
        info.find(std::string("Default Sink: ") + kSinkName) != std::string::npos) {
      give_audio_threads_real_time(pipewire->pid());
      give_audio_threads_real_time(pulse->pid());
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  fail("the pipe sink does not become the default sink");
  return false;
}

void SoundServer::fail(const std::string& why) {
  failure_ = std::string(name_of(kind_)) + ": " + why;
  for (const std::string& log : logs_) {
    std::string tail = tail_of(log);
    if (!tail.empty()) failure_ += "\n--- " + log + ":\n" + tail;
  }
}

}  // namespace vballs::audio
