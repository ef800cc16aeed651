#pragma once

// Which names are DOS file names: the bytes a name may hold and its 8.3
// shape, the one rule for the host's file opens, the POSIX file layer and
// vballs-shell, so that a name one of them takes is a name for all of them.
// Freestanding, for the DOS build too.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vballs::platform {

inline constexpr std::size_t kDosBaseLength = 8;
inline constexpr std::size_t kDosExtensionLength = 3;

// The ASCII bytes that no DOS file name holds: the control bytes, DEL, the
// blank and  " * + , . / : ; < = > ? [ \ ] |  (the dot only parts the base
// name from the extension). A bit for each, so that the DOS build's check
// is a table look-up.
namespace detail {

struct RefusedAscii {
  std::uint32_t bits[4] = {};
  constexpr bool has(unsigned char byte) const { return (bits[byte >> 5] >> (byte & 31)) & 1; }
};

constexpr RefusedAscii refused_ascii() {
  RefusedAscii refused;
  const auto add = [&](unsigned char byte) {
    refused.bits[byte >> 5] |= std::uint32_t{1} << (byte & 31);
  };
  for (unsigned char byte = 0; byte < 0x20; ++byte) add(byte);
  for (char c : std::string_view(" \"*+,./:;<=>?[\\]|\x7F")) add(static_cast<unsigned char>(c));
  return refused;
}

inline constexpr RefusedAscii kRefusedAscii = refused_ascii();

}  // namespace detail

// A byte that a DOS file name may hold. Bytes from 128 on are taken, as DOS
// takes them, whatever they show in the code page; so is 0xE5 as the first
// byte, which DOS takes too (a FAT directory keeps it as 05h, as 0xE5 there
// marks a deleted entry; a host's directory has no such mark).
// docs/dos-names.md says why.
constexpr bool allowed_in_dos_name(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 0x80 || !detail::kRefusedAscii.has(byte);
}

constexpr bool all_allowed_in_dos_name(std::string_view text) {
  for (char c : text) {
    if (!allowed_in_dos_name(c)) return false;
  }
  return true;
}

// A name DOS could have written: 1 to 8 allowed bytes, optionally a dot and
// 1 to 3 more, in either letter case. "user.txt" and "USER.TXT" are DOS
// names; "verylongname.txt", ".profile", "user." and "a.b.c" are not.
constexpr bool is_dos_file_name(std::string_view name) {
  const std::size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  if (base.empty() || base.size() > kDosBaseLength || !all_allowed_in_dos_name(base)) return false;
  if (dot == std::string_view::npos) return true;
  const std::string_view extension = name.substr(dot + 1);
  return !extension.empty() && extension.size() <= kDosExtensionLength &&
         all_allowed_in_dos_name(extension);
}

}  // namespace vballs::platform
