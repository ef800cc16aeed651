// A stand-in for the command interpreter, for the figures. Started as
// "vballs_timed_interpreter /C 'command line'", it does none of the command's
// work itself: it hands the same arguments to the interpreter that
// VBALLS_FIGURES_INTERPRETER names and waits for it, or, without that, does
// nothing, so that what is timed around it is the caller's own cost. Then it
// appends one line to the file VBALLS_FIGURES_LOG names:
//
//   <start ns> <end ns> <the parent's peak resident KiB> <command line>
//
// The times are on the monotonic clock, which every process shares: the
// start as main() is entered, the end just before the process ends. The
// parent's peak (VmHWM, 0 when it cannot be read) is read just before the
// end: the caller is waiting for this command, so it is the caller's peak up
// to this command.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace {

long long monotonic_ns() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

long parent_peak_kib() {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(::getppid()));
  std::FILE* status = std::fopen(path, "r");
  if (status == nullptr) return 0;
  char line[256];
  long kib = 0;
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::strncmp(line, "VmHWM:", 6) == 0) kib = std::strtol(line + 6, nullptr, 10);
  }
  std::fclose(status);
  return kib;
}

void run_inner(const char* interpreter, char** argv) {
  argv[0] = const_cast<char*>(interpreter);
  pid_t child = 0;
  if (::posix_spawn(&child, interpreter, nullptr, nullptr, argv, environ) != 0) return;
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

int main(int argc, char** argv) {
  const long long start_ns = monotonic_ns();
  if (const char* inner = std::getenv("VBALLS_FIGURES_INTERPRETER"); inner != nullptr && *inner) {
    run_inner(inner, argv);
  }
  const char* log = std::getenv("VBALLS_FIGURES_LOG");
  if (log == nullptr) return 0;
  const long peak_kib = parent_peak_kib();
  char line[512];
  const char* command_line = argc > 2 ? argv[2] : "";
  int length = std::snprintf(line, sizeof line, "%lld %lld %ld %s\n", start_ns, monotonic_ns(),
                             peak_kib, command_line);
  if (length > static_cast<int>(sizeof line) - 1) length = sizeof line - 1;
  const int fd = ::open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return 0;
  // One write: lines of several commands never mix.
  ssize_t written = ::write(fd, line, static_cast<std::size_t>(length));
  (void)written;
  ::close(fd);
  return 0;
}
