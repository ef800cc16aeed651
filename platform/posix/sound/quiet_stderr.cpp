#include "platform/posix/sound/quiet_stderr.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace vballs::posix {

QuietStderr::QuietStderr() {
  std::fflush(stderr);
  saved_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (saved_ >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
  if (null >= 0) ::close(null);
}

QuietStderr::~QuietStderr() {
  std::fflush(stderr);
  if (saved_ < 0) return;
  ::dup2(saved_, STDERR_FILENO);
  ::close(saved_);
}

namespace {

// The signature of ALSA's snd_lib_error_handler_t.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int err,
                                  const char* format, ...);
using SetAlsaErrorHandler = int (*)(AlsaErrorHandler);

void say_nothing(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

void silence_alsa_messages() {
  // SDL brings ALSA in with it; look it up rather than link it a second time.
  void* set = ::dlsym(RTLD_DEFAULT, "snd_lib_error_set_handler");
  if (set != nullptr) reinterpret_cast<SetAlsaErrorHandler>(set)(&say_nothing);
}

}  // namespace vballs::posix
