#include "platform/dos/text_mode.h"

namespace vballs::dos {
namespace {

constexpr std::uint16_t kColumns = 80;
constexpr std::uint8_t kRowsLessOne = 24;

}  // namespace

std::optional<TextMode> text_mode_of(std::uint8_t mode_byte, std::uint16_t columns) {
  if (columns != kColumns) return std::nullopt;
  switch (mode_byte & 0x7F) {
    case kColourText80:
      return TextMode{kColourText80, 0xB800, false};
    case kMonochromeText80:
      return TextMode{kMonochromeText80, 0xB000, true};
    default:
      return std::nullopt;
  }
}

bool showing(const TextMode& wanted, std::uint8_t mode_byte, std::uint16_t columns,
             std::uint8_t rows_less_one) {
  std::optional<TextMode> found = text_mode_of(mode_byte, columns);
  bool rows_25 = rows_less_one == 0 || rows_less_one == kRowsLessOne;
  return found && found->mode == wanted.mode && rows_25;
}

}  // namespace vballs::dos
