#include "tests/audio/sound_server.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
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

bool on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  for (;;) {
    std::size_t end = dirs.find(':', start);
    std::string dir = dirs.substr(start, end == std::string::npos ? end : end - start);
    if (!dir.empty() && ::access((fs::path(dir) / program).c_str(), X_OK) == 0) return true;
    if (end == std::string::npos) return false;
    start = end + 1;
  }
}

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

// Ends a process of ours: politely, then for good.
void end_process(pid_t pid) {
  ::kill(pid, SIGTERM);
  const auto deadline = Clock::now() + kEndPatience;
  while (Clock::now() < deadline) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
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
    if (on_path(n.program)) continue;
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
  for (auto it = processes_.rbegin(); it != processes_.rend(); ++it) end_process(*it);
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

pid_t SoundServer::spawn(const std::vector<std::string>& argv, const std::string& log_name) {
  const std::string log = dir_ / log_name;
  if (std::find(logs_.begin(), logs_.end(), log) == logs_.end()) logs_.push_back(log);
  int log_fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  int null_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, null_fd, 0);
  posix_spawn_file_actions_adddup2(&actions, log_fd, 1);
  posix_spawn_file_actions_adddup2(&actions, log_fd, 2);
  posix_spawn_file_actions_addchdir_np(&actions, dir_.path().c_str());
  // A process group of its own: a Ctrl+C at the test's terminal is the
  // test's business, not the server's.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);

  std::vector<std::string> env = server_environment();
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (std::string& a : args) argp.push_back(a.data());
  argp.push_back(nullptr);

  pid_t pid = -1;
  int spawned = ::posix_spawnp(&pid, argp[0], &actions, &attributes, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(log_fd);
  ::close(null_fd);
  if (spawned != 0) return -1;
  processes_.push_back(pid);
  return pid;
}

bool SoundServer::pactl(const std::vector<std::string>& arguments, std::string* output) {
  std::vector<std::string> argv = {"pactl"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  pid_t pid = spawn(argv, "pactl.log");
  if (pid < 0) return false;
  processes_.pop_back();  // waited for here, not ended at the end
  int status = 0;
  const auto deadline = Clock::now() + kStartPatience;
  for (;;) {
    if (::waitpid(pid, &status, WNOHANG) == pid) break;
    if (Clock::now() > deadline) {
      end_process(pid);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (output != nullptr) *output = test_support::read_file(dir_ / "pactl.log");
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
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

bool SoundServer::start_pulseaudio() {
  socket_ = runtime_dir_ + "/native";
  const std::string sink = std::string("module-pipe-sink sink_name=") + kSinkName +
                           " file=" + fifo_ +
                           " format=s32le rate=48000 channels=2 use_system_clock_for_timing=yes";
  if (spawn({"pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n", "--use-pid-file=no",
             "--log-target=stderr",
             "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket_,
             "--load=" + sink},
            "pulseaudio.log") < 0) {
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
  const std::string bus = runtime_dir_ + "/bus";
  if (spawn({"dbus-daemon", "--session", "--address=unix:path=" + bus, "--nofork", "--nopidfile"},
            "dbus.log") < 0) {
    fail("cannot start dbus-daemon");
    return false;
  }
  const auto deadline = Clock::now() + kStartPatience;
  while (!test_support::exists(bus) && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  socket_ = runtime_dir_ + "/pulse/native";
  for (const char* program : {"pipewire", "wireplumber", "pipewire-pulse"}) {
    if (spawn({program}, std::string(program) + ".log") < 0) {
      fail(std::string("cannot start ") + program);
      return false;
    }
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
