#include "platform/posix/dos_files.h"

namespace vballs::posix {

// Stub, to be replaced by the DOS-style files.
platform::FileOpen open_dos_file(std::string_view, platform::FileAccess) {
  return {-1, RunError::file_not_found};
}
platform::FileRead read_dos_file(int, std::uint32_t, std::span<std::uint8_t>) { return {}; }
RunError write_dos_file(int, std::uint32_t, std::span<const std::uint8_t>) {
  return RunError::device_io_error;
}
platform::FileSize dos_file_size(int) { return {}; }
RunError close_dos_file(int) { return RunError::none; }

}  // namespace vballs::posix
