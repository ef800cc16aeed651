#include "platform/dos/bios_key.h"

namespace vballs::dos {

platform::Key key_of_bios_word(std::uint16_t word) {
  auto code = static_cast<std::uint8_t>(word);
  auto scan = static_cast<std::uint8_t>(word >> 8);
  if (code == 0 || (code == 0xE0 && scan != 0)) return platform::Key{0, scan};
  return platform::Key{code, 0};
}

}  // namespace vballs::dos
