#pragma once

// The platform's files through DOS handles, with the failures mapped once
// here: the extended error of AH=59h where DOS has it, and the failures
// that DOS put to the critical-error handler, which answers them itself.

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/platform.h"

namespace vballs::dos {

platform::FileOpen open_dos_file(std::string_view name, platform::FileAccess access);
// Find-first with every attribute: hidden and system files and
// directories count.
platform::EntryLookup find_dos_entry(std::string_view name);
platform::FileRead read_dos_file(int handle, std::uint32_t offset, std::span<std::uint8_t> into);
RunError write_dos_file(int handle, std::uint32_t offset, std::span<const std::uint8_t> bytes);
platform::FileSize dos_file_size(int handle);
RunError close_dos_file(int handle);

}  // namespace vballs::dos
