#include "shell/dos_name.h"

#include <algorithm>
#include <span>

namespace vballs::shell {
namespace {

constexpr char kPadding = ' ';

using platform::allowed_in_dos_name;
using platform::dos_lower;
using platform::is_dos_lower_letter;
using platform::is_dos_upper_letter;

// Fills one field of a pattern from its typed text; false on a character
// that no name may hold.
bool fill_pattern_field(std::string_view typed, std::span<char> upper, std::span<char> as_typed) {
  std::size_t at = 0;
  for (const char c : typed) {
    if (c == '*') {
      for (; at < upper.size(); ++at) upper[at] = as_typed[at] = '?';
      break;
    }
    if (c != '?' && !allowed_in_dos_name(c)) return false;
    if (at < upper.size()) {
      upper[at] = dos_upper(c);
      as_typed[at] = c;
      ++at;
    }
  }
  return true;
}

enum class LetterCase { upper, lower, as_is };

LetterCase letter_case_of(const NameFields& host) {
  const bool any_lower = std::any_of(host.begin(), host.end(), is_dos_lower_letter);
  const bool any_upper = std::any_of(host.begin(), host.end(), is_dos_upper_letter);
  if (any_upper && !any_lower) return LetterCase::upper;
  if (any_lower && !any_upper) return LetterCase::lower;
  return LetterCase::as_is;
}

}  // namespace

std::string dos_upper(std::string_view text) {
  std::string upper(text);
  std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return dos_upper(c); });
  return upper;
}

std::optional<DosName> dos_name_of(std::string_view host_name) {
  if (!platform::is_dos_file_name(host_name)) return std::nullopt;
  const std::size_t dot = host_name.find('.');
  const std::string_view base = host_name.substr(0, dot);
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view{} : host_name.substr(dot + 1);

  DosName name;
  name.host.fill(kPadding);
  std::copy(base.begin(), base.end(), name.host.begin());
  std::copy(extension.begin(), extension.end(), name.host.begin() + kBaseLength);
  std::transform(name.host.begin(), name.host.end(), name.upper.begin(),
                 [](char c) { return dos_upper(c); });
  return name;
}

bool DosPattern::has_wildcards() const {
  return std::find(upper.begin(), upper.end(), '?') != upper.end();
}

bool DosPattern::matches_everything() const {
  return std::all_of(upper.begin(), upper.end(), [](char c) { return c == '?'; });
}

std::optional<DosPattern> parse_pattern(std::string_view typed) {
  const std::size_t dot = typed.find('.');
  const std::string_view base = typed.substr(0, dot);
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view{} : typed.substr(dot + 1);
  if (base.empty() || extension.find('.') != std::string_view::npos) return std::nullopt;

  DosPattern pattern;
  pattern.upper.fill(kPadding);
  pattern.typed.fill(kPadding);
  const std::span upper(pattern.upper);
  const std::span as_typed(pattern.typed);
  if (!fill_pattern_field(base, upper.first(kBaseLength), as_typed.first(kBaseLength)) ||
      !fill_pattern_field(extension, upper.last(kExtensionLength), as_typed.last(kExtensionLength)))
    return std::nullopt;
  return pattern;
}

bool matches(const DosPattern& pattern, const DosName& name) {
  for (std::size_t i = 0; i < kFieldsLength; ++i) {
    if (pattern.upper[i] != '?' && pattern.upper[i] != name.upper[i]) return false;
  }
  return true;
}

std::optional<std::string> renamed_host_name(const DosName& source, const DosPattern& target) {
  const LetterCase letter_case = letter_case_of(source.host);
  auto built = [&](std::size_t from, std::size_t length) {
    std::string field;
    for (std::size_t i = from; i < from + length; ++i) {
      const char c = target.upper[i] == '?' ? source.host[i] : target.typed[i];
      if (c == kPadding) continue;
      switch (letter_case) {
        case LetterCase::upper:
          field += dos_upper(c);
          break;
        case LetterCase::lower:
          field += dos_lower(c);
          break;
        case LetterCase::as_is:
          field += c;
          break;
      }
    }
    return field;
  };
  const std::string base = built(0, kBaseLength);
  const std::string extension = built(kBaseLength, kExtensionLength);
  if (base.empty()) return std::nullopt;
  return extension.empty() ? base : base + '.' + extension;
}

std::string dos_text(const NameFields& fields) {
  std::string text;
  for (std::size_t i = 0; i < kBaseLength && fields[i] != kPadding; ++i) text += fields[i];
  if (fields[kBaseLength] != kPadding) {
    text += '.';
    for (std::size_t i = kBaseLength; i < kFieldsLength && fields[i] != kPadding; ++i)
      text += fields[i];
  }
  return text;
}

}  // namespace vballs::shell
