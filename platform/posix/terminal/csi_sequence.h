#pragma once

// The parts of one complete control sequence from a terminal, ESC [ ... F:
// a private marker, numeric parameters (with sub-parameters after colons),
// intermediate bytes and the final byte.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace vballs::posix {

struct CsiSequence {
  static constexpr int kMaxParams = 8;
  static constexpr int kAbsent = -1;  // an empty parameter: its default
  char marker = 0;                    // '<', '=', '>' or '?' before the parameters; 0: none
  bool intermediates = false;         // bytes 0x20-0x2F before the final byte
  char final_byte = 0;
  int count = 0;                         // parameters given (CSI 1;5R has 2, CSI A has 0)
  std::array<int, kMaxParams> params{};  // the first kMaxParams of them
  // The first sub-parameter of the second parameter (the kitty protocol's
  // event type: 1 press, 2 repeat, 3 release); kAbsent when none is given.
  int event_type = kAbsent;

  // params[i], or `fallback` when absent or not given.
  int param(int i, int fallback) const {
    return i < count && i < kMaxParams && params[i] != kAbsent ? params[i] : fallback;
  }
};

// `sequence` is ESC [ ... final. None for a sequence no terminal sends as a
// key or a reply: a number of more than 7 digits (no key code or screen
// position has that many).
std::optional<CsiSequence> parse_csi(std::string_view sequence);

// The sequence again without marker, intermediates or sub-parameters:
// "\x1b[97;5:1u" gives "\x1b[97;5u". Needs count <= kMaxParams.
std::string plain_csi(const CsiSequence& csi);

}  // namespace vballs::posix
