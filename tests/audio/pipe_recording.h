#pragma once

// What a sound server's pipe sink plays, read from its FIFO as it comes
// (48 kHz, signed little-endian, the first channel's samples taken to 16
// bits), with the moment each sample was played on the monotonic clock.
//
// A pipe sink paced by the system clock writes each block when its time has
// come to play, so a block's first sample plays when the block is read (give
// or take the reader's wake-up, which is only ever late). The moment of
// sample n is therefore anchor + n / 48 kHz, the anchor being the earliest
// of the reads' implied anchors. A server that stops writing while nothing
// plays (PipeWire's graph sleeps) starts a new stretch with its own anchor.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vballs::audio {

// How the sink writes a frame: its size in bytes, and where in it the
// first channel's top 16 bits are.
struct SinkFrame {
  std::size_t bytes = 2;
  std::size_t top_bits_at = 0;
};
inline constexpr SinkFrame kS16Mono{2, 0};
inline constexpr SinkFrame kS32Stereo{8, 2};

class PipeRecording {
 public:
  // Opens the FIFO at `path` for reading, without waiting for a writer,
  // and reads it on a thread of its own until this ends.
  PipeRecording(const std::string& path, SinkFrame frame);
  ~PipeRecording();
  PipeRecording(const PipeRecording&) = delete;
  PipeRecording& operator=(const PipeRecording&) = delete;

  bool opened() const { return fd_ >= 0; }
  // Every sample read so far.
  std::vector<std::int16_t> samples() const;
  std::size_t sample_count() const;
  // When sample `n` was played, in monotonic nanoseconds; none before the
  // first read or past the last sample read.
  std::optional<std::int64_t> played_at_ns(std::size_t n) const;

 private:
  struct Read {
    std::int64_t at_ns = 0;
    std::size_t first_sample = 0;  // of the bytes this read returned
    std::size_t end_sample = 0;
  };
  void run();

  const SinkFrame frame_;
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::string bytes_;  // guarded by mutex_, as is reads_
  std::vector<Read> reads_;
  std::thread reader_;
};

std::int64_t monotonic_ns();

}  // namespace vballs::audio
