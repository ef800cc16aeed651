#pragma once

// DOS-style files over POSIX: names found case-insensitively in the current
// directory, created in the letter case of the game's names, POSIX errors
// mapped to the run-time errors once, here.

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/platform.h"

namespace vballs::posix {

platform::FileOpen open_dos_file(std::string_view name, platform::FileAccess access);
platform::FileRead read_dos_file(int handle, std::uint32_t offset, std::span<std::uint8_t> into);
RunError write_dos_file(int handle, std::uint32_t offset, std::span<const std::uint8_t> bytes);
platform::FileSize dos_file_size(int handle);
RunError close_dos_file(int handle);

}  // namespace vballs::posix
