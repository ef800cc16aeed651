// The plain logic of the DOS platform, on this host: what the keyboard
// handler makes of the keyboard's bytes, the clock across the BIOS's
// midnight, DOS's error codes as run-time errors, the command tail and the
// cursor's scan lines.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/dos/bios_key.h"
#include "platform/dos/break_keys.h"
#include "platform/dos/command_tail.h"
#include "platform/dos/critical_answer.h"
#include "platform/dos/cursor_shape.h"
#include "platform/dos/dos_errors.h"
#include "platform/dos/keyboard_intercept.h"
#include "platform/dos/period_clock.h"
#include "platform/dos/processor_check.h"
#include "platform/dos/text_mode.h"

namespace vballs::dos {
namespace {

using platform::KeyboardNote;

struct KeySequence {
  const char* name;
  std::vector<std::uint8_t> bytes;
  bool ctrl_held;
  bool enhanced;
  // Per byte: whether the BIOS sees it; and the one note of the sequence.
  std::vector<bool> swallowed;
  KeyboardNote note;
};

void PrintTo(const KeySequence& s, std::ostream* os) { *os << s.name; }

const KeySequence kSequences[] = {
    // A 101-key keyboard's Ctrl+Break: E0 46 down, E0 C6 up. The E0 goes to
    // the BIOS (it cannot be taken back), the 46 never does.
    {"CtrlBreak101",
     {0xE0, 0x46, 0xE0, 0xC6},
     true,
     true,
     {false, true, false, false},
     KeyboardNote::ctrl_break},
    // DOSBox 0.74 sends Ctrl+Break as the Pause key's bytes with Ctrl held.
    {"CtrlBreakDosbox",
     {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5},
     true,
     true,
     {true, true, true, true, true, true},
     KeyboardNote::ctrl_break},
    // An 83-key keyboard's Ctrl+ScrollLock is Ctrl+Break.
    {"CtrlScrollLock83", {0x46, 0xC6}, true, false, {true, false}, KeyboardNote::ctrl_break},
    // The Pause key: six bytes, none for the BIOS, which would loop inside
    // the interrupt until the next key and swallow it.
    {"Pause",
     {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5},
     false,
     true,
     {true, true, true, true, true, true},
     KeyboardNote::pause},
    {"CtrlNumLock", {0x45, 0xC5}, true, true, {true, false}, KeyboardNote::pause},
    {"CtrlPrtSc101",
     {0xE0, 0x37, 0xE0, 0xB7},
     true,
     true,
     {false, true, false, false},
     KeyboardNote::printer_echo},
    {"CtrlPrtSc83", {0x37, 0xB7}, true, false, {true, false}, KeyboardNote::printer_echo},
    // Ctrl with the keypad's * on a 101-key keyboard is no PrtSc.
    {"CtrlKeypadStar101", {0x37, 0xB7}, true, true, {false, false}, KeyboardNote::none},
    // ScrollLock and NumLock without Ctrl are the BIOS's.
    {"ScrollLock", {0x46, 0xC6}, false, true, {false, false}, KeyboardNote::none},
    {"NumLock", {0x45, 0xC5}, false, true, {false, false}, KeyboardNote::none},
    // Gray Up (E0 48) and Ctrl+C (1D 2E) are keys for the buffer.
    {"GrayUp",
     {0xE0, 0x48, 0xE0, 0xC8},
     false,
     true,
     {false, false, false, false},
     KeyboardNote::none},
    {"CtrlC", {0x2E, 0xAE}, true, true, {false, false}, KeyboardNote::none},
};

class BreakKeySequence : public ::testing::TestWithParam<KeySequence> {};

TEST_P(BreakKeySequence, NotesTheKeyAndKeepsItFromTheBios) {
  const KeySequence& s = GetParam();
  BreakKeys keys;
  KeyboardNote noted = KeyboardNote::none;
  for (std::size_t i = 0; i < s.bytes.size(); ++i) {
    KeyVerdict verdict = keys.on_byte(s.bytes[i], s.ctrl_held, s.enhanced);
    EXPECT_EQ(verdict.swallow, s.swallowed[i]) << "byte " << i;
    if (verdict.note != KeyboardNote::none) {
      EXPECT_EQ(noted, KeyboardNote::none) << "a second note at byte " << i;
      noted = verdict.note;
    }
  }
  EXPECT_EQ(noted, s.note);
}

INSTANTIATE_TEST_SUITE_P(Keyboard, BreakKeySequence, ::testing::ValuesIn(kSequences),
                         [](const auto& info) { return std::string(info.param.name); });

// After a pause, the keyboard bytes that follow it: which the BIOS sees and
// what the Ctrl+Break test is told.
struct PausedCase {
  const char* name;
  std::vector<std::uint8_t> bytes;
  bool ctrl_held;
  std::vector<bool> swallowed;
  std::vector<KeyboardNote> notes;
};

const PausedCase kPausedCases[] = {
    // The key that ends the pause never reaches the buffer; its release
    // does, as every release must for the BIOS's shift state.
    {"a letter ends it",
     {0x1E, 0x9E, 0x30},
     false,
     {true, false, false},
     {KeyboardNote::pause_released}},
    // Shift, Ctrl, Alt and the lock keys put nothing into the buffer.
    {"modifiers and locks do not",
     {0x2A, 0xAA, 0x1D, 0x9D, 0x38, 0x3A, 0x45, 0x46},
     false,
     {false, false, false, false, false, false, false, false},
     {}},
    // Ins is swallowed and the pause goes on; the next key ends it.
    {"Ins does not",
     {0x52, 0xD2, 0x1E},
     false,
     {true, false, true},
     {KeyboardNote::pause_released}},
    {"gray Ins does not",
     {0xE0, 0x52, 0xE0, 0x1C},
     false,
     {false, true, false, true},
     {KeyboardNote::pause_released}},
    // A gray key is a key: its E0 has reached the BIOS already.
    {"gray Up ends it",
     {0xE0, 0x48, 0x1E},
     false,
     {false, true, false},
     {KeyboardNote::pause_released}},
    {"Ctrl+C ends it", {0x2E}, true, {true}, {KeyboardNote::pause_released}},
    {"Ctrl+Break ends it as itself",
     {0xE0, 0x46, 0x1E},
     true,
     {false, true, false},
     {KeyboardNote::ctrl_break}},
    {"a second Pause ends it as itself", {0x45, 0x1E}, true, {true, false}, {KeyboardNote::pause}},
    {"Ctrl+PrtSc leaves it on",
     {0xE0, 0x37, 0x1E},
     true,
     {false, true, true},
     {KeyboardNote::printer_echo, KeyboardNote::pause_released}},
};

TEST(BreakKeys, AfterAPauseTheNextKeyIsSwallowedAndEndsIt) {
  for (const PausedCase& c : kPausedCases) {
    SCOPED_TRACE(c.name);
    BreakKeys keys;
    for (std::uint8_t b : {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}) keys.on_byte(b, false, true);
    std::vector<KeyboardNote> notes;
    for (std::size_t i = 0; i < c.bytes.size(); ++i) {
      KeyVerdict verdict = keys.on_byte(c.bytes[i], c.ctrl_held, true);
      EXPECT_EQ(verdict.swallow, c.swallowed[i]) << "byte " << i;
      if (verdict.note != KeyboardNote::none) notes.push_back(verdict.note);
    }
    EXPECT_EQ(notes, c.notes);
  }
}

TEST(BreakKeys, TheSwallowedHalfOfAnE0PairSaysSoForTheBiosFlag) {
  BreakKeys keys;
  keys.on_byte(0xE0, true, true);
  EXPECT_TRUE(keys.on_byte(0x46, true, true).after_e0);
  EXPECT_FALSE(keys.on_byte(0x46, true, false).after_e0);
}

TEST(BiosKey, GrayKeysAreExtendedAndAlt224IsACharacter) {
  EXPECT_EQ(key_of_bios_word(0x48E0), (platform::Key{0, 0x48}));  // gray Up, AH=10h
  EXPECT_EQ(key_of_bios_word(0x4800), (platform::Key{0, 0x48}));  // keypad Up
  EXPECT_EQ(key_of_bios_word(0x00E0), (platform::Key{0xE0, 0}));  // Alt+224 on the keypad
  EXPECT_EQ(key_of_bios_word(0x2E03), (platform::Key{3, 0}));     // Ctrl+C
  EXPECT_EQ(key_of_bios_word(0x0300), (platform::Key{0, 3}));     // Ctrl+2
}

TEST(PeriodClock, CountsThirtyTwoPeriodsABiosTickAcrossMidnight) {
  PeriodClock clock;
  clock.go_idle(1000, kBiosTicksPerDay - 2);
  EXPECT_EQ(clock.idle_periods(kBiosTicksPerDay - 2), 1000u);
  EXPECT_EQ(clock.idle_periods(kBiosTicksPerDay - 1), 1032u);
  // The BIOS starts the count again at 0 at midnight.
  EXPECT_EQ(clock.idle_periods(0), 1064u);
  EXPECT_EQ(clock.idle_periods(3), 1160u);
}

// A run of the fast timer from `elapsed` PIT counts after a BIOS tick, for
// `interrupts` fast interrupts: the ones passed on, by number from 1.
std::vector<int> passed_on(std::uint32_t elapsed, bool tick_waiting, int interrupts) {
  BiosTickShare share;
  share.start(elapsed, tick_waiting);
  std::vector<int> passed;
  for (int i = 1; i <= interrupts; ++i) {
    if (share.pass_on()) passed.push_back(i);
  }
  return passed;
}

TEST(BiosTickShare, PassesOnTheInterruptNearestEachTickCountingThePartGoneAtTheStart) {
  // Started right at a tick: every 32nd.
  EXPECT_EQ(passed_on(0, false, 96), (std::vector<int>{32, 64, 96}));
  // Half a tick gone: the first tick falls due 16 periods in.
  EXPECT_EQ(passed_on(32768, false, 70), (std::vector<int>{16, 48}));
  // 1000 counts gone: due at 31.5 periods, the nearer interrupt is the 32nd
  // (0.5 early beats 0.5 late only by a count); 1100 gone: the 31st.
  EXPECT_EQ(passed_on(1000, false, 33), (std::vector<int>{32}));
  EXPECT_EQ(passed_on(1100, false, 33), (std::vector<int>{31}));
  // The tick waiting at the controller is the first interrupt the handler
  // gets; the ticks after it keep their times.
  EXPECT_EQ(passed_on(500, true, 40), (std::vector<int>{1, 33}));
}

TEST(BiosTickShare, KeepsTheTicksInStepOverAnyLength) {
  // About 10,000 ticks: each passed on within half a fast period of its due
  // time (the first no earlier than the first interrupt), none gained, none
  // lost, whatever the start.
  const int interrupts = 32 * 10000 + 16;
  for (std::uint32_t elapsed : {0u, 777u, 32768u, 65535u}) {
    std::vector<int> passed = passed_on(elapsed, false, interrupts);
    std::size_t due_ticks = 0;
    for (;; ++due_ticks) {
      double due = (65536.0 * static_cast<double>(due_ticks + 1) - elapsed) / 2048.0;
      if (due > interrupts) break;
      ASSERT_LT(due_ticks, passed.size()) << elapsed;
      EXPECT_LE(std::abs(passed[due_ticks] - std::max(due, 1.0)), 0.5)
          << elapsed << " tick " << due_ticks;
    }
    EXPECT_EQ(passed.size(), due_ticks) << elapsed;
  }
}

TEST(BiosTickShare, AStopBetweenInterruptsCountsTheTickWhenItIsTheNearer) {
  BiosTickShare share;
  share.start(1000, false);
  EXPECT_FALSE(share.tick_nearer_now());  // the tick is 0.98 of a tick away
  share.start(40000, false);
  EXPECT_TRUE(share.tick_nearer_now());  // 0.39 away; the next after the stop is 1 away
  share.start(0, false);
  for (int i = 0; i < 16; ++i) share.pass_on();
  EXPECT_TRUE(share.tick_nearer_now());  // half a tick and half a period gone
}

TEST(PeriodClock, CountsSinceTheTimerInterruptFromTheReadBack) {
  // Mode 3 (status bits 3-1 = 011), output high: the first half of the
  // wave, the count running down by two from 65536.
  EXPECT_EQ(counts_since_interrupt(0xB6, 0), 0u);
  EXPECT_EQ(counts_since_interrupt(0xB6, 60000), 2768u);
  // Output low: the second half.
  EXPECT_EQ(counts_since_interrupt(0x36, 0), 32768u);
  EXPECT_EQ(counts_since_interrupt(0x36, 2), 65535u);
  // Mode 2 (010): down by one.
  EXPECT_EQ(counts_since_interrupt(0x34, 40000), 25536u);
  // Another mode says nothing.
  EXPECT_EQ(counts_since_interrupt(0x30, 40000), 0u);
}

TEST(KeyboardIntercept, OnlyWhereTheBiosSaysItCallsIt) {
  EXPECT_TRUE(calls_keyboard_intercept(SystemConfiguration{8, 0x70}));  // QEMU's SeaBIOS, DOSBox
  EXPECT_FALSE(calls_keyboard_intercept(SystemConfiguration{8, 0x60}));
  EXPECT_FALSE(calls_keyboard_intercept(std::nullopt));  // no table: an older BIOS
  // A table too short to hold feature byte 1.
  EXPECT_FALSE(calls_keyboard_intercept(SystemConfiguration{3, 0x10}));
}

struct ErrorCase {
  FileStep step;
  std::uint16_t dos_error;
  RunError error;
};

TEST(DosErrors, FileFailuresBecomeTheirRunTimeErrors) {
  const ErrorCase cases[] = {
      {FileStep::open_for_reading, 2, RunError::file_not_found},
      {FileStep::open_for_reading, 3, RunError::path_not_found},
      // Any other reason a file cannot be read is its absence to the run.
      {FileStep::open_for_reading, 5, RunError::file_not_found},
      {FileStep::open_for_reading, 32, RunError::permission_denied},        // locked
      {FileStep::open_for_appending, 5, RunError::path_file_access_error},  // read-only
      {FileStep::open_for_appending, 33, RunError::permission_denied},
      // A full directory refuses a new entry with "access denied".
      {FileStep::create, 5, RunError::too_many_files},
      {FileStep::create, 3, RunError::path_not_found},
      {FileStep::open_for_appending, 4, RunError::too_many_files},  // no handle left
      {FileStep::write, 19, RunError::permission_denied},           // write-protected disk
      {FileStep::read, 21, RunError::disk_not_ready},
      {FileStep::read, 26, RunError::disk_media_error},
      {FileStep::write, 29, RunError::device_fault},
      {FileStep::read, 23, RunError::device_io_error},  // CRC
      {FileStep::close, 6, RunError::bad_file_name_or_number},
      {FileStep::open_for_reading, 15, RunError::device_unavailable},  // no such drive
      {FileStep::write, 99, RunError::device_io_error},
  };
  for (const ErrorCase& c : cases) {
    EXPECT_EQ(file_error(c.step, c.dos_error), c.error)
        << "step " << static_cast<int>(c.step) << ", DOS error " << c.dos_error;
  }
}

TEST(DosErrors, CriticalErrorsAreTheDiskFailures) {
  EXPECT_EQ(critical_error(0x00), RunError::permission_denied);  // write-protected
  EXPECT_EQ(critical_error(0x02), RunError::disk_not_ready);
  EXPECT_EQ(critical_error(0x07), RunError::disk_media_error);
  EXPECT_EQ(critical_error(0x0A), RunError::device_fault);
  EXPECT_EQ(critical_error(0x0C), RunError::device_io_error);
}

TEST(DosErrors, AnInterpreterThatCannotStart) {
  EXPECT_EQ(start_error(8), RunError::out_of_memory);
  EXPECT_EQ(start_error(2), RunError::illegal_function_call);
  EXPECT_EQ(start_error(11), RunError::illegal_function_call);  // not a program
}

struct CriticalCase {
  const char* name;
  std::uint8_t ah;
  bool fail_known;  // DOS 3.1 or later
  // The answers to the first, second, ... failure of one DOS call.
  std::vector<CriticalAnswer> answers;
};

using A = CriticalAnswer;

const CriticalCase kCriticalCases[] = {
    {"everything allowed: fail", 0x38, true, {A::fail}},
    // A disk error (AH bit 7 clear) on drive B:, write, in the data area.
    {"fail among the disk error's bits", 0x39 | 0x06, true, {A::fail}},
    {"no fail: ignore", 0x30, true, {A::ignore}},
    {"ignore alone", 0x20, true, {A::ignore}},
    // Only Retry and Abort: retried a few times, then DOS ends the program.
    {"retry alone", 0x10, true, {A::retry, A::retry, A::retry, A::abort}},
    {"retry on a device (bit 7)", 0x90, true, {A::retry, A::retry, A::retry, A::abort}},
    {"nothing but abort", 0x00, true, {A::abort}},
    // Before DOS 3.1 there is no Fail and the bits mean nothing.
    {"DOS 3.0", 0x00, false, {A::ignore, A::ignore}},
    {"DOS 2 with stray bits", 0x08, false, {A::ignore}},
};

TEST(CriticalAnswer, FailWhereAllowedElseIgnoreElseABoundedRetry) {
  for (const CriticalCase& c : kCriticalCases) {
    SCOPED_TRACE(c.name);
    for (std::size_t i = 0; i < c.answers.size(); ++i) {
      EXPECT_EQ(critical_answer(c.ah, static_cast<std::uint8_t>(i + 1), c.fail_known), c.answers[i])
          << "failure " << i + 1;
    }
  }
  // The count saturates in the handler; a call that keeps failing ends.
  EXPECT_EQ(critical_answer(kRetryAllowed, 0xFF, true), A::abort);
}

TEST(ProcessorCheck, A386OrLaterAlsoWhereAMonitorHidesTheFlags) {
  struct Case {
    const char* name;
    std::uint8_t found;
    bool runs;
  } const cases[] = {
      {"8086", kFlagsTopStuck, false},
      {"286 in real mode", 0, false},
      {"386 in real mode", kFlagsTopSettable, true},
      {"386 in V86 mode, the flags as they are", kFlagsTopSettable | kProtectedMode, true},
      // A monitor that shows IOPL 0 and NT 0 to PUSHF and POPF.
      {"386 in V86 mode, the flags hidden", kProtectedMode, true},
  };
  for (const Case& c : cases) EXPECT_EQ(cpu_runs_vballs(c.found), c.runs) << c.name;
}

TEST(ProcessorCheck, A387OrLaterAndNotSwitchedOff) {
  struct Case {
    const char* name;
    X87Probe found;
    bool runs;
  } const cases[] = {
      {"387", {false, true, true, true}, true},
      {"none: the status word stays", {false, false, false, false}, false},
      {"none: the control word is not set", {false, true, false, false}, false},
      // A 287 starts projective: +inf equals -inf; it has no FUCOM.
      {"287", {false, true, true, false}, false},
      // CR0.EM: the x87 instructions trap, whatever is fitted.
      {"EM set", {true, false, false, false}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(x87_runs_vballs(c.found), c.runs) << c.name;
}

TEST(CommandTail, CountSwitchLineAndCr) {
  std::optional<CommandTail> tail = command_tail("erase user.txt");
  ASSERT_TRUE(tail);
  std::string text((*tail).begin() + 1, (*tail).begin() + 1 + (*tail)[0] + 1);
  EXPECT_EQ((*tail)[0], 18);
  EXPECT_EQ(text, " /C erase user.txt\r");
}

TEST(CommandTail, TheLongestLineThatFitsTheTail) {
  // 128 bytes: the count, " /C ", 122 characters, the CR.
  EXPECT_TRUE(command_tail(std::string(122, 'x')));
  EXPECT_FALSE(command_tail(std::string(123, 'x')));
  EXPECT_FALSE(command_tail("erase a\rformat c:"));
}

TEST(CommandTail, TheInterpreterNameEndsInANul) {
  std::optional<ProgramName> name = program_name("Z:\\COMMAND.COM");
  ASSERT_TRUE(name);
  EXPECT_STREQ(name->data(), "Z:\\COMMAND.COM");
  EXPECT_FALSE(program_name(""));
  EXPECT_FALSE(program_name(std::string(200, 'A')));
}

TEST(TextMode, ColourAtB800MonochromeAtB000AndNothingElse) {
  std::optional<TextMode> colour = text_mode_of(3, 80);
  ASSERT_TRUE(colour);
  EXPECT_EQ(colour->buffer_segment, 0xB800);
  EXPECT_FALSE(colour->monochrome);
  // What an MDA or Hercules BIOS makes of the request for mode 3.
  std::optional<TextMode> mono = text_mode_of(7, 80);
  ASSERT_TRUE(mono);
  EXPECT_EQ(mono->buffer_segment, 0xB000);
  EXPECT_TRUE(mono->monochrome);
  // Bit 7 of 0040:0049 is the BIOS's "do not clear" flag.
  EXPECT_TRUE(text_mode_of(0x83, 80));
  EXPECT_FALSE(text_mode_of(1, 40));     // 40 columns
  EXPECT_FALSE(text_mode_of(3, 132));    // a VESA text mode
  EXPECT_FALSE(text_mode_of(0x13, 40));  // graphics
  EXPECT_FALSE(text_mode_of(6, 80));
}

TEST(TextMode, ShowingNeedsTheModeAskedForWith25Rows) {
  TextMode colour = *text_mode_of(3, 80);
  TextMode mono = *text_mode_of(7, 80);
  EXPECT_TRUE(showing(colour, 3, 80, 24));
  EXPECT_TRUE(showing(colour, 3, 80, 0));  // a CGA keeps no row count
  EXPECT_FALSE(showing(colour, 3, 80, 49));
  EXPECT_FALSE(showing(colour, 7, 80, 24));
  // Once the BIOS has answered with mode 7, mode 7 is the screen's own.
  EXPECT_TRUE(showing(mono, 7, 80, 0));
  EXPECT_FALSE(showing(mono, 0x13, 40, 0));
}

TEST(CursorShape, TheCellOfTheAdapter) {
  // No EGA or VGA BIOS: a CGA's 8 lines, an MDA's 14, no emulation there.
  EXPECT_EQ(character_cell(0, 0, false).height, 0);
  EXPECT_TRUE(character_cell(0, 0, false).emulated);
  EXPECT_EQ(character_cell(0, 0, true).height, 14);
  EXPECT_FALSE(character_cell(0, 0, true).emulated);
  CharacterCell mda = character_cell(0, 0, true);
  EXPECT_EQ(cursor_scan_lines(platform::CursorShape::underline, mda, 0x0B0C), 0x0C0D);
  EXPECT_EQ(cursor_scan_lines(platform::CursorShape::half_block, mda, 0x0B0C), 0x070D);
  // A VGA: its cell, emulated or not by 0040:0087 bit 0.
  EXPECT_TRUE(character_cell(16, 0x60, false).emulated);
  EXPECT_FALSE(character_cell(14, 0x61, true).emulated);
  EXPECT_EQ(character_cell(14, 0x61, true).height, 14);
}

TEST(CursorShape, ScanLinesOfTheLineEditorsCursors) {
  CharacterCell emulated{16, true};
  EXPECT_EQ(cursor_scan_lines(platform::CursorShape::underline, emulated, 0x0607), 0x0607);
  EXPECT_EQ(cursor_scan_lines(platform::CursorShape::half_block, emulated, 0x0607), 0x0407);
  EXPECT_EQ(cursor_scan_lines(platform::CursorShape::hidden, emulated, 0x0607), kCursorOff);
  EXPECT_EQ(cursor_scan_lines(platform::CursorShape::normal, emulated, 0x0D0E), 0x0D0E);
  // Without the BIOS's emulation the lines are the cell's own.
  CharacterCell vga{16, false};
  EXPECT_EQ(cursor_scan_lines(platform::CursorShape::underline, vga, 0x0D0E), 0x0E0F);
  EXPECT_EQ(cursor_scan_lines(platform::CursorShape::half_block, vga, 0x0D0E), 0x080F);
}

}  // namespace
}  // namespace vballs::dos
