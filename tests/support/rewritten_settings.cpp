#include "tests/support/rewritten_settings.h"

namespace vballs::test_support {

std::string rewritten_settings(std::string_view original, std::string_view ball_count_text) {
  constexpr std::string_view kKeyPrefix = "NUMBALLS = ";
  std::string out;
  std::size_t at = 0;
  bool ended = false;
  for (int line_number = 1; line_number <= 88 && !ended; ++line_number) {
    std::string line;
    bool took_lf = false;
    while (at < original.size()) {
      char c = original[at];
      if (c == '\x1a') {
        ended = true;
        break;
      }
      ++at;
      if (c == '\r' && !took_lf) {
        if (at < original.size() && original[at] == '\n') ++at;
        break;
      }
      took_lf = c == '\n';
      if (c != '\0') line += c;
    }
    if (at >= original.size()) ended = true;
    if (line.compare(0, kKeyPrefix.size(), kKeyPrefix) != 0) out += line + "\r\n";
  }
  out += std::string(kKeyPrefix) + std::string(ball_count_text) + "\r\n\r\n\r\n";
  return out;
}

}  // namespace vballs::test_support
