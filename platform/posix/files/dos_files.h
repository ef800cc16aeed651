#pragma once

// DOS-style files over POSIX: names found case-insensitively in the current
// directory, created in the letter case of the game's names, POSIX errors
// mapped to the run-time errors once, here. DOS has no symbolic links: a
// link at the name is refused, never followed, as is any other name that
// is no plain file and a name that two entries share in two letter cases
// ("Path/File access error", as for a directory). A file appended to must
// be the player's alone ("Permission denied" otherwise).

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/platform.h"

namespace vballs::posix {

// `open_for_reading`: the handles then open for reading. A file created here
// may receive their bytes, so it is readable by no one they keep out.
platform::FileOpen open_dos_file(std::string_view name, platform::FileAccess access,
                                 std::span<const int> open_for_reading = {});
// Whether the name's directory holds an entry of that DOS name, of any
// kind (a link, a directory, a FIFO too); a name it holds in two letter
// cases is refused as the opens refuse it.
platform::EntryLookup find_dos_entry(std::string_view name);
platform::FileRead read_dos_file(int handle, std::uint32_t offset, std::span<std::uint8_t> into);
RunError write_dos_file(int handle, std::uint32_t offset, std::span<const std::uint8_t> bytes);
platform::FileSize dos_file_size(int handle);
RunError close_dos_file(int handle);

}  // namespace vballs::posix
