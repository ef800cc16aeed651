#pragma once

// The program's environment block (its segment at PSP:2Ch): entries of
// "NAME=value" each ending in a NUL, the last followed by another NUL.

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace vballs::dos {

// Entry `index`, copied into `into` (the block lies outside the program's
// segment, where a near pointer cannot reach); an entry longer than `into`
// is cut to its size. None past the last entry.
std::optional<std::string_view> environment_entry(std::size_t index, std::span<char> into);

}  // namespace vballs::dos
