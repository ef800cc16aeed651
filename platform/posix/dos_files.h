#pragma once

// DOS-style files over POSIX: names found case-insensitively in the current
// directory, created in the letter case of the game's names, POSIX errors
// mapped to the run-time errors once, here. DOS has no symbolic links: a
// link at the name is refused, never followed, as is any other name that
// is no plain file ("Path/File access error", as for a directory).

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/platform.h"

namespace vballs::posix {

// `open_for_reading`: the handles then open for reading. A file created here
// may receive their bytes, so it is readable by no one they keep out.
platform::FileOpen open_dos_file(std::string_view name, platform::FileAccess access,
                                 std::span<const int> open_for_reading = {});
platform::FileRead read_dos_file(int handle, std::uint32_t offset, std::span<std::uint8_t> into);
RunError write_dos_file(int handle, std::uint32_t offset, std::span<const std::uint8_t> bytes);
platform::FileSize dos_file_size(int handle);
RunError close_dos_file(int handle);

}  // namespace vballs::posix
