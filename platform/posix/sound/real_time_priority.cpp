#include "platform/posix/sound/real_time_priority.h"

#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>

namespace vballs::posix {

namespace {

// Processor time the thread may use at real-time priority without blocking.
// The player's thread blocks in every wait, at least once a timer period
// while it plays; drawing a screen takes well under a millisecond.
constexpr rlim_t kLongestRunUs = 200000;

std::atomic<pid_t> holder{0};  // the thread's id while it holds the priority
std::atomic<bool> handler_set{false};
// The limit as found, put back whenever the priority is given back, so that
// the commands and the game start with the limit the player gave the run.
rlimit found_limit{};
std::atomic<bool> limit_lowered{false};

static_assert(std::atomic<pid_t>::is_always_lock_free, "read from a signal handler");

void to_normal(pid_t thread) {
  sched_param normal{};
  ::sched_setscheduler(thread, SCHED_OTHER, &normal);
}

void on_real_time_limit(int) {
  // Async-signal-safe: a lock-free exchange and a system call.
  const pid_t thread = holder.exchange(0);
  if (thread != 0) to_normal(thread);
}

void set_handler() {
  if (handler_set.exchange(true)) return;
  // Only where nobody else has a say on SIGXCPU.
  struct sigaction old {};
  if (::sigaction(SIGXCPU, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) return;
  struct sigaction handler {};
  handler.sa_handler = &on_real_time_limit;
  sigemptyset(&handler.sa_mask);
  handler.sa_flags = SA_RESTART;
  ::sigaction(SIGXCPU, &handler, nullptr);
}

void lower_limit() {
  if (limit_lowered.load() || ::getrlimit(RLIMIT_RTTIME, &found_limit) != 0) return;
  if (found_limit.rlim_cur <= kLongestRunUs) return;
  rlimit limit = found_limit;
  limit.rlim_cur = limit.rlim_max < kLongestRunUs ? limit.rlim_max : kLongestRunUs;
  if (::setrlimit(RLIMIT_RTTIME, &limit) == 0) limit_lowered.store(true);
}

void restore_limit() {
  if (limit_lowered.exchange(false)) ::setrlimit(RLIMIT_RTTIME, &found_limit);
}

}  // namespace

void take_real_time_priority() {
  if (holder.load() != 0) return;
  // A policy given from outside (chrt) is the user's: leave it.
  if (::sched_getscheduler(0) != SCHED_OTHER) return;
  set_handler();
  lower_limit();
  sched_param lowest{};
  lowest.sched_priority = ::sched_get_priority_min(SCHED_FIFO);
  if (::sched_setscheduler(0, SCHED_FIFO | SCHED_RESET_ON_FORK, &lowest) == 0) {
    holder.store(::gettid());
  } else {
    restore_limit();
  }
}

void give_back_real_time_priority() {
  const pid_t thread = holder.exchange(0);
  if (thread != 0) to_normal(thread);
  restore_limit();
}

bool holds_real_time_priority() { return holder.load() != 0; }

}  // namespace vballs::posix
