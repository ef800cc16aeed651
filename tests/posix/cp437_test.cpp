#include "platform/posix/terminal/cp437.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace vballs::posix {
namespace {

char32_t decode_utf8(std::string_view s) {
  auto b = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(s[i])); };
  if (s.size() == 1) return b(0);
  if (s.size() == 2) return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
  return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
}

// The C library's own IBM437 table, an independent source for the upper
// half (it maps the lower codes to control characters, not glyphs).
std::string iconv_ibm437(unsigned char code) {
  iconv_t cd = iconv_open("UTF-8", "IBM437");
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  char in[1] = {static_cast<char>(code)};
  char out[8] = {};
  char* in_p = in;
  char* out_p = out;
  std::size_t in_left = 1;
  std::size_t out_left = sizeof out;
  iconv(cd, &in_p, &in_left, &out_p, &out_left);
  iconv_close(cd);
  return std::string(out, sizeof out - out_left);
}

TEST(Cp437, UpperHalfIsTheIbm437Table) {
  if (iconv_ibm437(0x80).empty()) GTEST_SKIP() << "no IBM437 converter in this C library";
  for (int code = 0x80; code <= 0xFF; ++code) {
    EXPECT_EQ(cp437_utf8(static_cast<std::uint8_t>(code)),
              iconv_ibm437(static_cast<unsigned char>(code)))
        << "code 0x" << std::hex << code;
  }
}

TEST(Cp437, GlyphsOfTheLowCodes) {
  struct Case {
    std::uint8_t code;
    char32_t expected;
  } cases[] = {
      {0x00, U' '},       // blank on the PC
      {0x01, U'\u263A'},  // white smiling face
      {0x02, U'\u263B'},  // black smiling face, the title's
      {0x03, U'\u2665'},  // heart
      {0x07, U'\u2022'},  // bullet, not the bell
      {0x08, U'\u25D8'},  // inverse bullet, not backspace
      {0x0A, U'\u25D9'},  // inverse circle, not a line feed
      {0x0D, U'\u266A'},  // note, not a carriage return
      {0x1A, U'\u2192'},  // right arrow
      {0x1B, U'\u2190'},  // left arrow, not Esc
      {0x1F, U'\u25BC'},  // down triangle
      {0x7F, U'\u2302'},  // house, not delete
      {0x9D, U'\u00A5'},  // yen, the title's
      {0xFF, U'\u00A0'},  // no-break space
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cp437_code_point(c.code), c.expected) << "code " << int{c.code};
    EXPECT_EQ(decode_utf8(cp437_utf8(c.code)), c.expected) << "code " << int{c.code};
  }
}

TEST(Cp437, NoCodeComesOutAsAControlByte) {
  for (int code = 0; code < 256; ++code) {
    std::string_view utf8 = cp437_utf8(static_cast<std::uint8_t>(code));
    ASSERT_FALSE(utf8.empty());
    for (char byte : utf8) {
      unsigned char b = static_cast<unsigned char>(byte);
      EXPECT_TRUE(b >= 0x20 && b != 0x7F) << "code " << code;
    }
    EXPECT_EQ(decode_utf8(utf8), cp437_code_point(static_cast<std::uint8_t>(code)));
    if (code >= 0x20 && code < 0x7F) {
      EXPECT_EQ(utf8, std::string(1, static_cast<char>(code)));
    }
  }
}

TEST(Cp437, AsciiStandInsArePrintable) {
  for (int code = 0; code < 256; ++code) {
    char c = cp437_ascii(static_cast<std::uint8_t>(code));
    EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "code " << code;
    if (code >= 0x20 && code < 0x7F) {
      EXPECT_EQ(c, static_cast<char>(code));
    }
  }
  struct Case {
    std::uint8_t code;
    char expected;
  } cases[] = {
      {0x82, 'e'},  // e acute
      {0x8E, 'A'},  // A diaeresis
      {0x9A, 'U'},  // U diaeresis
      {0x9D, 'Y'},  // yen
      {0xA4, 'n'},  // n tilde
      {0xB3, '|'},  // light vertical
      {0xC4, '-'},  // light horizontal
      {0xC5, '+'},  // light cross
      {0xCD, '='},  // double horizontal
      {0xDB, '#'},  // full block
      {0xE1, 'B'},  // sharp s
      {0xFF, ' '},  // no-break space
  };
  for (const Case& c : cases) EXPECT_EQ(cp437_ascii(c.code), c.expected) << "code " << int{c.code};
}

}  // namespace
}  // namespace vballs::posix
