#include "tests/audio/pipe_recording.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

namespace vballs::audio {

namespace {

constexpr std::int64_t kSampleRateHz = 48000;
// A reader that wakes this much later than the block it reads is taken for a
// server that had stopped writing.
constexpr std::int64_t kStretchBreakNs = 20000000;

std::int64_t ns_of_samples(std::size_t samples) {
  return static_cast<std::int64_t>(samples) * 1000000000 / kSampleRateHz;
}

}  // namespace

std::int64_t monotonic_ns() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

PipeRecording::PipeRecording(const std::string& path, SinkFrame frame) : frame_(frame) {
  // Read and write: the FIFO then always has a writer, so it never reads as
  // ended between the server's openings, and opening never waits.
  fd_ = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd_ >= 0) reader_ = std::thread([this] { run(); });
}

PipeRecording::~PipeRecording() {
  stop_ = true;
  if (reader_.joinable()) reader_.join();
  if (fd_ >= 0) ::close(fd_);
}

void PipeRecording::run() {
  // The reader stands in for a sound card, which takes the sink's blocks on
  // time whatever else the machine does: the sound server's own audio
  // priority, where the system allows it.
  sched_param priority{};
  priority.sched_priority = 5;
  ::sched_setscheduler(0, SCHED_RR | SCHED_RESET_ON_FORK, &priority);
  std::string block(1 << 16, '\0');
  while (!stop_) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    ssize_t n = ::read(fd_, block.data(), block.size());
    const std::int64_t at = monotonic_ns();
    if (n <= 0) continue;  // EAGAIN or EINTR: poll again
    std::lock_guard lock(mutex_);
    const std::size_t first = bytes_.size() / frame_.bytes;
    bytes_.append(block.data(), static_cast<std::size_t>(n));
    reads_.push_back({at, first, bytes_.size() / frame_.bytes});
  }
}

std::vector<std::int16_t> PipeRecording::samples() const {
  std::lock_guard lock(mutex_);
  std::vector<std::int16_t> s(bytes_.size() / frame_.bytes);
  for (std::size_t i = 0; i < s.size(); ++i) {
    const std::size_t at = i * frame_.bytes + frame_.top_bits_at;
    s[i] = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes_[at]) |
                                     (static_cast<std::uint8_t>(bytes_[at + 1]) << 8));
  }
  return s;
}

std::size_t PipeRecording::sample_count() const {
  std::lock_guard lock(mutex_);
  return bytes_.size() / frame_.bytes;
}

std::optional<std::int64_t> PipeRecording::played_at_ns(std::size_t n) const {
  std::lock_guard lock(mutex_);
  // The stretch that holds sample n: from the read after the last break
  // before it to the next break.
  std::int64_t anchor = 0;
  bool in_stretch = false;
  bool found = false;
  for (const Read& r : reads_) {
    const std::int64_t implied = r.at_ns - ns_of_samples(r.first_sample);
    if (!in_stretch || implied - anchor > kStretchBreakNs) {
      if (found) break;  // n's stretch has ended
      anchor = implied;
      in_stretch = true;
    }
    anchor = std::min(anchor, implied);
    if (r.first_sample <= n && n < r.end_sample) found = true;
  }
  if (!found) return std::nullopt;
  return anchor + ns_of_samples(n);
}

}  // namespace vballs::audio
