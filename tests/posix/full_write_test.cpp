// Writing all of a text through a descriptor that takes it in pieces.

#include "platform/posix/full_write.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace vballs::posix {
namespace {

TEST(FullWrite, AFullNonBlockingPipeIsWaitedForNotDropped) {
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  ::fcntl(pipe_fds[1], F_SETFL, ::fcntl(pipe_fds[1], F_GETFL) | O_NONBLOCK);
  // Several times what the pipe holds: most writes meet it full.
  const std::string text(1 << 20, 'x');
  std::string received;
  std::thread reader([&] {
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0) {
      received.append(buffer, static_cast<std::size_t>(n));
    }
  });
  EXPECT_TRUE(write_fully(pipe_fds[1], text));
  ::close(pipe_fds[1]);
  reader.join();
  ::close(pipe_fds[0]);
  EXPECT_EQ(received.size(), text.size());
}

TEST(FullWrite, AReaderThatIsGoneEndsTheWrite) {
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  ::close(pipe_fds[0]);
  // SIGPIPE is the terminal's to handle; here only the result counts.
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  sigset_t before;
  ::pthread_sigmask(SIG_BLOCK, &pipe_signal, &before);
  EXPECT_FALSE(write_fully(pipe_fds[1], "lost"));
  timespec none{0, 0};
  ::sigtimedwait(&pipe_signal, nullptr, &none);
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  ::close(pipe_fds[1]);
  EXPECT_FALSE(write_fully(-1, "nowhere"));
}

}  // namespace
}  // namespace vballs::posix
