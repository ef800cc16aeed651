#pragma once

// A PC of QEMU's (qemu-system-i386 under TCG, headless) booted from FreeDOS
// floppies: keys go in through the emulated keyboard controller (the
// monitor's sendkey), the text screen and the BIOS data are read from the
// machine's memory (pmemsave), and the floppies are image files that mtools
// reads once QEMU has ended.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/dos/dos_game.h"
#include "tests/support/child_process.h"

namespace vballs::freedos_test {

namespace fs = std::filesystem;

// What the machine's clock follows.
enum class MachineClock {
  // Its instructions (-icount), and the host's time only while it halts:
  // the host may keep QEMU waiting at any moment without the machine's
  // clock moving on meanwhile (docs/freedos.md).
  instructions,
  // The host's time, QEMU's default: for measuring the machine's clock
  // against the host's.
  host,
};

struct MachineOptions {
  fs::path boot_floppy;                 // drive A:
  std::optional<fs::path> game_floppy;  // drive B:
  bool game_floppy_read_only = false;   // write-protected for DOS
  // The printer port's output file; none: a PC without a printer port.
  std::optional<fs::path> printer_file;
  // Where QEMU writes what the PC speaker plays, as a WAV file; none: the
  // speaker is not heard. QEMU writes only while the speaker sounds.
  std::optional<fs::path> speaker_wav;
  MachineClock clock = MachineClock::instructions;
  fs::path work;  // the monitor's socket, QEMU's output, the screen dumps
  // Text whose appearance ends every wait at once: the machine has done
  // all it was going to.
  std::string end_mark = {};
  // How often a wait looks at the screen. Each look holds the machine for
  // a moment (QEMU's monitor takes its lock).
  std::chrono::milliseconds poll_interval = std::chrono::milliseconds(5);
};

class QemuMachine {
 public:
  explicit QemuMachine(MachineOptions options);
  ~QemuMachine();  // ends QEMU if it still runs (and so does the test's end: child_process.h)
  QemuMachine(const QemuMachine&) = delete;
  QemuMachine& operator=(const QemuMachine&) = delete;

  // Starts QEMU and connects to its monitor. False, with the reason in
  // describe(), when either fails.
  bool start();

  // One monitor command; what the monitor answered (its echo left out).
  std::string monitor(std::string_view command);
  // A key as QEMU names it ("ret", "ctrl-pause", "shift-semicolon"): its
  // scan codes go through the keyboard controller, pressed and released.
  void press(std::string_view key);
  // Each character as the key that types it ('\r' Enter, ' ' the space
  // bar, upper case with Shift).
  void type(std::string_view text);

  // Answers "Hit any key to return to system": the program empties the
  // keyboard buffer after a short pause of its own before it waits, so a
  // key pressed too soon is lost; the space bar is pressed again every two
  // seconds until the program's int 1Bh handler has gone. False if it stays.
  bool dismiss_end_of_run();

  void set_poll_interval(std::chrono::milliseconds interval) { options_.poll_interval = interval; }

  // The screen and the BIOS data now, as a DumpedScreen (the fields of a
  // program's own dump that the PC's memory has: the text page, the video
  // mode, the cursor; not the run's outcome).
  dos_test::DumpedScreen screen();
  // Guest memory, `length` bytes from physical address `at`.
  std::string memory(std::uint32_t at, std::uint32_t length);
  // An I/O port's byte, read or written as the processor would; none when
  // the monitor gave no answer.
  std::optional<std::uint8_t> port_byte(std::uint16_t port);
  void write_port(std::uint16_t port, std::uint8_t value);
  // Interrupt vector `number` as segment << 16 | offset.
  std::uint32_t vector(std::uint8_t number);
  // The BIOS tick count at 0040:006C.
  std::uint32_t bios_ticks();

  // Looks at the screen until `condition` holds (true) or `timeout` passes.
  bool wait_for_screen(const std::function<bool(const dos_test::DumpedScreen&)>& condition,
                       std::chrono::milliseconds timeout = patience());
  // ... until `text` stands somewhere on it.
  bool wait_for_text(std::string_view text, std::chrono::milliseconds timeout = patience());

  // False once QEMU has ended (a reset ends it too: -no-reboot).
  bool alive();
  // Ends QEMU through its monitor and waits; the floppies are then whole.
  bool quit();
  // QEMU's output and the last screen, for a failure message.
  std::string describe();

  // Generous under TCG on a loaded machine.
  static std::chrono::milliseconds patience() { return std::chrono::seconds(60); }

 private:
  bool connect_monitor();
  std::string read_answer();

  MachineOptions options_;
  fs::path socket_;
  test_support::ChildProcess qemu_;
  int monitor_fd_ = -1;
  int dumps_ = 0;
  std::optional<dos_test::DumpedScreen> last_screen_;
  std::string failure_;
};

// The text that a screen holds, rows joined by newlines, for searching.
std::string text_of(const dos_test::DumpedScreen& screen);

}  // namespace vballs::freedos_test
