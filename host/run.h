#pragma once

// Break and error reports: the one way a run leaves its road. The Ctrl+Break
// test before every step, the break path, the error report and the end of
// the run all live here.

#include <cstdint>
#include <string_view>

#include "platform/platform.h"

namespace vballs::host {

class Console;
class TextFiles;
class TonePlayer;

// Where a step lies in the program: printed as "SSSS:OOOO" in an error
// report. The same step gives the same address in every run.
struct CodeAddress {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
};

// A stable 16-bit name for a source file, from its base name.
constexpr std::uint16_t code_segment_of(const char* file) {
  const char* base = file;
  for (const char* p = file; *p != '\0'; ++p) {
    if (*p == '/' || *p == '\\') base = p + 1;
  }
  std::uint32_t hash = 2166136261u;
  for (const char* p = base; *p != '\0'; ++p) {
    hash = (hash ^ static_cast<std::uint8_t>(*p)) * 16777619u;
  }
  return static_cast<std::uint16_t>((hash >> 16) ^ (hash & 0xFFFF));
}

enum class Ending : std::uint8_t {
  ordinary,  // after the last stage, or redirected input exhausted at a poll
  report,    // after the break path or an error report: with the key wait
};

// The message of a run-time error, or "Unprintable error".
std::string_view error_message(RunError error);

class Run {
 public:
  explicit Run(platform::Platform& platform);

  // The services the end of the run closes and stops. Set once by Host.
  void attach(Console& console, TextFiles& files, TonePlayer& tones);

  // Marks the start of a stage step: records its address for an error
  // report, then makes the Ctrl+Break test.
  void step(unsigned line = __builtin_LINE(), const char* file = __builtin_FILE());
  void set_line_label(int label) { line_label_ = label; }

  // Where the operating system is DOS, the run needs 2.10 or later: under
  // 1.x it ends silently, under an older 2.x with a message.
  void check_version();

  // Acts on the keyboard handler's notes: pause holds here until the next
  // key (which is swallowed), Ctrl+PrtSc switches the printer echo, and
  // Ctrl+Break takes the break path. Returns when no break is pending.
  void break_test();

  [[noreturn]] void take_break_path();
  [[noreturn]] void raise(RunError error);
  [[noreturn]] void end(Ending ending);

 private:
  void write_report(std::string_view text);
  void report_new_line();
  void hold_pause();
  void wait_for_any_key();

  platform::Platform& platform_;
  Console* console_ = nullptr;
  TextFiles* files_ = nullptr;
  TonePlayer* tones_ = nullptr;
  int line_label_ = 1;
  CodeAddress address_{};
  bool ending_ = false;
};

}  // namespace vballs::host
