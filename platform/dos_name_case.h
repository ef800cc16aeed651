#pragma once

// DOS compares file names in upper case, and only the ASCII letters have a
// case: bytes from 128 on are compared as they are, as DOS compares them
// without a country table. Shared by the host's open-file table and the
// platforms that look names up.

#include <cstddef>
#include <string_view>

namespace vballs::platform {

constexpr char dos_upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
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
