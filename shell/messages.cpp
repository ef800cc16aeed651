/*
 * Makes text fit for a terminal by going through it once from the front. Each step takes one ASCII
 * byte or asks the UTF-8 decoder for the length and code point of the sequence there, then either
 * copies the bytes or puts one question mark in their place. The result is never longer than the
 * input.
 */
#include "shell/messages.h"

#include <cstdint>

namespace vballs::shell {
namespace {

// The length of the well-formed UTF-8 sequence at `at` and its code point,
// or 0 when the bytes there are not one.
std::size_t utf8_sequence(std::string_view bytes, std::size_t at, std::uint32_t& code_point) {
  const auto lead = static_cast<unsigned char>(bytes[at]);
  std::size_t length = 0;
  std::uint32_t minimum = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, minimum = 0x80, code_point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, minimum = 0x800, code_point = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, minimum = 0x10000, code_point = lead & 0x07;
  } else {
    return 0;
  }
  if (at + length > bytes.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(bytes[at + i]);
    if ((next & 0xC0) != 0x80) return 0;
    code_point = (code_point << 6) | (next & 0x3F);
  }
  const bool surrogate = code_point >= 0xD800 && code_point <= 0xDFFF;
  // The minimum refuses a character written in more bytes than it needs: E0 80 AF decodes to 0x2F,
  // below the 0x800 where three bytes start.
  if (code_point < minimum || code_point > 0x10FFFF || surrogate) return 0;
  return length;
}

}  // namespace

std::string shown_safely(std::string_view bytes) {
  std::string shown;
  shown.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    const auto byte = static_cast<unsigned char>(bytes[at]);
    if (byte < 0x80) {
      shown += (byte >= 0x20 && byte < 0x7F) ? bytes[at] : '?';
      ++at;
      continue;
    }
    std::uint32_t code_point = 0;
    const std::size_t length = utf8_sequence(bytes, at, code_point);
    // Only one byte is skipped, so a good character after a broken one survives: C3 41 becomes ?A.
    if (length == 0) {
      shown += '?';
      ++at;
      continue;
    }
    if (code_point < 0xA0) {
      shown += '?';  // a C1 control, which some terminals obey
    } else {
      shown.append(bytes.substr(at, length));
    }
    at += length;
  }
  return shown;
}

}  // namespace vballs::shell
