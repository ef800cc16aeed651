#pragma once

// A deterministic machine for tests: virtual time that moves only when the
// host waits, keys and notes scripted at given ticks, a recorded screen,
// speaker timeline, output and command runs, and in-memory DOS files.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "platform/keyboard_pause.h"
#include "platform/platform.h"

namespace vballs::fake {

using platform::Cell;
using platform::CursorPos;
using platform::CursorShape;
using platform::Key;
using platform::KeyboardNote;

// Thrown by exit(): the run has ended with this code.
struct FakeExit {
  int code = 0;
};

// Thrown by a wait that nothing scripted can ever end.
struct FakeStall {};

// Thrown where an end from outside ends the run: at once, or once the host
// has finished.
struct FakeOutsideEnd {};

struct SpeakerEvent {
  enum class Kind { sound, silence, release, acquire } kind = Kind::sound;
  std::uint64_t start_period = 0;
  std::uint16_t divisor = 0;
  std::uint32_t periods = 0;
  std::uint64_t at_ticks = 0;  // the clock when the call was made
};

struct CommandCall {
  std::string interpreter;
  std::string line;
  CursorPos print_position;
  std::uint64_t at_ticks = 0;
  platform::OutsideEnd hold = platform::OutsideEnd::at_once;  // while it ran
  bool ending = false;  // an end from outside had been noted before it started
};

struct FakeFile {
  std::string bytes;
  bool read_only = false;
  friend bool operator==(const FakeFile&, const FakeFile&) = default;
};

class FakePlatform : public platform::Platform {
 public:
  FakePlatform();

  // ---- Script -------------------------------------------------------------
  // Keys typed at the current virtual time (or at `at_ticks`): each byte of
  // `text` as the key of that code.
  void type(std::string_view text);
  void type_at(std::uint64_t at_ticks, std::string_view text);
  void press(Key key, std::optional<std::uint64_t> at_ticks = std::nullopt);
  void note(KeyboardNote n, std::optional<std::uint64_t> at_ticks = std::nullopt);
  // Standard input is a file or pipe: keys are its bytes, and once they are
  // all taken the input has ended.
  bool console_input = true;
  bool console_output = true;
  bool printer_refuses = false;
  // Advances the clock as if the machine ran on by itself.
  void advance(std::uint64_t ticks) { now_ += ticks; }

  // ---- What the host did ---------------------------------------------------
  std::array<std::array<Cell, platform::kColumns>, platform::kRows> screen{};
  CursorPos cursor{};
  CursorShape cursor_shape = CursorShape::normal;
  std::vector<SpeakerEvent> speaker;
  std::vector<CommandCall> commands;
  std::string output;                // standard output, when not the console
  std::string printed;               // bytes sent to the printer
  std::vector<std::uint64_t> waits;  // the deadline of every wait
  // The screen row as text (codes as bytes) and as attributes.
  std::string row_text(int row) const;
  std::vector<std::uint8_t> row_attrs(int row) const;

  // ---- Files, keyed by upper-case name --------------------------------------
  std::map<std::string, FakeFile> files;
  // Entries that are no file (directories, links), by upper-case name.
  std::set<std::string> other_entries;
  // An error to give instead of opening or looking up the named entry
  // (upper case).
  std::map<std::string, RunError> open_errors;
  // Bytes that all writes together may still add before "Disk full".
  std::optional<std::size_t> disk_space;
  RunError close_error = RunError::none;
  std::string file(std::string_view name) const;  // contents, or "" if absent
  bool has_file(std::string_view name) const;
  int open_count() const;

  // ---- Environment and commands --------------------------------------------
  std::vector<std::string> env;
  std::string interpreter_default = "\\COMMAND.COM";
  // Runs for each command; may change files, the screen and the cursor.
  std::function<void(FakePlatform&, const CommandCall&)> on_command;
  RunError command_error = RunError::none;
  std::optional<CursorPos> cursor_after_command;  // none: keep the cursor
  std::optional<platform::DosVersion> version;

  // ---- An end from outside ---------------------------------------------------
  // An end comes while the command of this number (from 1) runs, or, with
  // `after_command`, just after it has returned. Held, it is noted; at once,
  // the command does its work and FakeOutsideEnd is thrown.
  std::optional<std::size_t> outside_end_at_command;
  bool after_command = false;
  std::vector<platform::OutsideEnd> holds;  // every hold_outside_end, in order

  // ---- Platform -----------------------------------------------------------
  void put_cell(CursorPos at, Cell cell) override;
  void scroll_up(int top, int bottom, std::uint8_t attr) override;
  void clear_screen(std::uint8_t attr) override;
  void move_cursor(CursorPos at) override;
  void set_cursor_shape(CursorShape shape) override;
  bool print_byte(std::uint8_t byte) override;
  std::optional<Key> take_key() override;
  bool input_ended() override;
  KeyboardNote take_note() override;
  void flush_keys() override;
  bool input_is_console() override { return console_input; }
  std::uint64_t now_ticks() override { return now_; }
  void wait(std::uint64_t deadline_ticks, platform::Wake wake) override;
  void sound(std::uint64_t start_period, std::uint16_t divisor, std::uint32_t periods) override;
  void silence_from(std::uint64_t period) override;
  void release_speaker() override;
  bool acquire_speaker() override;
  platform::FileOpen open_file(std::string_view name, platform::FileAccess access) override;
  platform::FileRead read_file(int handle, std::uint32_t offset,
                               std::span<std::uint8_t> into) override;
  RunError write_file(int handle, std::uint32_t offset,
                      std::span<const std::uint8_t> bytes) override;
  platform::FileSize file_size(int handle) override;
  RunError close_file(int handle) override;
  platform::EntryLookup find_entry(std::string_view name) override;
  std::optional<std::string_view> environment(std::size_t index) override;
  std::string_view default_interpreter() override { return interpreter_default; }
  platform::CommandRun run_interpreter(std::string_view interpreter, std::string_view command_line,
                                       CursorPos print_position) override;
  bool output_is_console() override { return console_output; }
  void write_output(std::string_view text) override { output += text; }
  std::optional<platform::DosVersion> dos_version() override { return version; }
  void hold_outside_end(platform::OutsideEnd how) override;
  bool outside_end_noted() override { return outside_end_noted_; }
  [[noreturn]] void end_from_outside() override;
  [[noreturn]] void exit(int code) override;

  bool speaker_acquired = true;
  bool acquire_fails = false;

 private:
  using Input = std::variant<Key, KeyboardNote>;
  struct Scripted {
    std::uint64_t at_ticks;
    Input input;
  };
  void deliver_due();
  bool key_ready() const { return !keys_.empty(); }
  // The scripted end comes now.
  void outside_end_comes();

  std::uint64_t now_ = 0;
  std::deque<Scripted> script_;  // in time order
  std::deque<Key> keys_;         // the keyboard buffer
  std::deque<KeyboardNote> notes_;
  platform::KeyboardPause pause_;       // the keyboard handler's
  std::map<int, std::string> handles_;  // handle -> file name
  int next_handle_ = 5;
  platform::OutsideEnd hold_ = platform::OutsideEnd::at_once;
  bool outside_end_noted_ = false;
};

}  // namespace vballs::fake
