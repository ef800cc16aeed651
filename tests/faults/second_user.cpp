#include "tests/faults/second_user.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

extern char** environ;

namespace vballs::faults {
namespace {

// Runs a program of the system's user administration, its output dropped;
// its exit code, or -1.
int run_tool(std::vector<std::string> arguments) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  int status = 0;
  const bool spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  if (!spawned) return -1;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The tests of one build run many at once: their changes to the user
// database take turns, so that none finds /etc/passwd locked by another.
class UserDatabaseTurn {
 public:
  UserDatabaseTurn()
      : fd_(::open("/run/lock/vballs-test-users.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    if (fd_ >= 0) {
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~UserDatabaseTurn() {
    if (fd_ >= 0) ::close(fd_);
  }
  UserDatabaseTurn(const UserDatabaseTurn&) = delete;
  UserDatabaseTurn& operator=(const UserDatabaseTurn&) = delete;

 private:
  int fd_;
};

}  // namespace

SecondUser::SecondUser() : name_("vballs-other-" + std::to_string(::getpid())) {
  if (::geteuid() != 0) {
    why_not_ = "only root may make a second user (useradd)";
    return;
  }
  UserDatabaseTurn turn;
  // One left by a test of this name that was killed: ours to remove.
  if (::getpwnam(name_.c_str()) != nullptr) run_tool({"userdel", name_});
  const int made = run_tool({"useradd", "--system", "--user-group", "--no-create-home",
                             "--home-dir", "/nonexistent", "--shell", "/usr/sbin/nologin", name_});
  const passwd* entry = ::getpwnam(name_.c_str());
  if (made != 0 || entry == nullptr) {
    why_not_ = made < 0 ? "useradd cannot be run here"
                        : "useradd failed with exit code " + std::to_string(made);
    return;
  }
  uid_ = entry->pw_uid;
  gid_ = entry->pw_gid;
}

SecondUser::~SecondUser() {
  if (!why_not_.empty()) return;
  UserDatabaseTurn turn;
  run_tool({"userdel", name_});
}

int SecondUser::run_as(const std::function<int()>& body) const {
  if (!why_not_.empty()) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    const gid_t groups[] = {gid_};
    if (::setgroups(1, groups) != 0 || ::setgid(gid_) != 0 || ::setuid(uid_) != 0) ::_exit(125);
    ::_exit(body());
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 125) return -1;
  return WEXITSTATUS(status);
}

std::string SecondUser::reads_secret_in(const std::vector<std::string>& paths,
                                        std::string_view secret) const {
  int channel[2];
  if (::pipe2(channel, O_CLOEXEC) != 0) return "(no pipe)";
  const int code = run_as([&] {
    ::close(channel[0]);
    for (const std::string& path : paths) {
      const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY);
      if (fd < 0) continue;
      std::string content;
      char chunk[4096];
      for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;) content.append(chunk, n);
      ::close(fd);
      if (content.find(secret) == std::string::npos) continue;
      const std::string line = path + "\n";
      if (::write(channel[1], line.data(), line.size()) < 0) return 1;
    }
    return 0;
  });
  ::close(channel[1]);
  std::string found;
  char chunk[4096];
  for (ssize_t n; (n = ::read(channel[0], chunk, sizeof chunk)) > 0;) found.append(chunk, n);
  ::close(channel[0]);
  if (code != 0) found += "(could not look as " + name_ + ")\n";
  return found;
}

}  // namespace vballs::faults
