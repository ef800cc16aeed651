// Fuzz target for the interpreter's 8.3 names and wildcards: any bytes as a
// host file name (from the directory) and as a typed pattern (from the
// command line). The first input byte is the pattern's length; the pattern
// follows, and the rest is the file name.
//
// Names and patterns are read here as texts, field by field, without the
// 11-position form that the interpreter compares: which are valid, which
// names a pattern matches, and what a rename makes of a name.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/dos_name.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using vballs::fuzz::check;
using vballs::fuzz::ExactCopy;
using vballs::shell::dos_name_of;
using vballs::shell::dos_text;
using vballs::shell::DosName;
using vballs::shell::DosPattern;
using vballs::shell::matches;
using vballs::shell::parse_pattern;
using vballs::shell::renamed_host_name;

constexpr std::size_t kBase = 8;
constexpr std::size_t kExtension = 3;

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
std::string upper(std::string_view s) {
  std::string u;
  for (char c : s) u += upper(c);
  return u;
}

bool allowed(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 0x20 && byte != 0x7F &&
         std::string_view(" \"*+,./:;<=>?[\\]|").find(c) == std::string_view::npos;
}

struct Fields {
  std::string_view base;
  std::string_view extension;
  bool dot = false;
};

Fields fields_of(std::string_view text) {
  const std::size_t dot = text.find('.');
  if (dot == std::string_view::npos) return {text, {}, false};
  return {text.substr(0, dot), text.substr(dot + 1), true};
}

// 1 to 8 characters, optionally a dot and 1 to 3 more, none refused.
bool valid_name(std::string_view text) {
  const Fields f = fields_of(text);
  return !f.base.empty() && f.base.size() <= kBase && (!f.dot || !f.extension.empty()) &&
         f.extension.size() <= kExtension && std::all_of(f.base.begin(), f.base.end(), allowed) &&
         std::all_of(f.extension.begin(), f.extension.end(), allowed);
}

// One field of a pattern as it counts: the characters before its first '*'
// that fit the field, and whether a '*' fills the rest.
struct PatternField {
  std::string_view kept;
  bool star = false;
};

PatternField pattern_field(std::string_view typed, std::size_t width) {
  const std::size_t star = typed.find('*');
  const std::string_view before = typed.substr(0, star);
  return {before.substr(0, width), star != std::string_view::npos && before.size() < width};
}

// A base before the dot, at most one dot, and in each field only '?' and
// the characters of names up to a '*' (what follows that is ignored).
bool valid_pattern(std::string_view text) {
  const Fields f = fields_of(text);
  if (f.base.empty() || f.extension.find('.') != std::string_view::npos) return false;
  for (const std::string_view field : {f.base, f.extension}) {
    const std::string_view counted = field.substr(0, field.find('*'));
    for (char c : counted) {
      if (c != '?' && !allowed(c)) return false;
    }
  }
  return true;
}

bool field_matches(const PatternField& pattern, std::string_view name) {
  for (std::size_t i = 0; i < pattern.kept.size(); ++i) {
    if (pattern.kept[i] == '?') continue;  // any character, or none
    if (i >= name.size() || upper(name[i]) != upper(pattern.kept[i])) return false;
  }
  // Past what is kept the pattern holds blanks, which no name holds.
  return pattern.star || name.size() <= pattern.kept.size();
}

// A rename's field: '?' takes the source's character there (if it has
// one), every other character of the target stands as typed.
std::string renamed_field(const PatternField& target, std::string_view source, std::size_t width) {
  std::string out;
  for (std::size_t i = 0; i < width; ++i) {
    char c;
    if (i < target.kept.size()) {
      c = target.kept[i];
    } else if (target.star) {
      c = '?';
    } else {
      break;
    }
    if (c != '?') {
      out += c;
    } else if (i < source.size()) {
      out += source[i];
    }
  }
  return out;
}

std::optional<std::string> renamed_by_the_rules(std::string_view target, std::string_view source) {
  const Fields t = fields_of(target);
  const Fields s = fields_of(source);
  std::string base = renamed_field(pattern_field(t.base, kBase), s.base, kBase);
  std::string extension =
      renamed_field(pattern_field(t.extension, kExtension), s.extension, kExtension);
  if (base.empty()) return std::nullopt;
  std::string name = extension.empty() ? base : base + "." + extension;
  // The letters follow the source's case where it has only one.
  const bool any_upper =
      std::any_of(source.begin(), source.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
  const bool any_lower =
      std::any_of(source.begin(), source.end(), [](char c) { return c >= 'a' && c <= 'z'; });
  if (any_upper != any_lower) {
    for (char& c : name) c = any_upper ? upper(c) : lower(c);
  }
  return name;
}

std::string swapped_case(std::string_view text) {
  std::string swapped;
  for (char c : text) swapped += c >= 'a' && c <= 'z' ? upper(c) : lower(c);
  return swapped;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = vballs::fuzz::text_of(data, size);
  if (input.empty()) return 0;
  const std::size_t pattern_length =
      std::min<std::size_t>(static_cast<unsigned char>(input[0]), input.size() - 1);
  const std::string_view typed = input.substr(1, pattern_length);
  const std::string_view host = input.substr(1 + pattern_length);

  check(vballs::shell::dos_upper(ExactCopy(host).view()) == upper(host),
        "upper case is ASCII's only", input);

  const std::optional<DosName> name = dos_name_of(ExactCopy(host).view());
  check(name.has_value() == valid_name(host), "a file name is a DOS name exactly when valid",
        input);
  if (name) {
    check(dos_text(name->host) == host, "the name keeps the host's letters", input);
    check(dos_text(name->upper) == upper(host), "the name compares in upper case", input);
    const std::optional<DosName> other_case = dos_name_of(swapped_case(host));
    check(other_case && *other_case == *name, "case does not tell names apart", input);
    const std::optional<DosPattern> itself = parse_pattern(ExactCopy(host).view());
    check(itself && !itself->has_wildcards() && matches(*itself, *name),
          "a name is a pattern that matches itself", input);
  }

  const std::optional<DosPattern> pattern = parse_pattern(ExactCopy(typed).view());
  check(pattern.has_value() == valid_pattern(typed), "a pattern is read exactly when valid", input);
  if (!pattern) return 0;
  const Fields t = fields_of(typed);
  const PatternField base = pattern_field(t.base, kBase);
  const PatternField extension = pattern_field(t.extension, kExtension);
  const bool wild = base.star || extension.star || base.kept.find('?') != std::string_view::npos ||
                    extension.kept.find('?') != std::string_view::npos;
  check(pattern->has_wildcards() == wild, "a pattern has wildcards where it counts them", input);
  const bool everything = (base.star || base.kept.size() == kBase) &&
                          (extension.star || extension.kept.size() == kExtension) &&
                          base.kept.find_first_not_of('?') == std::string_view::npos &&
                          extension.kept.find_first_not_of('?') == std::string_view::npos;
  check(pattern->matches_everything() == everything, "a pattern matches everything when all '?'",
        input);
  if (!name) return 0;

  const Fields n = fields_of(host);
  check(matches(*pattern, *name) ==
            (field_matches(base, n.base) && field_matches(extension, n.extension)),
        "a pattern matches the names that the wildcard rules match", input);

  const std::optional<std::string> renamed = renamed_host_name(*name, *pattern);
  const std::optional<std::string> want = renamed_by_the_rules(typed, host);
  check(renamed == want, "a rename builds the name that the rules build", input);
  if (!renamed) return 0;
  const std::optional<DosName> renamed_name = dos_name_of(*renamed);
  check(renamed_name.has_value(), "a rename gives a valid 8.3 name", input);
  if (!pattern->has_wildcards()) {
    check(renamed_name->upper == pattern->upper, "a rename without wildcards gives its target",
          input);
  }
  return 0;
}
