#include "tests/support/test_user.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <vector>

extern char** environ;

namespace vballs::test_support {
namespace {

// The program's exit status, or -1 when it could not be run.
int run_quietly(std::vector<std::string> words) {
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int error = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return -1;
  int status = 0;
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

TestUser::TestUser() {
  if (::geteuid() != 0) {
    failure_ = "only root can make a user";
    return;
  }
  // Unique among the test processes that run at once.
  static std::atomic<int> made_here{0};
  name_ = "vbt" + std::to_string(::getpid()) + "-" + std::to_string(made_here++);
  UserDatabaseTurn turn;
  // One left by a test of this name that was killed: ours to remove.
  if (::getpwnam(name_.c_str()) != nullptr) run_quietly({"/usr/sbin/userdel", name_});
  const int status = run_quietly({"/usr/sbin/useradd", "--no-create-home", "--user-group",
                                  "--no-log-init", "--shell", "/usr/sbin/nologin", name_});
  if (status != 0) {
    failure_ = "useradd " + name_ + " failed (status " + std::to_string(status) + ")";
    return;
  }
  const passwd* entry = ::getpwnam(name_.c_str());
  if (entry == nullptr) {
    failure_ = "useradd made no entry for " + name_;
    run_quietly({"/usr/sbin/userdel", name_});
    return;
  }
  uid_ = entry->pw_uid;
  gid_ = entry->pw_gid;
  made_ = true;
}

TestUser::~TestUser() {
  if (!made_) return;
  UserDatabaseTurn turn;
  run_quietly({"/usr/sbin/userdel", name_});
}

bool become(uid_t user, gid_t group) {
  return ::setgroups(0, nullptr) == 0 && ::setgid(group) == 0 && ::setuid(user) == 0;
}

}  // namespace vballs::test_support
