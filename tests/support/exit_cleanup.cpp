#include "tests/support/exit_cleanup.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "tests/support/tree_removal.h"

// Everything from the signal handler on down, and all of the keeper, is
// made of system calls on fixed tables: the handler may interrupt any code,
// and the keeper is forked from a process with threads, one of which may
// hold the heap's lock at the fork.

namespace vballs::test_support {

namespace {

constexpr int kGroups = 128;
constexpr int kFolders = 64;
constexpr std::size_t kPathBytes = 512;
constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP};
// What the groups get to end after SIGTERM when a signal ends the process:
// ctest and `timeout` wait no longer than a few seconds before SIGKILL.
constexpr long kPoliteEndMs = 1000;
// What the keeper gives killed groups to be gone (reaped by whoever
// inherited them) before it removes the folders.
constexpr long kKeeperPatienceMs = 2000;
// A folder that is still there after a removal is tried again this often,
// 100 ms apart: a process being killed may finish a write into it.
constexpr int kRemovalTries = 5;

enum SlotState : int { kFree, kFilling, kSet };

struct GroupSlot {
  std::atomic<int> state{kFree};
  pid_t group = 0;
  unsigned long long started = 0;  // its leader's start time (clock ticks since boot)
};

struct FolderSlot {
  std::atomic<int> state{kFree};
  char path[kPathBytes] = {};
};

GroupSlot groups[kGroups];
FolderSlot folders[kFolders];

std::atomic<pid_t> owner{0};      // the process whose groups and folders these are
std::atomic<bool> ending{false};  // a signal is ending it: the tables stay as they are
std::once_flag keeper_started;
// Between the threads that name and release; the handler and the keeper
// take no lock (the state of each slot tells them what they may read).
std::mutex tables;
int keeper_socket = -1;  // ours; the keeper holds the other end
pid_t keeper_pid = -1;

bool is_owner() { return owner.load() == ::getpid(); }

// `value` in decimal at `out`; the number of characters written.
std::size_t put_number(char* out, unsigned long long value) {
  char digits[24];
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  for (std::size_t i = 0; i < count; ++i) out[i] = digits[count - 1 - i];
  return count;
}

unsigned long long number_at(const char* text, std::size_t size, std::size_t& at) {
  unsigned long long value = 0;
  while (at < size && text[at] >= '0' && text[at] <= '9') value = value * 10 + (text[at++] - '0');
  return value;
}

struct StatFields {
  char state = '?';
  pid_t group = 0;
  unsigned long long started = 0;  // clock ticks since boot
};

// Fields 3 (state), 5 (process group) and 22 (start time) of
// /proc/NAME/stat, NAME a process id in decimal; false when there is no
// such process.
bool read_stat(const char* name, StatFields& fields) {
  char path[64] = "/proc/";
  std::size_t length = 6;
  for (; name[length - 6] != '\0' && length < 40; ++length) path[length] = name[length - 6];
  std::memcpy(path + length, "/stat", 6);
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char text[1024];
  const ssize_t got = ::read(fd, text, sizeof text);
  ::close(fd);
  if (got <= 0) return false;
  const std::size_t size = static_cast<std::size_t>(got);
  // The command's name (field 2) stands in parentheses and may hold both
  // spaces and parentheses: the fields go on after the last ')'.
  std::size_t at = size;
  while (at > 0 && text[at - 1] != ')') --at;
  if (at == 0) return false;
  int field = 2;
  for (; at < size && field < 22; ++at) {
    if (text[at] != ' ') continue;
    ++field;
    if (field == 3 && at + 1 < size) fields.state = text[at + 1];
    if (field == 5) {
      std::size_t from = at + 1;
      fields.group = static_cast<pid_t>(number_at(text, size, from));
    }
  }
  fields.started = number_at(text, size, at);
  return field == 22;
}

unsigned long long start_time_of(pid_t pid) {
  char name[24];
  name[put_number(name, static_cast<unsigned long long>(pid))] = '\0';
  StatFields fields;
  return read_stat(name, fields) ? fields.started : 0;
}

// See the header: a leader gone, with members left, keeps the id from
// being handed out again; with none left, signalling the group fails.
bool still_ours(const GroupSlot& slot) {
  const unsigned long long now = start_time_of(slot.group);
  return now == 0 || now == slot.started;
}

bool add_group(pid_t group, unsigned long long started) {
  for (GroupSlot& slot : groups) {
    int expected = kFree;
    if (!slot.state.compare_exchange_strong(expected, kFilling)) continue;
    if (ending.load()) {
      slot.state.store(kFree);
      return false;
    }
    slot.group = group;
    slot.started = started;
    slot.state.store(kSet);
    return true;
  }
  return false;
}

void drop_group(pid_t group) {
  for (GroupSlot& slot : groups) {
    int expected = kSet;
    if (slot.state.load() != kSet || slot.group != group) continue;
    if (ending.load() || !slot.state.compare_exchange_strong(expected, kFilling)) continue;
    slot.state.store(kFree);
    return;
  }
}

bool add_folder(const char* path, std::size_t length) {
  if (length == 0 || length >= kPathBytes) return false;
  for (FolderSlot& slot : folders) {
    int expected = kFree;
    if (!slot.state.compare_exchange_strong(expected, kFilling)) continue;
    if (ending.load()) {
      slot.state.store(kFree);
      return false;
    }
    std::memcpy(slot.path, path, length);
    slot.path[length] = '\0';
    slot.state.store(kSet);
    return true;
  }
  return false;
}

void drop_folder(const char* path, std::size_t length) {
  if (length >= kPathBytes) return;
  for (FolderSlot& slot : folders) {
    int expected = kSet;
    if (slot.state.load() != kSet || std::strncmp(slot.path, path, length) != 0 ||
        slot.path[length] != '\0') {
      continue;
    }
    if (ending.load() || !slot.state.compare_exchange_strong(expected, kFilling)) continue;
    slot.state.store(kFree);
    return;
  }
}

long now_ms() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

void sleep_ms(long ms) {
  timespec pause{ms / 1000, (ms % 1000) * 1000000};
  while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

void signal_groups(int signal_number) {
  for (const GroupSlot& slot : groups) {
    if (slot.state.load() == kSet && still_ours(slot)) ::kill(-slot.group, signal_number);
  }
}

// Whether a process of a group is left that has not ended (a zombie has:
// it waits only for whoever inherited it to reap it, which may take a
// while). A leader that is our own child is reaped on the way: the process
// is ending, nobody else waits for it any more.
bool groups_left() {
  pid_t ours[kGroups];
  int count = 0;
  for (const GroupSlot& slot : groups) {
    if (slot.state.load() != kSet) continue;
    while (::waitpid(slot.group, nullptr, WNOHANG) < 0 && errno == EINTR) {
    }
    if (still_ours(slot)) ours[count++] = slot.group;
  }
  if (count == 0) return false;
  const int proc = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (proc < 0) {
    for (int i = 0; i < count; ++i) {
      if (::kill(-ours[i], 0) == 0) return true;
    }
    return false;
  }
  bool left = false;
  alignas(dirent64) char buffer[4096];
  for (ssize_t size; !left && (size = ::getdents64(proc, buffer, sizeof buffer)) > 0;) {
    for (ssize_t at = 0; !left && at < size;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      at += entry->d_reclen;
      StatFields fields;
      if (entry->d_name[0] < '1' || entry->d_name[0] > '9' || !read_stat(entry->d_name, fields)) {
        continue;
      }
      if (fields.state == 'Z' || fields.state == 'X') continue;
      for (int i = 0; i < count; ++i) {
        if (fields.group == ours[i]) left = true;
      }
    }
  }
  ::close(proc);
  return left;
}

void wait_groups_gone(long patience_ms) {
  const long deadline = now_ms() + patience_ms;
  while (groups_left() && now_ms() < deadline) sleep_ms(10);
}

void remove_folders() {
  for (const FolderSlot& slot : folders) {
    if (slot.state.load() == kSet) remove_tree(slot.path);
  }
}

void on_ending_signal(int signal_number) {
  if (is_owner()) {
    // Another thread is already at it, and ends the process when done.
    if (ending.exchange(true)) return;
    signal_groups(SIGTERM);
    wait_groups_gone(kPoliteEndMs);
    signal_groups(SIGKILL);
    wait_groups_gone(kPoliteEndMs);
    remove_folders();
  }
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  ::sigaction(signal_number, &standard, nullptr);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, signal_number);
  ::sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
  ::raise(signal_number);
}

// Only where the signal would end the process untouched: a handler of the
// test's own, or a signal ignored (nohup's SIGHUP), stays as it is.
void take_ending_signals() {
  for (int signal_number : kEndingSignals) {
    struct sigaction found {};
    if (::sigaction(signal_number, nullptr, &found) != 0) continue;
    if ((found.sa_flags & SA_SIGINFO) != 0 || found.sa_handler != SIG_DFL) continue;
    struct sigaction ours {};
    ours.sa_handler = &on_ending_signal;
    sigemptyset(&ours.sa_mask);
    for (int other : kEndingSignals) sigaddset(&ours.sa_mask, other);
    ::sigaction(signal_number, &ours, nullptr);
  }
}

// "g+ GROUP STARTED", "g- GROUP", "d+ PATH", "d- PATH".
void take_message(const char* text, std::size_t size) {
  if (size < 4 || text[2] != ' ') return;
  const bool adds = text[1] == '+';
  std::size_t at = 3;
  if (text[0] == 'g') {
    const pid_t group = static_cast<pid_t>(number_at(text, size, at));
    if (!adds) {
      drop_group(group);
      return;
    }
    ++at;
    add_group(group, number_at(text, size, at));
  } else if (text[0] == 'd') {
    if (adds) {
      add_folder(text + at, size - at);
    } else {
      drop_folder(text + at, size - at);
    }
  }
}

void tell_keeper(const char* text, std::size_t size) {
  if (keeper_socket >= 0) ::send(keeper_socket, text, size, MSG_NOSIGNAL);
}

// The keeper's life, from the moment it is forked: it holds nothing of the
// test's (a pipe to ctest, a terminal, a sink's FIFO) but its socket and
// the process to watch, so that nobody waits on it.
[[noreturn]] void keep(int messages, int watched) {
  ::setsid();
  [[maybe_unused]] int ignored = ::chdir("/");
  const int socket_copy = ::fcntl(messages, F_DUPFD_CLOEXEC, 10);
  const int watched_copy = watched >= 0 ? ::fcntl(watched, F_DUPFD_CLOEXEC, 10) : -1;
  const int null_fd = ::open("/dev/null", O_RDWR);
  for (int standard = 0; standard < 3; ++standard) ::dup2(null_fd, standard);
  ::dup2(socket_copy, 3);
  if (watched_copy >= 0) ::dup2(watched_copy, 4);
  ::close_range(watched_copy >= 0 ? 5 : 4, ~0U, 0);
  messages = 3;
  watched = watched_copy >= 0 ? 4 : -1;
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int signal_number : kEndingSignals) ::signal(signal_number, SIG_DFL);
  for (GroupSlot& slot : groups) slot.state.store(kFree);
  for (FolderSlot& slot : folders) slot.state.store(kFree);

  char message[kPathBytes + 64];
  pollfd watches[2] = {{messages, POLLIN, 0}, {watched, POLLIN, 0}};
  const nfds_t count = watched >= 0 ? 2 : 1;
  for (;;) {
    if (::poll(watches, count, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (watches[0].revents != 0) {
      const ssize_t size = ::recv(messages, message, sizeof message, MSG_DONTWAIT);
      if (size > 0) {
        take_message(message, static_cast<std::size_t>(size));
      } else if (size == 0 || (errno != EAGAIN && errno != EINTR)) {
        break;  // every holder of the other end has ended
      }
    }
    if (count == 2 && (watches[1].revents & POLLIN) != 0) break;
  }
  // The process has ended; what it said last may still wait in the socket.
  for (ssize_t size; (size = ::recv(messages, message, sizeof message, MSG_DONTWAIT)) > 0;) {
    take_message(message, static_cast<std::size_t>(size));
  }
  signal_groups(SIGKILL);
  wait_groups_gone(kKeeperPatienceMs);
  for (int tries = 0; tries < kRemovalTries; ++tries) {
    bool all_gone = true;
    for (const FolderSlot& slot : folders) {
      if (slot.state.load() == kSet && !remove_tree(slot.path)) all_gone = false;
    }
    if (all_gone) break;
    sleep_ms(100);
  }
  ::_exit(0);
}

// Forked twice, so that it is nobody's child here: its parent ends at once
// and it passes to whoever reaps orphans.
pid_t spawn_keeper() {
  int sockets[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sockets) != 0) return -1;
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    ::close(sockets[0]);
    ::close(sockets[1]);
    return -1;
  }
  // Without a pidfd (before Linux 5.3) the keeper learns of the end when
  // the socket closes.
  const int watched = static_cast<int>(::syscall(SYS_pidfd_open, ::getpid(), 0));
  const pid_t middle = ::fork();
  if (middle == 0) {
    const pid_t keeper = ::fork();
    if (keeper == 0) keep(sockets[1], watched);
    [[maybe_unused]] ssize_t n = ::write(report[1], &keeper, sizeof keeper);
    ::_exit(0);
  }
  ::close(sockets[1]);
  ::close(report[1]);
  if (watched >= 0) ::close(watched);
  pid_t keeper = -1;
  if (middle > 0) {
    while (::read(report[0], &keeper, sizeof keeper) < 0 && errno == EINTR) {
    }
    while (::waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  ::close(report[0]);
  if (keeper <= 0) {
    ::close(sockets[0]);
    return -1;
  }
  keeper_socket = sockets[0];
  return keeper;
}

}  // namespace

pid_t start_cleanup_keeper() {
  std::call_once(keeper_started, [] {
    owner.store(::getpid());
    keeper_pid = spawn_keeper();
    take_ending_signals();
  });
  return is_owner() ? keeper_pid : -1;
}

void guard_group(pid_t group) {
  start_cleanup_keeper();
  if (!is_owner() || group <= 0) return;
  const unsigned long long started = start_time_of(group);
  std::lock_guard lock(tables);
  if (!add_group(group, started)) {
    std::fprintf(stderr, "exit cleanup: no room to guard process group %d\n", group);
  }
  char line[64] = "g+ ";
  std::size_t length = 3 + put_number(line + 3, static_cast<unsigned long long>(group));
  line[length++] = ' ';
  length += put_number(line + length, started);
  tell_keeper(line, length);
}

void release_group(pid_t group) {
  if (!is_owner() || group <= 0) return;
  std::lock_guard lock(tables);
  drop_group(group);
  char line[32] = "g- ";
  const std::size_t length = 3 + put_number(line + 3, static_cast<unsigned long long>(group));
  tell_keeper(line, length);
}

void guard_folder(const std::string& path) {
  start_cleanup_keeper();
  if (!is_owner()) return;
  std::lock_guard lock(tables);
  if (path.find('\n') != std::string::npos || !add_folder(path.c_str(), path.size())) {
    std::fprintf(stderr, "exit cleanup: cannot guard the folder %s\n", path.c_str());
    return;
  }
  const std::string line = "d+ " + path;
  tell_keeper(line.data(), line.size());
}

void release_folder(const std::string& path) {
  if (!is_owner()) return;
  std::lock_guard lock(tables);
  drop_folder(path.c_str(), path.size());
  const std::string line = "d- " + path;
  tell_keeper(line.data(), line.size());
}

}  // namespace vballs::test_support
