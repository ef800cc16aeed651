// The page's machine behind the platform interface: every call goes to the
// page's JavaScript through the imports of imports.h, which keeps the
// screen, the keyboard, the clock and speaker, the player's folder and the
// command interpreter.

#include <cstdint>

#include "platform/platform.h"
#include "platform/web/imports.h"

namespace vballs::web {
namespace {

using platform::CursorPos;

// The number is cast unchecked, so the page's error numbers must be RunError's own values, with 0
// for none: write_file and close_file pass a success through here too.
RunError run_error(int number) { return static_cast<RunError>(number); }

// The imports take lengths as int. Texts cross as address and length, so a view needs no
// terminating zero.
int length_of(std::string_view text) { return static_cast<int>(text.size()); }

// The clock's "no deadline" as a double: 2^64, which the page takes as none.
double deadline_of(std::uint64_t ticks) {
  // The sentinel is tested before the cast, since a double holds ticks exactly only up to 2^53 and
  // "none" must arrive as a value the page recognises.
  return ticks == platform::kNoDeadline ? 18446744073709551616.0 : static_cast<double>(ticks);
}

// Keeps no machine state on this side except the buffer behind environment(). Most methods are one
// import call plus the conversion of its arguments and result. Two of them, wait and
// run_interpreter, suspend the whole module inside the call.
class WebPlatform final : public platform::Platform {
 public:
  void put_cell(CursorPos at, platform::Cell cell) override {
    display_put_cell(at.row, at.column, cell.code, cell.attr);
  }
  void scroll_up(int top, int bottom, std::uint8_t attr) override {
    display_scroll_up(top, bottom, attr);
  }
  void clear_screen(std::uint8_t attr) override { display_clear(attr); }
  void move_cursor(CursorPos at) override { display_move_cursor(at.row, at.column); }
  void set_cursor_shape(platform::CursorShape shape) override {
    // The enumerator's number is what crosses, here as for wake and access below, so reordering
    // such an enum changes what the page is told.
    display_cursor_shape(static_cast<int>(shape));
  }

  bool print_byte(std::uint8_t byte) override { return printer_print(byte) != 0; }

  std::optional<platform::Key> take_key() override {
    const int key = keyboard_take_key();
    // The sign has to be tested before unpacking: -1 masked with 0xFF would look like a key with
    // code 255 and scan 255.
    if (key < 0) return std::nullopt;
    // Code in the low byte, scan in the next: 0x1C0D gives code 0x0D and scan 0x1C.
    return platform::Key{static_cast<std::uint8_t>(key & 0xFF),
                         static_cast<std::uint8_t>((key >> 8) & 0xFF)};
  }
  bool input_ended() override { return keyboard_input_ended() != 0; }
  platform::KeyboardNote take_note() override {
    return static_cast<platform::KeyboardNote>(keyboard_take_note());
  }
  void flush_keys() override { keyboard_flush(); }
  bool input_is_console() override { return keyboard_input_is_console() != 0; }

  std::uint64_t now_ticks() override { return static_cast<std::uint64_t>(clock_now()); }
  void wait(std::uint64_t deadline_ticks, platform::Wake wake) override {
    clock_wait(deadline_of(deadline_ticks), static_cast<int>(wake));
  }

  void sound(std::uint64_t start_period, std::uint16_t divisor, std::uint32_t periods) override {
    // The start is a point on a timeline that can pass 2^31, so it goes as a double; the divisor
    // and the count of periods go as ints.
    speaker_sound(static_cast<double>(start_period), divisor, static_cast<int>(periods));
  }
  void silence_from(std::uint64_t period) override {
    speaker_silence_from(static_cast<double>(period));
  }
  void release_speaker() override { speaker_release(); }
  bool acquire_speaker() override { return speaker_acquire() != 0; }

  platform::FileOpen open_file(std::string_view name, platform::FileAccess access) override {
    const int opened = files_open(name.data(), length_of(name), static_cast<int>(access));
    // Handle and error share one int, told apart by sign: -5 becomes handle -1 with error 5, while
    // 0 is a valid handle.
    if (opened < 0) return {-1, run_error(-opened)};
    return {opened, RunError::none};
  }
  platform::FileRead read_file(int handle, std::uint32_t offset,
                               std::span<std::uint8_t> into) override {
    // The 32-bit offset widens to a double without loss, so one past 2^31 does not turn negative.
    // A result of 0 is the end of the file, with no error.
    const int read = files_read(handle, offset, into.data(), static_cast<int>(into.size()));
    if (read < 0) return {0, run_error(-read)};
    return {static_cast<std::uint32_t>(read), RunError::none};
  }
  RunError write_file(int handle, std::uint32_t offset,
                      std::span<const std::uint8_t> bytes) override {
    // Unlike the other file calls, this import and files_close give the error's number as a
    // positive value, so it is not negated.
    return run_error(files_write(handle, offset, bytes.data(), static_cast<int>(bytes.size())));
  }
  platform::FileSize file_size(int handle) override {
    // A double leaves room for sizes past 2^31 while keeping the negative range for errors: -5.0
    // becomes size 0 with error 5.
    const double size = files_size(handle);
    if (size < 0) return {0, run_error(static_cast<int>(-size))};
    return {static_cast<std::uint32_t>(size), RunError::none};
  }
  RunError close_file(int handle) override { return run_error(files_close(handle)); }
  platform::EntryLookup find_entry(std::string_view name) override {
    const int found = files_find(name.data(), length_of(name));
    // A failed lookup is kept apart from a missing entry: a negative result carries an error,
    // while 0 is a plain "not there" with none.
    if (found < 0) return {false, run_error(-found)};
    return {found != 0, RunError::none};
  }

  // Nothing outside the page ends a run: a reload or a closed tab ends the
  // page with it, and the folder is written back only at the run's end.
  void hold_outside_end(platform::OutsideEnd) override {}
  bool outside_end_noted() override { return false; }
  [[noreturn]] void end_from_outside() override { process_exit(0); }

  // The view holds until the next call.
  std::optional<std::string_view> environment(std::size_t index) override {
    const int length =
        interpreter_environment(static_cast<int>(index), entry_, static_cast<int>(sizeof entry_));
    // A negative length ends the enumeration. A length of 0 is an empty entry, so a caller
    // counting up from index 0 goes on past it.
    if (length < 0) return std::nullopt;
    return std::string_view(entry_, static_cast<std::size_t>(length));
  }
  std::string_view default_interpreter() override { return "\\COMMAND.COM"; }

  platform::CommandRun run_interpreter(std::string_view interpreter, std::string_view command_line,
                                       CursorPos print_position) override {
    const int result =
        interpreter_run(interpreter.data(), length_of(interpreter), command_line.data(),
                        length_of(command_line), print_position.row, print_position.column);
    platform::CommandRun run{run_error(result & 0xFF), std::nullopt};
    // For 0x04030100 the low byte is error 0, bit 8 says the cursor is known, and the rest gives
    // row 3, column 4. Masking after the shift matters for columns from 128 up, which set the
    // int's sign bit. With bit 8 clear the cursor stays empty and the upper bits are not read.
    if ((result & 0x100) != 0) run.cursor = CursorPos{(result >> 16) & 0xFF, (result >> 24) & 0xFF};
    return run;
  }

  bool output_is_console() override { return process_output_is_console() != 0; }
  void write_output(std::string_view text) override {
    process_write_output(text.data(), length_of(text));
  }

  // The page is no DOS: there is no version to check.
  std::optional<platform::DosVersion> dos_version() override { return std::nullopt; }

  [[noreturn]] void exit(int code) override { process_exit(code); }

 private:
  // A member and not a local, so that the view environment() returns outlives the call; the next
  // call writes over it.
  char entry_[256] = {};
};

}  // namespace
}  // namespace vballs::web

namespace vballs::platform {

// The machine is built on the first call and shared by later ones, so callers get a reference to
// it and do not own it. The program's arguments are ignored.
Platform& open_platform(int, char**) {
  static web::WebPlatform machine;
  return machine;
}

}  // namespace vballs::platform
