// DUMP.COM [50] [D:\FILE]: runs VBALLS.COM with the handles it was given (so
// that "DUMP.COM < KEYS.TXT > OUT.TXT" redirects VBALLS.COM's) and, when it
// returns, writes SCREEN.DAT (or the file named with its drive): the 4000
// bytes of the text page, the BIOS data of the display, VBALLS.COM's exit
// code, and whether the machine came back as it was (see screen_dump.h).
// With 50, the screen has 50 rows of the 8x8 font when VBALLS.COM starts.

#include "tests/dos/programs/screen_dump.h"

#include <cstdint>

#include "platform/dos/dos_calls.h"
#include "platform/dos/interrupt_call.h"
#include "platform/dos/machine.h"

namespace {

using namespace vballs::dos;

constexpr char kProgram[] = "VBALLS.COM";
constexpr char kDumpFile[] = "SCREEN.DAT";
constexpr std::uint8_t kEmptyTail[] = {0, 13};
constexpr std::uint8_t kWatchedVectors[] = {0x08, 0x09, 0x15, 0x1B};

// The largest count of PIT channel 0 in a few thousand looks: near 65536 at
// the normal rate, at most 2048 at the tone player's.
std::uint16_t largest_timer_count() {
  std::uint16_t largest = 0;
  for (int i = 0; i < 4000; ++i) {
    std::uint16_t count;
    {
      InterruptsOff off;
      out_port(0x43, 0x00);  // latch channel 0
      count = in_port(0x40);
      count = static_cast<std::uint16_t>(count | in_port(0x40) << 8);
    }
    if (count > largest) largest = count;
  }
  return largest;
}

// Whether the command tail at PSP:80h holds "50".
bool fifty_rows_asked() {
  std::uint16_t psp = program_segment();
  std::uint8_t length = peek<std::uint8_t>(psp, 0x80);
  for (std::uint16_t at = 0x81; at + 1 < 0x81 + length; ++at) {
    if (peek<char>(psp, at) == '5' && peek<char>(psp, at + 1) == '0') return true;
  }
  return false;
}

// The file named in the command tail (a word with a drive, "A:\RUN1.DAT"),
// ending in a NUL; SCREEN.DAT when there is none.
const char* dump_file() {
  static char name[64];
  std::uint16_t psp = program_segment();
  std::uint16_t end = static_cast<std::uint16_t>(0x81 + peek<std::uint8_t>(psp, 0x80));
  for (std::uint16_t at = 0x81; at + 1 < end; ++at) {
    if (peek<char>(psp, static_cast<std::uint16_t>(at + 1)) != ':') continue;
    std::size_t length = 0;
    while (at < end && length + 1 < sizeof name) {
      char c = peek<char>(psp, at++);
      if (c == ' ' || c == '\r') break;
      name[length++] = c;
    }
    name[length] = '\0';
    return name;
  }
  return kDumpFile;
}

}  // namespace

int main(int, char**) {
  if (fifty_rows_asked()) {
    Registers r;
    r.ax = 0x1112;  // the 8x8 font into the text mode: 50 rows on a VGA
    interrupt<0x10>(r);
  }
  FarPointer vectors[sizeof kWatchedVectors];
  for (std::size_t i = 0; i < sizeof kWatchedVectors; ++i) {
    vectors[i] = read_vector(kWatchedVectors[i]);
  }
  bool break_checking_found = break_checking();
  set_break_checking(true);

  Result ran = execute(kProgram, kEmptyTail);

  bool vectors_kept = true;
  for (std::size_t i = 0; i < sizeof kWatchedVectors; ++i) {
    vectors_kept = vectors_kept && read_vector(kWatchedVectors[i]) == vectors[i];
  }
  bool break_checking_after = break_checking();
  set_break_checking(break_checking_found);

  static std::uint8_t dump[vballs::dos_test::kDumpBytes];
  std::uint16_t page = peek<std::uint16_t>(kBiosData, 0x4E);
  for (std::uint16_t i = 0; i < vballs::dos_test::kScreenBytes; ++i) {
    dump[i] = peek<std::uint8_t>(0xB800, static_cast<std::uint16_t>(page + i));
  }
  std::uint8_t* bios = dump + vballs::dos_test::kScreenBytes;
  bios[vballs::dos_test::kMode] = peek<std::uint8_t>(kBiosData, 0x49);
  bios[vballs::dos_test::kColumns] = peek<std::uint8_t>(kBiosData, 0x4A);
  bios[vballs::dos_test::kRowsLessOne] = peek<std::uint8_t>(kBiosData, 0x84);
  std::uint8_t active = peek<std::uint8_t>(kBiosData, 0x62);
  std::uint16_t cursor = static_cast<std::uint16_t>(0x50 + 2 * active);
  bios[vballs::dos_test::kCursorColumn] = peek<std::uint8_t>(kBiosData, cursor);
  bios[vballs::dos_test::kCursorRow] = peek<std::uint8_t>(kBiosData, cursor + 1);
  bios[vballs::dos_test::kCursorEnd] = peek<std::uint8_t>(kBiosData, 0x60);
  bios[vballs::dos_test::kCursorStart] = peek<std::uint8_t>(kBiosData, 0x61);
  bios[vballs::dos_test::kModeControl] = peek<std::uint8_t>(kBiosData, 0x65);
  bios[vballs::dos_test::kRan] = ran.ok() ? 1 : 0;
  bios[vballs::dos_test::kExitCode] = ran.ok() ? child_exit_code() : 0;
  bios[vballs::dos_test::kBreakChecking] = break_checking_after ? 1 : 0;
  bios[vballs::dos_test::kVectorsKept] = vectors_kept ? 1 : 0;
  bios[vballs::dos_test::kTimerNormal] = largest_timer_count() > 4096 ? 1 : 0;

  Result file = create_file(dump_file());
  if (!file.ok()) return 1;
  write_handle(file.value, dump);
  close_handle(file.value);
  return 0;
}
