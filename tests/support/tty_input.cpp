#include "tests/support/tty_input.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <thread>

namespace vballs::test_support {

int unread_bytes(int fd) {
  int count = 0;
  if (::ioctl(fd, FIONREAD, &count) != 0) return -1;
  return count;
}

bool wait_for_unread_bytes(int fd, int count, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (unread_bytes(fd) < count) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

std::string take_unread_input(int fd) {
  termios found{};
  if (::tcgetattr(fd, &found) != 0) return {};
  termios raw = found;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  ::tcsetattr(fd, TCSANOW, &raw);
  std::string bytes;
  char buffer[256];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::tcsetattr(fd, TCSANOW, &found);
  return bytes;
}

}  // namespace vballs::test_support
