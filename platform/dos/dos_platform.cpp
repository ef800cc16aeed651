// The DOS machine behind the platform interface: the video BIOS and the
// text buffer, the BIOS keyboard and the program's own keyboard handler, the
// PIT and the speaker, DOS files and EXEC.

#include <cstdint>

#include "platform/dos/command_tail.h"
#include "platform/dos/dos_calls.h"
#include "platform/dos/dos_errors.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/environment.h"
#include "platform/dos/interrupt_entries.h"
#include "platform/dos/keyboard.h"
#include "platform/dos/keyboard_handler.h"
#include "platform/dos/machine.h"
#include "platform/dos/program_exit.h"
#include "platform/dos/speaker_timer.h"
#include "platform/dos/text_screen.h"
#include "platform/platform.h"

namespace vballs::dos {
namespace {

// The 256 bytes of the tone queue, held from DOS while the run has the
// machine and given back for every command.
constexpr std::uint16_t kToneQueueParagraphs = 256 / 16;

constexpr std::uint16_t kDevice = 0x80;
constexpr std::uint16_t kConsoleInput = 0x01;
constexpr std::uint16_t kConsoleOutput = 0x02;

bool is_console(std::uint16_t handle, std::uint16_t console_bit) {
  // DOS 1 has neither the call nor redirection.
  if (dos_version().major < 2) return true;
  Result information = device_information(handle);
  return information.ok() &&
         (information.value & (kDevice | console_bit)) == (kDevice | console_bit);
}

class DosPlatform final : public platform::Platform {
 public:
  void open() {
    open_speaker_timer();
    keyboard_.open(is_console(kStandardInput, kConsoleInput));
    output_is_console_ = is_console(kStandardOutput, kConsoleOutput);
    if (vballs::dos::dos_version().major < 2) return;  // the version check ends the run
    take_over();
    reserve_tone_queue();
  }

  void put_cell(platform::CursorPos at, platform::Cell cell) override {
    screen_.put_cell(at, cell);
  }
  void scroll_up(int top, int bottom, std::uint8_t attr) override {
    screen_.scroll_up(top, bottom, attr);
  }
  void clear_screen(std::uint8_t attr) override { screen_.clear(attr); }
  void move_cursor(platform::CursorPos at) override { screen_.move_cursor(at); }
  void set_cursor_shape(platform::CursorShape shape) override { screen_.set_cursor_shape(shape); }

  bool print_byte(std::uint8_t byte) override {
    watch_critical_errors();
    Result written = write_handle(kStandardPrinter, std::span<const std::uint8_t>(&byte, 1));
    return written.ok() && written.value == 1 && vballs_critical_noted == 0;
  }

  std::optional<platform::Key> take_key() override { return keyboard_.take_key(); }
  bool input_ended() override { return keyboard_.input_ended(); }
  platform::KeyboardNote take_note() override { return take_keyboard_note(); }
  void flush_keys() override { keyboard_.flush(); }
  bool input_is_console() override { return keyboard_.input_is_console(); }

  std::uint64_t now_ticks() override {
    return static_cast<std::uint64_t>(timer_periods()) << platform::kPeriodShift;
  }

  // Halts between interrupts: the keyboard's, and the timer's, at least
  // 18.2 times a second. The notes and the clock are looked at with
  // interrupts off, so that an interrupt arriving just before the halt still
  // ends it (the BIOS's look for a key may let one in earlier; the next
  // interrupt ends that halt).
  void wait(std::uint64_t deadline_ticks, platform::Wake wake) override {
    screen_.sync_cursor();
    for (;;) {
      std::uint16_t flags = disable_interrupts();
      bool woken = keyboard_note_waiting() ||
                   (wake == platform::Wake::keys_and_notes && keyboard_.key_ready()) ||
                   (deadline_ticks != platform::kNoDeadline && now_ticks() >= deadline_ticks);
      if (woken) {
        restore_interrupts(flags);
        return;
      }
      halt_until_interrupt();
    }
  }

  // The tones arrive in order, each to follow the one before or, on an
  // idle player, to begin at the next timer interrupt: the interrupt-driven
  // queue plays them so, and its interrupts are the clock that the start
  // periods count.
  void sound(std::uint64_t, std::uint16_t divisor, std::uint32_t periods) override {
    queue_tone(divisor, static_cast<std::uint16_t>(periods > 0xFFFF ? 0xFFFF : periods));
  }
  // Called with the current period: the sound stops now.
  void silence_from(std::uint64_t) override { stop_speaker_timer(); }
  void release_speaker() override {
    stop_speaker_timer();
    if (tone_queue_segment_ != 0) free_memory(tone_queue_segment_);
    tone_queue_segment_ = 0;
  }
  bool acquire_speaker() override { return reserve_tone_queue(); }

  platform::FileOpen open_file(std::string_view name, platform::FileAccess access) override {
    return open_dos_file(name, access);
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
  RunError close_file(int handle) override { return close_dos_file(handle); }
  platform::EntryLookup find_entry(std::string_view name) override { return find_dos_entry(name); }

  // The view holds until the next call.
  std::optional<std::string_view> environment(std::size_t index) override {
    return environment_entry(index, environment_entry_);
  }
  std::string_view default_interpreter() override { return "\\COMMAND.COM"; }

  platform::CommandRun run_interpreter(std::string_view interpreter, std::string_view command_line,
                                       platform::CursorPos print_position) override {
    std::optional<ProgramName> program = program_name(interpreter);
    std::optional<CommandTail> tail = command_tail(command_line);
    if (!program || !tail) return {RunError::illegal_function_call, std::nullopt};

    stop_speaker_timer();
    screen_.move_cursor(print_position);
    screen_.set_cursor_shape(platform::CursorShape::normal);
    screen_.sync_cursor();
    give_back();
    Result ran = execute(program->data(), tail->data());
    take_over();
    screen_.look_again();
    platform::CursorPos left_at = screen_.bios_cursor();
    if (!ran.ok()) return {start_error(ran.error), left_at};
    return {RunError::none, left_at};
  }

  // Nothing ends a DOS program from outside.
  void hold_outside_end(platform::OutsideEnd) override {}
  bool outside_end_noted() override { return false; }
  [[noreturn]] void end_from_outside() override { leave_program(0); }

  bool output_is_console() override { return output_is_console_; }
  // A line ends in CR LF on DOS.
  void write_output(std::string_view text) override {
    while (!text.empty()) {
      std::size_t line_end = text.find('\n');
      write_dos_string(text.substr(0, line_end));
      if (line_end == std::string_view::npos) return;
      write_dos_string("\r\n");
      text.remove_prefix(line_end + 1);
    }
  }

  std::optional<platform::DosVersion> dos_version() override {
    Version version = vballs::dos::dos_version();
    return platform::DosVersion{version.major, version.minor};
  }

  [[noreturn]] void exit(int code) override { leave_program(static_cast<std::uint8_t>(code)); }

  // For good: every way out of the program comes here (program_exit.h).
  void give_back_for_good() {
    stop_speaker_timer();
    give_back();
    screen_.restore_cursor_shape();
    screen_.sync_cursor();
  }

 private:
  // The keyboard handler and its company in force, DOS's own Ctrl+Break
  // checking off; the setting found is what a command and the end get back.
  void take_over() {
    take_keyboard();
    break_checking_found_ = break_checking();
    set_break_checking(false);
    taken_ = true;
  }

  void give_back() {
    if (!taken_) return;
    taken_ = false;
    give_keyboard_back();
    set_break_checking(break_checking_found_);
  }

  bool reserve_tone_queue() {
    if (tone_queue_segment_ != 0) return true;
    Result block = allocate_memory(kToneQueueParagraphs);
    if (!block.ok()) return false;
    tone_queue_segment_ = block.value;
    return true;
  }

  TextScreen screen_;
  Keyboard keyboard_;
  bool output_is_console_ = true;
  bool taken_ = false;
  bool break_checking_found_ = false;
  std::uint16_t tone_queue_segment_ = 0;
  char environment_entry_[256] = {};
};

}  // namespace
}  // namespace vballs::dos

namespace vballs::platform {

Platform& open_platform(int, char**) {
  static dos::DosPlatform machine;
  dos::set_machine_give_back([] { machine.give_back_for_good(); });
  machine.open();
  return machine;
}

}  // namespace vballs::platform
