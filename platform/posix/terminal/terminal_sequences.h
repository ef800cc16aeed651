#pragma once

// The escape sequences the terminal writes of its own, beside the picture
// (which the screen writer makes): the questions asked of the terminal and
// the kitty keyboard protocol's push and pop. One definition for the main
// thread and the signal handlers alike, which push and pop the same flag.

#include <string_view>

namespace vballs::posix::terminal_sequences {

// Asked at the start: the kitty keyboard protocol's flags, the cursor style
// (DECRQSS for DECSCUSR), then DA1, which every terminal answers, as the
// fence after which no answer to the others will come.
inline constexpr std::string_view kKittyQuery = "\x1b[?u";
inline constexpr std::string_view kCursorStyleQuery = "\x1bP$q q\x1b\\";
inline constexpr std::string_view kDeviceAttributesQuery = "\x1b[c";

// Where the cursor is (CPR, CSI 6n).
inline constexpr std::string_view kCursorQuery = "\x1b[6n";

// The kitty keyboard protocol's flag 1 (disambiguate escape codes) pushed
// on the terminal's stack of flags, and popped off it again.
inline constexpr std::string_view kKittyPush = "\x1b[>1u";
inline constexpr std::string_view kKittyPop = "\x1b[<u";

}  // namespace vballs::posix::terminal_sequences
