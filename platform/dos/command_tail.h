#pragma once

// The command tail that EXEC hands the command interpreter: a count byte,
// " /C ", the command line and a CR, which the count leaves out. It must fit
// the 128 bytes at PSP:80h of the interpreter.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vballs::dos {

inline constexpr std::size_t kTailBytes = 128;
using CommandTail = std::array<std::uint8_t, kTailBytes>;

// None when the line does not fit, or holds a CR (which would end it early).
std::optional<CommandTail> command_tail(std::string_view command_line);

// The interpreter's name as EXEC takes it: the characters and a NUL.
inline constexpr std::size_t kProgramNameBytes = 128;
using ProgramName = std::array<char, kProgramNameBytes>;
std::optional<ProgramName> program_name(std::string_view interpreter);

}  // namespace vballs::dos
