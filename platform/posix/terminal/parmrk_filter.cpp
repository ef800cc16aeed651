#include "platform/posix/terminal/parmrk_filter.h"

namespace vballs::posix {

void ParmrkFilter::feed(std::span<const std::uint8_t> bytes, std::deque<InputUnit>& out) {
  for (const std::uint8_t byte : bytes) {
    if (!parmrk_) {
      out.push_back(byte);
      continue;
    }
    switch (marked_) {
      case 0:
        if (byte == 0xFF) {
          marked_ = 1;
        } else {
          out.push_back(byte);
        }
        break;
      case 1:
        if (byte == 0x00) {
          marked_ = 2;
        } else {
          // FF FF is a real FF. Anything else after FF is no mark the tty
          // makes; both bytes are taken as they are.
          out.push_back(0xFF);
          if (byte != 0xFF) out.push_back(byte);
          marked_ = 0;
        }
        break;
      default:
        // FF 00 00 is a BREAK; FF 00 X is a byte the line damaged, which is
        // no key anyone pressed.
        if (byte == 0x00) out.push_back(kBreakUnit);
        marked_ = 0;
        break;
    }
  }
}

void ParmrkFilter::flush(std::deque<InputUnit>& out) {
  if (marked_ == 1) out.push_back(0xFF);
  marked_ = 0;
}

}  // namespace vballs::posix
