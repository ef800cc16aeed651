// A library preloaded (LD_PRELOAD) into the launcher and every program it
// starts, for the fault campaign: it stands between them and a few calls of
// the C library that touch the disk, and, as the environment asks,
//
//   VBALLS_FAULT_LOG=file        appends a line per call to `file`, as
//                                "fsync /abs/name", "renameat2 a b",
//                                "link a b", "unlink a", "pwrite /abs/name"
//   VBALLS_FAULT_FSYNC_ERRNO=n   makes fsync and fdatasync of a regular file
//                                fail with errno n (after syncing nothing)
//   VBALLS_FAULT_NO_RENAMEAT2=1  makes renameat2 fail with EINVAL, as on a
//                                file system without RENAME_NOREPLACE
//   VBALLS_FAULT_HOLD=call:name:n and VBALLS_FAULT_PACE=directory
//                                holds the n-th call of `call` (fsync,
//                                pwrite, renameat2, link or unlink) on a file
//                                whose last name component is `name`,
//                                counted over every process: appends
//                                "call name pid" to directory/held, waits for
//                                a file directory/go, removes it and goes on
//
// Only the C library is used: the library lands in every program of a run,
// the shell scripts' cp and stty and DOSBox among them, sanitized or not.

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace {

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

using FsyncFn = int (*)(int);
using PwriteFn = ssize_t (*)(int, const void*, size_t, off_t);
using Renameat2Fn = int (*)(int, const char*, int, const char*, unsigned);
using LinkFn = int (*)(const char*, const char*);
using UnlinkFn = int (*)(const char*);

int real_unlink(const char* path) {
  static UnlinkFn fn = next<UnlinkFn>("unlink");
  return fn(path);
}

// The longest any test holds a call; one that never lets go fails itself.
constexpr int kLongestHoldMs = 60000;

const char* last_component(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash != nullptr ? slash + 1 : path;
}

// The name a descriptor was opened under; "" when it cannot be told.
void name_of(int fd, char* out, size_t size) {
  char link[64];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = ::readlink(link, out, size - 1);
  out[n > 0 ? n : 0] = '\0';
}

void append_line(const char* file, const char* line) {
  int fd = ::open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  ssize_t ignored = ::write(fd, line, strlen(line));
  (void)ignored;
  ::close(fd);
}

void log_call(const char* call, const char* first, const char* second = nullptr) {
  const char* log = getenv("VBALLS_FAULT_LOG");
  if (log == nullptr) return;
  char line[2 * PATH_MAX + 32];
  snprintf(line, sizeof line, "%s %s%s%s\n", call, first, second != nullptr ? " " : "",
           second != nullptr ? second : "");
  append_line(log, line);
}

// Counts one call of `call` on `name` over every process of the run, and
// holds it when it is the one asked for.
void maybe_hold(const char* call, const char* path) {
  const char* hold = getenv("VBALLS_FAULT_HOLD");
  const char* pace = getenv("VBALLS_FAULT_PACE");
  if (hold == nullptr || pace == nullptr) return;
  char wanted_call[32];
  char wanted_name[256];
  int nth = 0;
  if (sscanf(hold, "%31[^:]:%255[^:]:%d", wanted_call, wanted_name, &nth) != 3) return;
  const char* name = last_component(path);
  if (strcmp(call, wanted_call) != 0 || strcasecmp(name, wanted_name) != 0) return;

  char counter[PATH_MAX];
  snprintf(counter, sizeof counter, "%s/count", pace);
  int fd = ::open(counter, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  ssize_t ignored = ::write(fd, "x", 1);
  (void)ignored;
  struct stat st {};
  ::fstat(fd, &st);
  ::close(fd);
  if (st.st_size != nth) return;

  char held[PATH_MAX];
  char go[PATH_MAX];
  char line[PATH_MAX + 64];
  snprintf(held, sizeof held, "%s/held", pace);
  snprintf(go, sizeof go, "%s/go", pace);
  snprintf(line, sizeof line, "%s %s %d\n", call, name, static_cast<int>(::getpid()));
  // The test reads the line once the file is there: the file comes whole,
  // through a rename that no hook of this library sees.
  char written[PATH_MAX + 8];
  snprintf(written, sizeof written, "%s.new", held);
  append_line(written, line);
  ::syscall(SYS_renameat, AT_FDCWD, written, AT_FDCWD, held);
  for (int waited_ms = 0; real_unlink(go) != 0 && waited_ms < kLongestHoldMs; waited_ms += 2) {
    timespec nap{0, 2000000};
    ::nanosleep(&nap, nullptr);
  }
}

bool is_regular(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// fsync and fdatasync alike.
int sync_call(const char* call, FsyncFn real, int fd) {
  const int saved = errno;
  char name[PATH_MAX];
  name_of(fd, name, sizeof name);
  log_call(call, name);
  maybe_hold("fsync", name);
  const char* fail = getenv("VBALLS_FAULT_FSYNC_ERRNO");
  if (fail != nullptr && is_regular(fd)) {
    errno = atoi(fail);
    return -1;
  }
  errno = saved;
  return real(fd);
}

ssize_t write_call(PwriteFn real, int fd, const void* bytes, size_t count, off_t offset) {
  const int saved = errno;
  char name[PATH_MAX];
  name_of(fd, name, sizeof name);
  log_call("pwrite", name);
  maybe_hold("pwrite", name);
  errno = saved;
  return real(fd, bytes, count, offset);
}

}  // namespace

extern "C" {

int fsync(int fd) {
  static FsyncFn real = next<FsyncFn>("fsync");
  return sync_call("fsync", real, fd);
}

int fdatasync(int fd) {
  static FsyncFn real = next<FsyncFn>("fdatasync");
  return sync_call("fdatasync", real, fd);
}

ssize_t pwrite(int fd, const void* bytes, size_t count, off_t offset) {
  static PwriteFn real = next<PwriteFn>("pwrite");
  return write_call(real, fd, bytes, count, offset);
}

ssize_t pwrite64(int fd, const void* bytes, size_t count, off_t offset) {
  static PwriteFn real = next<PwriteFn>("pwrite64");
  return write_call(real, fd, bytes, count, offset);
}

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
  static Renameat2Fn real = next<Renameat2Fn>("renameat2");
  const int saved = errno;
  log_call("renameat2", from, to);
  maybe_hold("renameat2", from);
  if (getenv("VBALLS_FAULT_NO_RENAMEAT2") != nullptr) {
    errno = EINVAL;
    return -1;
  }
  errno = saved;
  return real(from_dir, from, to_dir, to, flags);
}

int link(const char* from, const char* to) {
  static LinkFn real = next<LinkFn>("link");
  const int saved = errno;
  log_call("link", from, to);
  maybe_hold("link", from);
  errno = saved;
  return real(from, to);
}

int unlink(const char* path) {
  const int saved = errno;
  log_call("unlink", path);
  maybe_hold("unlink", path);
  errno = saved;
  return real_unlink(path);
}

}  // extern "C"
