// Fuzz target for the interpreter's command line: any bytes as the line
// after "/C". The command word and the parameters must be the line's own
// bytes, none lost and none made up, cut where a plain reading of the
// separators cuts them; whatever of it reaches the terminal in a message
// must be safe to show there.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "shell/command_line.h"
#include "shell/messages.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using vballs::fuzz::check;
using vballs::fuzz::ExactCopy;
using vballs::shell::CommandLine;
using vballs::shell::Parameters;
using vballs::shell::refuse_switches;
using vballs::shell::shown_safely;
using vballs::shell::split_command_line;
using vballs::shell::split_parameters;

constexpr std::string_view kSeparators = " \t,;=";

bool separator(char c) { return kSeparators.find(c) != std::string_view::npos; }

// The words of a tail: its longest runs without a separator.
std::vector<std::string> words_of(std::string_view tail) {
  std::vector<std::string> words;
  std::size_t at = 0;
  for (;;) {
    const std::size_t start = tail.find_first_not_of(kSeparators, at);
    if (start == std::string_view::npos) return words;
    const std::size_t end = std::min(tail.find_first_of(kSeparators, start), tail.size());
    words.emplace_back(tail.substr(start, end - start));
    at = end;
  }
}

// The length of the well-formed UTF-8 character at the start of `bytes`,
// by the table of well-formed byte sequences (Unicode 3.9, table 3-7), or 0.
std::size_t utf8_length(std::string_view bytes) {
  struct Form {
    unsigned char lead_min, lead_max;
    unsigned char second_min, second_max;
    std::size_t length;
  };
  constexpr Form kForms[] = {
      {0xC2, 0xDF, 0x80, 0xBF, 2}, {0xE0, 0xE0, 0xA0, 0xBF, 3}, {0xE1, 0xEC, 0x80, 0xBF, 3},
      {0xED, 0xED, 0x80, 0x9F, 3}, {0xEE, 0xEF, 0x80, 0xBF, 3}, {0xF0, 0xF0, 0x90, 0xBF, 4},
      {0xF1, 0xF3, 0x80, 0xBF, 4}, {0xF4, 0xF4, 0x80, 0x8F, 4},
  };
  if (bytes.size() < 2) return 0;
  const auto lead = static_cast<unsigned char>(bytes[0]);
  const auto second = static_cast<unsigned char>(bytes[1]);
  for (const Form& f : kForms) {
    if (lead < f.lead_min || lead > f.lead_max) continue;
    if (second < f.second_min || second > f.second_max || bytes.size() < f.length) return 0;
    for (std::size_t i = 2; i < f.length; ++i) {
      const auto next = static_cast<unsigned char>(bytes[i]);
      if (next < 0x80 || next > 0xBF) return 0;
    }
    return f.length;
  }
  return 0;
}

// Printable ASCII and UTF-8 characters from U+00A0 on as they are; each
// other byte, and each C1 control (C2 80 to C2 9F), as one '?'.
std::string shown_by_the_rules(std::string_view bytes) {
  std::string shown;
  while (!bytes.empty()) {
    const auto c = static_cast<unsigned char>(bytes[0]);
    std::size_t length = 1;
    if (c >= 0x20 && c < 0x7F) {
      shown += bytes[0];
    } else if (const std::size_t n = utf8_length(bytes);
               n != 0 && !(c == 0xC2 && static_cast<unsigned char>(bytes[1]) < 0xA0)) {
      shown += bytes.substr(0, n);
      length = n;
    } else {
      shown += '?';
      if (n != 0) length = n;
    }
    bytes.remove_prefix(length);
  }
  return shown;
}

void check_shown(std::string_view bytes, std::string_view input) {
  const std::string shown = shown_safely(ExactCopy(bytes).view());
  check(shown == shown_by_the_rules(bytes), "shown as the rules show it", input);
  for (unsigned char c : shown) {
    check(c >= 0x20 && c != 0x7F, "nothing shown is a control byte", input);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line = vballs::fuzz::text_of(data, size);
  const CommandLine split = split_command_line(ExactCopy(line).view());

  // The line is its leading separators, the command word and the tail.
  const std::size_t lead = std::min(line.find_first_not_of(kSeparators), line.size());
  check(std::string(line.substr(0, lead)) + split.command + split.tail == line,
        "leading separators, command word and tail make up the line", line);
  check(split.command.find_first_of(kSeparators) == std::string::npos &&
            split.command.find('/') == std::string::npos,
        "the command word holds no separator and no '/'", line);
  check(split.tail.empty() || separator(split.tail[0]) || split.tail[0] == '/',
        "the command word ends only at a separator, a '/' or the end", line);

  const Parameters parameters = split_parameters(ExactCopy(split.tail).view());
  std::vector<std::string> names;
  std::vector<std::string> switches;
  std::size_t word_bytes = 0;
  for (std::string& word : words_of(split.tail)) {
    word_bytes += word.size();
    (word[0] == '/' ? switches : names).push_back(std::move(word));
  }
  check(parameters.names == names, "the names are the tail's words without '/'", line);
  check(parameters.switches == switches, "the switches are the tail's words with '/'", line);
  std::size_t kept = 0;
  for (const std::string& word : parameters.names) kept += word.size();
  for (const std::string& word : parameters.switches) kept += word.size();
  std::size_t non_separators = 0;
  for (char c : split.tail) non_separators += separator(c) ? 0 : 1;
  check(kept == word_bytes && kept == non_separators,
        "every byte of the tail but the separators is in a parameter", line);

  std::ostringstream out;
  const bool refused = refuse_switches(parameters, out);
  check(refused == !switches.empty(), "refused exactly when a switch is given", line);
  const std::string wanted =
      refused ? "Invalid switch - " + shown_by_the_rules(switches.front()) + "\n" : "";
  check(out.str() == wanted, "the refusal names the first switch, shown safely", line);

  check_shown(line, line);
  return 0;
}
