#pragma once

// The letter case of DOS names, the one rule for the host's open-file
// table, the POSIX file layer and vballs-shell. DOS compares file names in
// upper case, and only the ASCII letters have a case: bytes from 128 on are
// left and compared as they are. DOS's own upper-casing of those follows
// the country's code page; applied to a host's names (UTF-8 ones, most
// often) it would make different names one and rename files, so the host's
// files are found by their own bytes (docs/dos-names.md).
// Freestanding, for the DOS build too.

#include <cstddef>
#include <string_view>

namespace vballs::platform {

constexpr bool is_dos_upper_letter(char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool is_dos_lower_letter(char c) { return c >= 'a' && c <= 'z'; }

constexpr char dos_upper(char c) {
  return is_dos_lower_letter(c) ? static_cast<char>(c - 'a' + 'A') : c;
}

// The other way, for names that follow the host's lower-case files.
constexpr char dos_lower(char c) {
  return is_dos_upper_letter(c) ? static_cast<char>(c - 'A' + 'a') : c;
}

// "user.txt" and "USER.TXT" are the same name; "user.txt" and "user.tx" not.
constexpr bool same_dos_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (dos_upper(a[i]) != dos_upper(b[i])) return false;
  }
  return true;
}

}  // namespace vballs::platform
