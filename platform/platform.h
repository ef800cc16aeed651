#pragma once

// The machine under the host services: a PC text display, a keyboard with its
// handler, the PIT's clock and speaker, DOS-style files, the command
// interpreter and the process. Everything here is what the host asks of the
// machine and nothing more; each platform (POSIX, DOS, the test fake)
// implements it and defines open_platform().

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/pit_clock.h"
#include "platform/run_error.h"

namespace vballs::platform {

// ---- Display -------------------------------------------------------------

inline constexpr int kRows = 25;
inline constexpr int kColumns = 80;

// One character cell: a code page 437 code and a PC attribute byte
// (blink 0x80, background 0x70, foreground 0x0F).
struct Cell {
  std::uint8_t code = ' ';
  std::uint8_t attr = 0x07;
  friend bool operator==(Cell, Cell) = default;
};

// Rows and columns count from 1, as on the screen.
struct CursorPos {
  int row = 1;
  int column = 1;
  friend bool operator==(CursorPos, CursorPos) = default;
};

enum class CursorShape : std::uint8_t {
  hidden,
  underline,   // overwrite mode while a key is awaited
  half_block,  // insert mode: the lower half of the cell
  normal,      // the shape the system had, for commands and the end
};

// ---- Keyboard ------------------------------------------------------------

// A key from the keyboard buffer, as the PC BIOS gives it: a character code,
// or code 0 and the scan code of an extended key.
struct Key {
  std::uint8_t code = 0;
  std::uint8_t scan = 0;
  friend bool operator==(Key, Key) = default;
};

// What the keyboard handler notes the moment a key is pressed, for the next
// Ctrl+Break test. These keys never reach the keyboard buffer.
enum class KeyboardNote : std::uint8_t {
  none,
  ctrl_break,
  pause,
  printer_echo,    // Ctrl+PrtSc
  pause_released,  // the key that ends a pause was pressed (below)
};

// The pause, kept by the keyboard handler as the BIOS keeps it: from a
// pause note on, the next key pressed that would reach the keyboard buffer
// (any but Ins, a toggle like the lock keys) is swallowed and noted as
// pause_released; an Ins is swallowed and the pause stays. A Ctrl+Break or
// another Pause ends the pause too, noted as itself. Keys that were in the
// buffer before the pause stay there, for whatever reads next.
inline constexpr bool key_ends_pause(Key key) { return key != Key{0, 0x52}; }

// What may end a wait before its deadline.
enum class Wake : std::uint8_t {
  notes,           // only a keyboard note (a key waiting does not end it;
                   // during a pause the key that ends it is a note)
  keys_and_notes,  // a key in the buffer, a note, or the end of the input
};

// ---- Clock ---------------------------------------------------------------

// The clock counts PIT input ticks (kPitHz a second, in pit_clock.h) from an
// arbitrary zero.
inline constexpr std::uint64_t kNoDeadline = ~std::uint64_t{0};

// ---- Files ---------------------------------------------------------------

enum class FileAccess : std::uint8_t {
  read,    // read-only access; the file must exist
  append,  // read and write access; a missing file is created empty, with
           // normal attributes
};

struct FileOpen {
  int handle = -1;
  RunError error = RunError::none;
};

struct FileRead {
  std::uint32_t count = 0;  // 0 with no error: the end of the file
  RunError error = RunError::none;
};

struct FileSize {
  std::uint32_t bytes = 0;
  RunError error = RunError::none;
};

struct EntryLookup {
  bool found = false;
  RunError error = RunError::none;
};

// ---- Commands ------------------------------------------------------------

struct CommandRun {
  RunError error = RunError::none;  // the interpreter could not be started
  // Where the command left the cursor; none when the platform could not tell.
  std::optional<CursorPos> cursor;
};

// ---- An end from outside ----------------------------------------------------

// Where a run can be ended from outside (on a POSIX host SIGTERM or SIGHUP,
// a terminal that is closed), such an end gives the machine back and ends
// the process at once, wherever the run stands. A stretch of the run that
// must not be cut short holds it off instead: the end is noted, and the
// host finishes what it must before it ends the run as the end asked.
enum class OutsideEnd : std::uint8_t {
  at_once,    // the machine given back and the process ended where it stands
  held,       // noted; a command that runs goes on to its own end
  passed_on,  // noted, and passed on to the command that runs, which ends by it
};

struct DosVersion {
  std::uint8_t major = 0;
  std::uint8_t minor = 0;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // Display. The host keeps the cell model; every change is mirrored here as
  // it happens. Rows 1-24 are the scrolling text window, row 25 outside it.
  virtual void put_cell(CursorPos at, Cell cell) = 0;
  // Moves rows top..bottom up by one; row `bottom` becomes spaces in attr.
  virtual void scroll_up(int top, int bottom, std::uint8_t attr) = 0;
  // Every cell of the screen becomes a space in attr.
  virtual void clear_screen(std::uint8_t attr) = 0;
  virtual void move_cursor(CursorPos at) = 0;
  virtual void set_cursor_shape(CursorShape shape) = 0;

  // The standard printer device, for the printer echo. False: refused.
  virtual bool print_byte(std::uint8_t byte) = 0;

  // Keyboard. The keyboard buffer is the one that the commands read too:
  // a key not taken here waits for whatever reads next, a command among
  // them. take_key never blocks: a key, or none when the buffer is empty.
  // With a redirected standard input, keys are its bytes.
  virtual std::optional<Key> take_key() = 0;
  // True once a redirected standard input is exhausted and no key is left.
  virtual bool input_ended() = 0;
  virtual KeyboardNote take_note() = 0;
  // Empties the keyboard buffer (the break path, the end's key wait).
  virtual void flush_keys() = 0;
  virtual bool input_is_console() = 0;

  // Clock, in PIT ticks. While a speaker device plays, this is the device's
  // own clock, so that what a caller waits for is what the player hears.
  virtual std::uint64_t now_ticks() = 0;
  // Blocks until the deadline, or earlier for what `wake` names. Never spins.
  virtual void wait(std::uint64_t deadline_ticks, Wake wake) = 0;

  // Speaker, on the clock's timeline in timer periods of kTicksPerPeriod
  // (2048) ticks: period k begins at tick k << kPeriodShift. A tone sounds
  // kPitHz/divisor Hz from the start of period `start` for `periods`
  // periods; divisor 0 is a silent pause.
  // Tones arrive in order and never overlap; a tone whose start equals the
  // end of the one before joins it without a gap.
  virtual void sound(std::uint64_t start_period, std::uint16_t divisor, std::uint32_t periods) = 0;
  // Nothing sounds from the start of `period` on: the sounding tone is cut
  // there and every later tone is dropped.
  virtual void silence_from(std::uint64_t period) = 0;
  // The speaker device is given back before a command and taken again after.
  // Acquire returns false when the player's memory cannot be had again.
  virtual void release_speaker() = 0;
  virtual bool acquire_speaker() = 0;

  // Files, by DOS name in the current directory (names are compared in
  // upper case). Reads and writes name their byte offset.
  virtual FileOpen open_file(std::string_view name, FileAccess access) = 0;
  virtual FileRead read_file(int handle, std::uint32_t offset, std::span<std::uint8_t> into) = 0;
  // Writes every byte or fails ("Disk full" for a short write).
  virtual RunError write_file(int handle, std::uint32_t offset,
                              std::span<const std::uint8_t> bytes) = 0;
  virtual FileSize file_size(int handle) = 0;
  // Makes the written data durable, as a DOS close commits the file.
  virtual RunError close_file(int handle) = 0;
  // Whether the current directory holds an entry of that DOS name, in any
  // letter case and of any kind: a file (hidden, system or read-only ones
  // too), a directory, and on a host that has them a link or a special
  // file. A name that two host entries share (in two letter cases) is
  // refused as an open refuses it ("Path/File access error").
  virtual EntryLookup find_entry(std::string_view name) = 0;

  // The environment, entry by entry ("NAME=value"); none past the last.
  virtual std::optional<std::string_view> environment(std::size_t index) = 0;
  // The interpreter to use when no COMSPEC entry names one.
  virtual std::string_view default_interpreter() = 0;
  // Starts `interpreter` with "/C" and the command line, hands it the screen
  // and keyboard (the cursor at `print_position`, visible, normal shape),
  // waits for it and takes them back. Once an end from outside has been
  // noted the command runs all the same, whatever the terminal can still
  // do, and the screen and keyboard are not taken back: the run is ending.
  virtual CommandRun run_interpreter(std::string_view interpreter, std::string_view command_line,
                                     CursorPos print_position) = 0;

  // How an end from outside is taken from now on (at_once until this is
  // called). Going back to at_once with an end noted ends the run there.
  virtual void hold_outside_end(OutsideEnd how) = 0;
  // Whether an end from outside has been noted while it was held.
  virtual bool outside_end_noted() = 0;
  // Puts the machine back as it was found and ends the process as the end
  // from outside would have ended it.
  [[noreturn]] virtual void end_from_outside() = 0;

  // Standard output, for the break and error reports when it is redirected.
  virtual bool output_is_console() = 0;
  virtual void write_output(std::string_view text) = 0;

  // The operating system's version where it is DOS; none elsewhere.
  virtual std::optional<DosVersion> dos_version() = 0;

  // Puts the machine back as it was found and ends the process.
  [[noreturn]] virtual void exit(int code) = 0;
};

// Each platform defines this once; it opens the machine for the run.
Platform& open_platform(int argc, char** argv);

}  // namespace vballs::platform
