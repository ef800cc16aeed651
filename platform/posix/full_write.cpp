#include "platform/posix/full_write.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace vballs::posix {

namespace {

// A terminal held by XOFF, or a reader that stopped reading, must not hold
// the run up for good.
constexpr int kStallMs = 1000;

}  // namespace

bool write_fully(int fd, std::string_view bytes) {
  if (fd < 0) return false;
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd out{fd, POLLOUT, 0};
      int ready = 0;
      do {
        ready = ::poll(&out, 1, kStallMs);
      } while (ready < 0 && errno == EINTR);
      if (ready > 0 && (out.revents & POLLOUT) != 0) continue;
    }
    return false;
  }
  return true;
}

}  // namespace vballs::posix
