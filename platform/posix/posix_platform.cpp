// The POSIX machine: the terminal, the sound card, files and processes
// behind the one platform interface.

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/files/dos_files.h"
#include "platform/posix/full_write.h"
#include "platform/posix/process/interpreter.h"
#include "platform/posix/process/standard_streams.h"
#include "platform/posix/sound/speaker_device.h"
#include "platform/posix/terminal/terminal.h"
#include "platform/posix/terminal/terminal_signals.h"

extern char** environ;

namespace vballs::posix {
namespace {

std::chrono::nanoseconds ticks_to_ns(std::uint64_t ticks) {
  return std::chrono::nanoseconds(static_cast<std::int64_t>(
      (static_cast<unsigned __int128>(ticks) * 1000000000u) / platform::kPitHz));
}

constexpr std::chrono::nanoseconds kLongestSleep = std::chrono::milliseconds(20);

class PosixPlatform final : public platform::Platform {
 public:
  void open() {
    // Before anything is opened, so that nothing takes a standard stream's
    // number.
    if (!open_missing_standard_streams()) {
      write_fully(STDERR_FILENO,
                  "vballs: a standard stream is closed and /dev/null cannot be opened\n");
      ::_exit(1);
    }
    // Before any thread is started (the speaker's, SDL's), so that every
    // one inherits the mask and the terminal's signals reach the main
    // thread alone.
    block_terminal_signals();
    // A file-size limit must end a write with "Disk full", not kill the run
    // halfway through the settings file.
    ::signal(SIGXFSZ, SIG_IGN);
    speaker_device().open();
    if (std::optional<std::string> failure = terminal().open()) {
      speaker_device().close();
      terminal().restore();
      std::string message = "vballs: " + *failure + "\n";
      write_fully(STDERR_FILENO, message);
      ::_exit(1);
    }
    // A wait reckons its timeout from the speaker's clock, which may move
    // on ahead of its source while the wait sleeps.
    speaker_device().on_clock_moved(&Terminal::interrupt_wait);
    interpreter_ = default_interpreter_path();
  }

  void put_cell(platform::CursorPos at, platform::Cell cell) override {
    terminal().put_cell(at, cell);
  }
  void scroll_up(int top, int bottom, std::uint8_t attr) override {
    terminal().scroll_up(top, bottom, attr);
  }
  void clear_screen(std::uint8_t attr) override { terminal().clear_screen(attr); }
  void move_cursor(platform::CursorPos at) override { terminal().move_cursor(at); }
  void set_cursor_shape(platform::CursorShape shape) override {
    terminal().set_cursor_shape(shape);
  }
  // No printer device on a POSIX host: the printer echo writes nothing.
  bool print_byte(std::uint8_t) override { return true; }

  std::optional<platform::Key> take_key() override { return terminal().take_key(); }
  bool input_ended() override { return terminal().input_ended(); }
  platform::KeyboardNote take_note() override { return terminal().take_note(); }
  void flush_keys() override { terminal().flush_keys(); }
  bool input_is_console() override { return terminal().input_is_console(); }

  std::uint64_t now_ticks() override { return speaker_device().now_ticks(); }

  void wait(std::uint64_t deadline_ticks, platform::Wake wake) override {
    terminal().flush();
    // A wait for the player's keys may be long: the sound device rests in
    // it once the last tone has sounded, and wakes when a key ends it.
    const bool for_the_player =
        deadline_ticks == platform::kNoDeadline && wake == platform::Wake::keys_and_notes;
    for (;;) {
      std::optional<std::chrono::nanoseconds> timeout;
      if (deadline_ticks != platform::kNoDeadline) {
        std::uint64_t now = now_ticks();
        if (now >= deadline_ticks) return;
        // The clock may be the sound card's, whose rate differs a little
        // from the monotonic clock's that ppoll counts in: waking at least
        // every 20 ms keeps a long wait from ending late.
        timeout = std::min(ticks_to_ns(deadline_ticks - now), kLongestSleep);
      } else if (for_the_player) {
        timeout = speaker_device().rest_when_silent();
      }
      if (terminal().wait_input(timeout, wake)) break;
    }
    if (for_the_player) speaker_device().wake();
  }

  void sound(std::uint64_t start_period, std::uint16_t divisor, std::uint32_t periods) override {
    speaker_device().sound(start_period, divisor, periods);
  }
  void silence_from(std::uint64_t period) override { speaker_device().silence_from(period); }
  void release_speaker() override { speaker_device().release(); }
  // The sound card is never out of reach: where no device opens, the player
  // keeps its time in silence.
  bool acquire_speaker() override {
    speaker_device().acquire();
    return true;
  }

  platform::FileOpen open_file(std::string_view name, platform::FileAccess access) override {
    platform::FileOpen opened = open_dos_file(name, access, reading_);
    if (opened.error == RunError::none && access == platform::FileAccess::read) {
      reading_.push_back(opened.handle);
    }
    return opened;
  }
  platform::FileRead read_file(int handle, std::uint32_t offset,
                               std::span<std::uint8_t> into) override {
    return read_dos_file(handle, offset, into);
  }
  RunError write_file(int handle, std::uint32_t offset,
                      std::span<const std::uint8_t> bytes) override {
    return write_dos_file(handle, offset, bytes);
  }
  platform::FileSize file_size(int handle) override { return dos_file_size(handle); }
  RunError close_file(int handle) override {
    std::erase(reading_, handle);
    return close_dos_file(handle);
  }
  platform::EntryLookup find_entry(std::string_view name) override { return find_dos_entry(name); }

  std::optional<std::string_view> environment(std::size_t index) override {
    for (std::size_t i = 0; environ != nullptr && environ[i] != nullptr; ++i) {
      if (i == index) return std::string_view(environ[i]);
    }
    return std::nullopt;
  }
  std::string_view default_interpreter() override { return interpreter_; }
  platform::CommandRun run_interpreter(std::string_view interpreter, std::string_view command_line,
                                       platform::CursorPos print_position) override {
    // A tty that will not change its mode is reported as a device that
    // fails; the command does not start on a raw terminal. A run that is
    // ending runs it on whatever is left of the terminal (a closed one, or
    // one whose job is in the background now).
    RunError error = RunError::device_io_error;
    if (terminal().hand_over(print_position) || outside_end_noted())
      error = start_interpreter_and_wait(interpreter, command_line);
    // An end that came as the command ended may still wait, blocked: a
    // ppoll that finds the child gone returns without letting it in.
    let_pending_signals_in();
    // The run ends: the terminal stays as the command left it, in the mode
    // it was found in.
    if (outside_end_noted()) return {error, std::nullopt};
    const TakenBack taken = terminal().take_back();
    if (!taken.raw_mode && error == RunError::none) error = RunError::device_io_error;
    return {error, taken.cursor};
  }

  void hold_outside_end(platform::OutsideEnd how) override {
    hold_outside_ends(how == platform::OutsideEnd::at_once ? EndHold::at_once
                      : how == platform::OutsideEnd::held  ? EndHold::held
                                                           : EndHold::passed_on);
    if (how == platform::OutsideEnd::at_once && outside_end_noted()) end_from_outside();
  }
  bool outside_end_noted() override { return noted_outside_end() != 0; }
  [[noreturn]] void end_from_outside() override {
    speaker_device().close();
    terminal().restore();
    std::fflush(nullptr);
    end_by_signal(noted_outside_end());
  }

  bool output_is_console() override { return terminal().output_is_console(); }
  void write_output(std::string_view text) override { write_fully(STDOUT_FILENO, text); }

  // A POSIX host has no DOS version to check.
  std::optional<platform::DosVersion> dos_version() override { return std::nullopt; }

  [[noreturn]] void exit(int code) override {
    speaker_device().close();
    terminal().restore();
    std::fflush(nullptr);
    ::_exit(code);
  }

 private:
  std::string interpreter_;
  // The files open for reading, whose readers a file made now must keep.
  std::vector<int> reading_;
};

}  // namespace
}  // namespace vballs::posix

namespace vballs::platform {

Platform& open_platform(int, char**) {
  static posix::PosixPlatform machine;
  machine.open();
  return machine;
}

}  // namespace vballs::platform
