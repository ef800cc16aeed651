#include "tests/support/rewritten_settings.h"

namespace vballs::test_support {

namespace {

constexpr std::string_view kKeyPrefix = "NUMBALLS = ";

}  // namespace

std::string copied_settings(std::string_view original) {
  std::string out;
  std::size_t at = 0;
  for (int line_number = 1; line_number <= 88; ++line_number) {
    // A read that begins at the end, or at the Ctrl+Z that ends the file,
    // finds nothing: the copy ends there.
    if (at >= original.size() || original[at] == '\x1a') break;
    std::string line;
    bool took_lf = false;
    while (at < original.size()) {
      char c = original[at];
      if (c == '\x1a') break;
      ++at;
      if (c == '\r' && !took_lf) {
        if (at < original.size() && original[at] == '\n') ++at;
        break;
      }
      took_lf = c == '\n';
      if (c != '\0') line += c;
    }
    if (line.compare(0, kKeyPrefix.size(), kKeyPrefix) != 0) out += line + "\r\n";
  }
  return out;
}

std::string rewritten_settings(std::string_view original, std::string_view ball_count_text) {
  return copied_settings(original) + std::string(kKeyPrefix) + std::string(ball_count_text) +
         "\r\n\r\n\r\n";
}

}  // namespace vballs::test_support
