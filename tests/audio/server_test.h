#pragma once

// A test run once on each kind of sound server, the test's own (see
// sound_server.h): skipped with a clear message where the server's packages
// are missing, and with the sounds its sink has recorded at hand.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/audio/capture.h"
#include "tests/audio/sound_server.h"
#include "tests/e2e/pty_session.h"

namespace vballs::audio {

class OnASoundServer : public ::testing::TestWithParam<ServerKind> {
 protected:
  void SetUp() override {
    if (std::string missing = missing_packages(GetParam()); !missing.empty()) {
      GTEST_SKIP() << name_of(GetParam()) << " is not installed here: " << missing
                   << " (tools/install-deps.sh --tests installs it)";
    }
    server_ = std::make_unique<SoundServer>(GetParam());
    ASSERT_TRUE(server_->ready()) << server_->failure();
  }

  // The sounds recorded from sample `from` on.
  std::vector<Sound> sounds_since(std::size_t from) const {
    std::vector<std::int16_t> all = server_->recording().samples();
    std::vector<std::int16_t> since(all.begin() + static_cast<std::ptrdiff_t>(from), all.end());
    std::vector<Sound> sounds = sounds_in(since);
    for (Sound& s : sounds) {
      s.first += from;
      s.last += from;
    }
    return sounds;
  }

  // The sounds from sample `from` on, once `count` of them have been heard
  // with 0.1 s of recording after the last (or the time is up).
  std::vector<Sound> wait_for_sounds(std::size_t from, std::size_t count) const {
    const auto deadline = std::chrono::steady_clock::now() + e2e::patience();
    std::vector<Sound> sounds;
    while (std::chrono::steady_clock::now() < deadline) {
      sounds = sounds_since(from);
      if (sounds.size() >= count &&
          server_->recording().sample_count() > sounds[count - 1].last + 4800) {
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return sounds;
  }

  std::unique_ptr<SoundServer> server_;
};

inline const auto kEachServer = ::testing::Values(ServerKind::pulseaudio, ServerKind::pipewire);

inline std::string server_name(const ::testing::TestParamInfo<ServerKind>& info) {
  return std::string(name_of(info.param));
}

}  // namespace vballs::audio
