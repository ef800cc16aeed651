#pragma once

// Code page 437 as the PC's character generator draws it: every code 0-255
// is a glyph (the codes below 32 and 127 too, never control characters),
// given as its Unicode character and as a plain ASCII stand-in for
// terminals whose locale is not UTF-8.

#include <cstdint>
#include <string_view>

namespace vballs::posix {

// The Unicode character of the glyph: 0x02 is U+263B, 0x9D is U+00A5,
// 0x7F is U+2302. Code 0 is blank on the PC and maps to U+0020.
char32_t cp437_code_point(std::uint8_t code);

// The glyph in UTF-8, one to three bytes.
std::string_view cp437_utf8(std::uint8_t code);

// A printable ASCII character (0x20-0x7E) that stands for the glyph: the
// letter without its accent, '+', '-', '|' and '=' for box drawing, '#' for
// shades and blocks. Codes 32-126 stand for themselves.
char cp437_ascii(std::uint8_t code);

}  // namespace vballs::posix
