#pragma once

// The settings file that vballs writes to user.tmp before the road.

#include <string>
#include <string_view>

namespace vballs::test_support {

// The file for `ball_count_text`: the first 88 lines of `original` (lines
// end at a CR, with an LF after it, or at a Ctrl+Z; NUL bytes are dropped)
// that do not begin "NUMBALLS = ", then "NUMBALLS = " and the text, then two
// empty lines, each ending CR LF.
std::string rewritten_settings(std::string_view original, std::string_view ball_count_text);
// The copied lines alone, as the copy writes them before it ends: all of
// them for a file of 88 lines or more; for a shorter one those before its
// end, where the run ends with "Input past end of file".
std::string copied_settings(std::string_view original);

}  // namespace vballs::test_support
