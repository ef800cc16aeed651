#pragma once

// The bytes of a tty read with PARMRK: a BREAK arrives as FF 00 00 (on the
// Linux console, Ctrl+Pause makes one), a byte the line damaged as FF 00 X,
// and a real FF byte as FF FF. A mark may be split across reads.

#include <cstdint>
#include <deque>
#include <span>

namespace vballs::posix {

// One unit of terminal input: a byte 0-255, or kBreakUnit.
using InputUnit = std::uint16_t;
inline constexpr InputUnit kBreakUnit = 0x100;

class ParmrkFilter {
 public:
  // Without `parmrk` every byte is itself.
  explicit ParmrkFilter(bool parmrk) : parmrk_(parmrk) {}

  // Appends the units of `bytes` to `out`; the start of a mark is held.
  void feed(std::span<const std::uint8_t> bytes, std::deque<InputUnit>& out);
  // Gives up on a held start of a mark: a lone FF counts as the byte FF.
  void flush(std::deque<InputUnit>& out);
  bool holding() const { return marked_ != 0; }

 private:
  bool parmrk_;
  int marked_ = 0;  // bytes of a mark seen: 1 after FF, 2 after FF 00
};

}  // namespace vballs::posix
