#pragma once

// Reading what SDL's disk audio driver wrote (signed 16-bit mono samples at
// 48 kHz) and measuring the speaker's sound in it.

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/pit_clock.h"

namespace vballs::audio {

inline constexpr int kSpeakerAmplitude = 8192;  // of the speaker's square wave
inline constexpr double kSamplesPerPeriod =
    platform::kTicksPerPeriod * 48000.0 / platform::kPitHz;  // 82.39
// A sound's span counts the samples that hold its two ends whole.
inline constexpr double kSpanTolerancePeriods = 2.0 / kSamplesPerPeriod;

inline std::vector<std::int16_t> read_capture(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::int16_t> samples(bytes.size() / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[2 * i]) |
                                           (static_cast<std::uint8_t>(bytes[2 * i + 1]) << 8));
  }
  return samples;
}

// A stretch of sound: samples first..last, nonzero at both ends, with no two
// zero samples in a row inside. (A square wave's edge in the middle of a
// sample can give one zero sample; silence between tones gives many.)
struct Sound {
  std::size_t first = 0;
  std::size_t last = 0;
  double periods() const { return static_cast<double>(last - first + 1) / kSamplesPerPeriod; }
};

inline std::vector<Sound> sounds_in(const std::vector<std::int16_t>& s) {
  std::vector<Sound> found;
  std::size_t zeros = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == 0) {
      ++zeros;
      continue;
    }
    if (found.empty() || zeros >= 2) {
      found.push_back({i, i});
    } else {
      found.back().last = i;
    }
    zeros = 0;
  }
  return found;
}

// The frequency of a square wave of full half cycles, from the first and last
// of its rising edges, each placed inside its sample by the sample's area. An
// edge is followed by a full high sample: a cut into silence is none.
inline double frequency_hz(const std::vector<std::int16_t>& s, const Sound& sound, int amplitude) {
  double first = -1, last = -1;
  int edges = 0;
  for (std::size_t i = sound.first + 1; i < sound.last; ++i) {
    if (s[i - 1] == -amplitude && s[i] > -amplitude && s[i + 1] == amplitude) {
      double at = static_cast<double>(i) + (1.0 - static_cast<double>(s[i]) / amplitude) / 2;
      if (first < 0) first = at;
      last = at;
      ++edges;
    }
  }
  if (edges < 2) return 0;
  return 48000.0 * (edges - 1) / (last - first);
}

}  // namespace vballs::audio
