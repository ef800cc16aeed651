#include "host/run.h"

#include "host/console.h"
#include "host/text.h"
#include "host/text_files.h"
#include "host/tone_player.h"

namespace vballs::host {

namespace {

struct Message {
  RunError error;
  std::string_view text;
};

constexpr Message kMessages[] = {
    {RunError::illegal_function_call, "Illegal function call"},
    {RunError::overflow, "Overflow"},
    {RunError::out_of_memory, "Out of memory"},
    {RunError::type_mismatch, "Type mismatch"},
    {RunError::device_timeout, "Device timeout"},
    {RunError::device_fault, "Device fault"},
    {RunError::out_of_paper, "Out of paper"},
    {RunError::bad_file_name_or_number, "Bad file name or number"},
    {RunError::file_not_found, "File not found"},
    {RunError::bad_file_mode, "Bad file mode"},
    {RunError::file_already_open, "File already open"},
    {RunError::device_io_error, "Device I/O error"},
    {RunError::file_already_exists, "File already exists"},
    {RunError::disk_full, "Disk full"},
    {RunError::input_past_end, "Input past end of file"},
    {RunError::bad_file_name, "Bad file name"},
    {RunError::too_many_files, "Too many files"},
    {RunError::device_unavailable, "Device unavailable"},
    {RunError::permission_denied, "Permission denied"},
    {RunError::disk_not_ready, "Disk not ready"},
    {RunError::disk_media_error, "Disk-media error"},
    {RunError::advanced_feature_unavailable, "Advanced feature unavailable"},
    {RunError::path_file_access_error, "Path/File access error"},
    {RunError::path_not_found, "Path not found"},
};

// "1A2B" for 0x1A2B.
FixedText<4> hex4(std::uint16_t value) {
  // Works from the top digit down and keeps leading zeros: 0xA5 gives "00A5".
  constexpr char kDigits[] = "0123456789ABCDEF";
  FixedText<4> text;
  for (int shift = 12; shift >= 0; shift -= 4) text.push_back(kDigits[(value >> shift) & 0xF]);
  return text;
}

FixedText<6> decimal(int value) {
  FixedText<6> reversed;
  unsigned v = static_cast<unsigned>(value < 0 ? -value : value);
  // Digits come out lowest first, so -42 is held as "24" and turned round below. The do loop gives
  // 0 its one digit.
  do {
    reversed.push_back(static_cast<char>('0' + v % 10));
    v /= 10;
  } while (v != 0);
  FixedText<6> text;
  if (value < 0) text.push_back('-');
  for (std::size_t i = reversed.size(); i > 0; --i) text.push_back(reversed[i - 1]);
  return text;
}

// The short pause before the end of the run's key wait, so that a key
// already on its way does not dismiss the message unseen.
constexpr std::uint64_t kKeyWaitPauseTicks = platform::kPitHz / 5;

}  // namespace

std::string_view error_message(RunError error) {
  for (const Message& m : kMessages) {
    if (m.error == error) return m.text;
  }
  return "Unprintable error";
}

Run::Run(platform::Platform& platform) : platform_(platform) {}

void Run::attach(Console& console, TextFiles& files, TonePlayer& tones) {
  console_ = &console;
  files_ = &files;
  tones_ = &tones;
}

// Exits directly instead of through end(), so neither refusal waits for a key.
void Run::check_version() {
  std::optional<platform::DosVersion> version = platform_.dos_version();
  if (!version) return;  // not DOS: there is no version to require
  if (version->major < 2) platform_.exit(0);
  if (version->major == 2 && version->minor < 10) {
    report_new_line();
    write_report("Requires DOS 2.10 or later");
    report_new_line();
    platform_.exit(0);
  }
}

void Run::step(unsigned line, const char* file) {
  address_ = CodeAddress{code_segment_of(file), static_cast<std::uint16_t>(line)};
  break_test();
}

void Run::break_test() {
  // A break is only remembered until the notes run out, so a printer echo switched after it still
  // takes effect before the report is written.
  bool break_pending = false;
  for (;;) {
    platform::KeyboardNote note = platform_.take_note();
    if (note == platform::KeyboardNote::none) break;
    switch (note) {
      case platform::KeyboardNote::ctrl_break:
        break_pending = true;
        break;
      case platform::KeyboardNote::pause:
        hold_pause();
        break;
      case platform::KeyboardNote::printer_echo:
        if (console_ != nullptr) console_->toggle_printer_echo();
        break;
      case platform::KeyboardNote::pause_released:  // a pause already over
      case platform::KeyboardNote::none:
        break;
    }
  }
  if (break_pending) take_break_path();
}

void Run::hold_pause() {
  // The keyboard handler swallows the key that ends the pause and notes
  // it, so that keys typed before the pause stay in the buffer for what
  // reads next. A Ctrl+Break while paused only ends the pause.
  for (;;) {
    switch (platform_.take_note()) {
      case platform::KeyboardNote::pause_released:
      case platform::KeyboardNote::ctrl_break:
      case platform::KeyboardNote::pause:
        return;
      case platform::KeyboardNote::printer_echo:
        if (console_ != nullptr) console_->toggle_printer_echo();
        continue;
      case platform::KeyboardNote::none:
        break;
    }
    // Once the input has ended no key can come to finish the pause, and the wait below has no
    // deadline.
    if (platform_.input_ended()) return;
    platform_.wait(platform::kNoDeadline, platform::Wake::notes);
  }
}

void Run::take_break_path() {
  platform_.flush_keys();
  write_report("*Break*");
  end(Ending::report);
}

void Run::raise(RunError error) {
  // No second report is printed: end() finds ending_ set and exits at once.
  if (ending_) end(Ending::ordinary);  // a failure while the run already ends
  report_new_line();
  write_report(error_message(error));
  write_report(" in ");
  write_report("line ");
  write_report(decimal(line_label_));
  write_report(" of ");
  write_report("module ");
  write_report("VBALLS  ");
  write_report(" at address ");
  write_report(hex4(address_.segment));
  write_report(":");
  write_report(hex4(address_.offset));
  report_new_line();
  end(Ending::report);
}

void Run::end(Ending ending) {
  if (ending_) {
    platform_.exit(0);
    __builtin_unreachable();
  }
  ending_ = true;
  if (files_ != nullptr) files_->close_all_quietly();
  if (tones_ != nullptr) tones_->stop_all();
  // No stretch of commands is left to finish: an end from outside ends the
  // run at once again, during the key wait too.
  platform_.hold_outside_end(platform::OutsideEnd::at_once);
  if (ending == Ending::report && platform_.input_is_console() && platform_.output_is_console()) {
    report_new_line();
    write_report("Hit any key to return to system");
    wait_for_any_key();
    report_new_line();
  }
  platform_.exit(0);
  __builtin_unreachable();  // exit() ends the process; calls through a vtable lose [[noreturn]]
}

void Run::wait_for_any_key() {
  std::uint64_t pause_end = platform_.now_ticks() + kKeyWaitPauseTicks;
  // Notes that arrive during this fifth of a second are thrown away, so an old Ctrl+Break cannot
  // end the wait below; keys typed meanwhile go in the flush.
  while (platform_.now_ticks() < pause_end) {
    while (platform_.take_note() != platform::KeyboardNote::none) {
    }
    platform_.wait(pause_end, platform::Wake::notes);
  }
  platform_.flush_keys();
  if (console_ != nullptr) console_->show_cursor(platform::CursorShape::normal);
  for (;;) {
    if (platform_.take_key()) return;
    // A pause left from before the flush takes this key as its own.
    const platform::KeyboardNote note = platform_.take_note();
    // Here Ctrl+Break dismisses the message like a key and does not start the break path again.
    if (note == platform::KeyboardNote::ctrl_break) return;
    if (note == platform::KeyboardNote::pause_released) return;
    if (platform_.input_ended()) return;
    platform_.wait(platform::kNoDeadline, platform::Wake::keys_and_notes);
  }
}

void Run::write_report(std::string_view text) {
  if (console_ != nullptr && platform_.output_is_console()) {
    console_->write_keeping_colours(text);
  } else {
    platform_.write_output(text);
  }
}

void Run::report_new_line() {
  if (console_ != nullptr && platform_.output_is_console()) {
    console_->new_line_keeping_colours();
  } else {
    platform_.write_output("\n");
  }
}

}  // namespace vballs::host
