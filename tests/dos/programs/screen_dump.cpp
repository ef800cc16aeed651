// DUMP.COM: runs VBALLS.COM with the handles it was given (so that
// "DUMP.COM < KEYS.TXT > OUT.TXT" redirects VBALLS.COM's) and, when it
// returns, writes SCREEN.DAT: the 4000 bytes of the text page, then the
// BIOS data of the display, then VBALLS.COM's exit code (see screen_dump.h).

#include "tests/dos/programs/screen_dump.h"

#include <cstdint>

#include "platform/dos/dos_calls.h"
#include "platform/dos/machine.h"

namespace {

using namespace vballs::dos;

constexpr char kProgram[] = "VBALLS.COM";
constexpr char kDumpFile[] = "SCREEN.DAT";
constexpr std::uint8_t kEmptyTail[] = {0, 13};

}  // namespace

int main(int, char**) {
  Result ran = execute(kProgram, kEmptyTail);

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

  Result file = create_file(kDumpFile);
  if (!file.ok()) return 1;
  write_handle(file.value, dump);
  close_handle(file.value);
  return 0;
}
