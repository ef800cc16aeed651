#include "tests/dos/screen_compare.h"

#include <sstream>

#include "platform/posix/terminal/cp437.h"

namespace vballs::dos_test {

std::string differences(const DumpedScreen& dos, const test_support::VtermScreen& posix) {
  std::ostringstream out;
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      char32_t glyph = posix::cp437_code_point(dos.code(row, column));
      test_support::ScreenCell cell = posix.cell(row, column);
      const std::uint8_t shown_bits = dos.code(row, column) == ' ' ? 0xF0 : 0xFF;
      if (glyph != cell.glyph ||
          (dos.attribute(row, column) & shown_bits) != (cell.attribute() & shown_bits)) {
        out << "row " << row << " column " << column << ": DOS code " << int{dos.code(row, column)}
            << " attribute " << std::hex << int{dos.attribute(row, column)} << ", POSIX U+"
            << static_cast<std::uint32_t>(cell.glyph) << " attribute " << int{cell.attribute()}
            << std::dec << "\n";
      }
    }
  }
  return out.str();
}

}  // namespace vballs::dos_test
