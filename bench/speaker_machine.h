#pragma once

// The machine under the tone player for benchmarks: the real POSIX speaker
// device and its clock, and a wait like the POSIX platform's (ppoll with
// the time left to the deadline, woken when the clock moves on). It notes
// every tone the player hands to the speaker, with the moment, on both
// clocks, the request's wait ended. Nothing but the tone player's needs is
// served.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/sound/speaker_device.h"

namespace vballs::bench {

std::int64_t monotonic_ns();

// One tone request as the speaker received it, right after the request's
// wait ended.
struct Request {
  std::int64_t at_ns = 0;
  std::uint64_t at_ticks = 0;
  std::uint64_t start_period = 0;
  std::uint16_t divisor = 0;
  std::uint32_t periods = 0;
};

// When, on the monotonic clock, the player's clock reached `tick`, seen from
// a request near it (the clock runs at the PIT's rate).
std::int64_t monotonic_ns_at_tick(const Request& near, std::uint64_t tick);

class SpeakerMachine final : public platform::Platform {
 public:
  explicit SpeakerMachine(posix::SpeakerDevice& speaker);
  ~SpeakerMachine();
  SpeakerMachine(const SpeakerMachine&) = delete;
  SpeakerMachine& operator=(const SpeakerMachine&) = delete;
  std::vector<Request> requests;

  std::uint64_t now_ticks() override { return speaker_.now_ticks(); }
  void wait(std::uint64_t deadline_ticks, platform::Wake) override;
  void sound(std::uint64_t start, std::uint16_t divisor, std::uint32_t periods) override {
    requests.push_back({monotonic_ns(), speaker_.now_ticks(), start, divisor, periods});
    speaker_.sound(start, divisor, periods);
  }
  void silence_from(std::uint64_t period) override { speaker_.silence_from(period); }
  void release_speaker() override { speaker_.release(); }
  // The device cannot fail to be had: without one, the player keeps its
  // time in silence.
  bool acquire_speaker() override {
    speaker_.acquire();
    return true;
  }

  void put_cell(platform::CursorPos, platform::Cell) override {}
  void scroll_up(int, int, std::uint8_t) override {}
  void clear_screen(std::uint8_t) override {}
  void move_cursor(platform::CursorPos) override {}
  void set_cursor_shape(platform::CursorShape) override {}
  bool print_byte(std::uint8_t) override { return true; }
  std::optional<platform::Key> take_key() override { return std::nullopt; }
  bool input_ended() override { return false; }
  platform::KeyboardNote take_note() override { return platform::KeyboardNote::none; }
  void flush_keys() override {}
  bool input_is_console() override { return false; }
  platform::FileOpen open_file(std::string_view, platform::FileAccess) override {
    return {-1, RunError::file_not_found};
  }
  platform::FileRead read_file(int, std::uint32_t, std::span<std::uint8_t>) override { return {}; }
  RunError write_file(int, std::uint32_t, std::span<const std::uint8_t>) override {
    return RunError::none;
  }
  platform::FileSize file_size(int) override { return {}; }
  RunError close_file(int) override { return RunError::none; }
  platform::EntryLookup find_entry(std::string_view) override { return {}; }
  std::optional<std::string_view> environment(std::size_t) override { return std::nullopt; }
  std::string_view default_interpreter() override { return ""; }
  platform::CommandRun run_interpreter(std::string_view, std::string_view,
                                       platform::CursorPos) override {
    return {};
  }
  void hold_outside_end(platform::OutsideEnd) override {}
  bool outside_end_noted() override { return false; }
  [[noreturn]] void end_from_outside() override { exit(0); }
  bool output_is_console() override { return false; }
  void write_output(std::string_view) override {}
  std::optional<platform::DosVersion> dos_version() override { return std::nullopt; }
  [[noreturn]] void exit(int) override;

 private:
  posix::SpeakerDevice& speaker_;
};

}  // namespace vballs::bench
