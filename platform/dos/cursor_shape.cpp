#include "platform/dos/cursor_shape.h"

namespace vballs::dos {
namespace {

constexpr std::uint8_t kCgaCellHeight = 8;
constexpr std::uint8_t kMdaCellHeight = 14;

std::uint16_t lines(int start, int end) {
  return static_cast<std::uint16_t>((start & 0x1F) << 8 | (end & 0x1F));
}

}  // namespace

CharacterCell character_cell(std::uint8_t height, std::uint8_t video_control, bool monochrome) {
  if (height == 0) return monochrome ? CharacterCell{kMdaCellHeight, false} : CharacterCell{};
  return CharacterCell{height, (video_control & 0x01) == 0};
}

std::uint16_t cursor_scan_lines(platform::CursorShape shape, CharacterCell cell,
                                std::uint16_t normal) {
  int height = cell.emulated || cell.height == 0 ? kCgaCellHeight : cell.height;
  switch (shape) {
    case platform::CursorShape::hidden:
      return kCursorOff;
    case platform::CursorShape::underline:
      return lines(height - 2, height - 1);
    case platform::CursorShape::half_block:
      return lines(height / 2, height - 1);
    case platform::CursorShape::normal:
      break;
  }
  return normal;
}

}  // namespace vballs::dos
