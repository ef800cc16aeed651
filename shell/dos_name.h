#pragma once

// DOS 8.3 names and wildcards, as the DOS kernel compares them: a name is
// held as its 8 + 3 characters, upper-cased and padded with blanks, and a
// pattern as the same 11 positions with '?' where any character (the blank
// padding included) will do.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dos_file_name.h"
#include "platform/dos_name_case.h"

namespace vballs::shell {

inline constexpr std::size_t kBaseLength = platform::kDosBaseLength;
inline constexpr std::size_t kExtensionLength = platform::kDosExtensionLength;
inline constexpr std::size_t kFieldsLength = kBaseLength + kExtensionLength;

// The 11 positions: base name, then extension, blank-padded.
using NameFields = std::array<char, kFieldsLength>;

// A file's name as DOS sees it. Holds the host's letters as they are
// (`host`) and the upper-cased ones that comparisons use (`upper`).
struct DosName {
  NameFields upper{};
  NameFields host{};

  bool operator==(const DosName& other) const { return upper == other.upper; }
};

// The DOS name of a host file name, or nothing when the host name is no DOS
// file name by platform::is_dos_file_name (the rule the launcher's file
// layer keeps too): 1 to 8 characters, optionally a dot and 1 to 3 more,
// none of them a control byte, DEL, a blank or one of
// " * + , . / : ; < = > ? [ \ ] |  Letters may be in either case: "user.txt"
// and "USER.TXT" are the same name; "verylongname.txt", ".profile" and
// "a.b.c" are no DOS names.
std::optional<DosName> dos_name_of(std::string_view host_name);

// A name or wildcard pattern typed in a command, read as DOS reads it: upper
// case; '*' fills the rest of its field with '?' and what follows it in that
// field is ignored ("A*B.TXT" is "A*.TXT"); characters beyond a field's size
// are dropped ("VERYLONGNAME.TXT" is "VERYLONG.TXT"); without a dot the
// extension is blank, so "SCORE*" matches only names without an extension.
// `typed` keeps the characters as they were typed, for names that are built
// from the pattern (a rename's target).
struct DosPattern {
  NameFields upper{};
  NameFields typed{};

  bool has_wildcards() const;
  // "*.*" and the like: every position a '?'.
  bool matches_everything() const;
};

// Nothing for a pattern DOS would refuse: empty, an empty base name before
// the dot (".TXT"), a second dot, or a character that no name may hold.
std::optional<DosPattern> parse_pattern(std::string_view typed);

bool matches(const DosPattern& pattern, const DosName& name);

// The name that a rename with the target `target` gives to `source`, as
// DOS's REN builds it: a '?' of the target takes the source's character in
// that position, any other position the target's own. Its letters follow the
// source's case: a source whose letters are all upper case gives an upper-case
// name, all lower case a lower-case one, and a mixed one keeps the letters as
// they come (so USER.TXT renamed to user.bak becomes USER.BAK). Nothing when
// the result has an empty base name.
std::optional<std::string> renamed_host_name(const DosName& source, const DosPattern& target);

// "USER.TXT" for the fields of USER.TXT: the upper-case name with its dot.
std::string dos_text(const NameFields& fields);

// ASCII upper case, by platform::dos_upper: bytes from 128 on are left as
// they are.
using platform::dos_upper;
std::string dos_upper(std::string_view text);

}  // namespace vballs::shell
