#pragma once

// What a DOS error means to the run: the one place where DOS's error codes
// (the extended codes of AH=59h, or AX under DOS 2) and the critical-error
// handler's codes become run-time errors.

#include <cstdint>

#include "platform/run_error.h"

namespace vballs::dos {

// The file operation that failed: DOS gives "access denied" for a
// read-only file, a full directory and a directory in the way alike, and
// the operation tells them apart.
enum class FileStep : std::uint8_t {
  open_for_reading,
  open_for_appending,  // an existing file, with read and write access
  create,              // the file to append to did not exist
  look_up,             // whether an entry of a name is there
  read,
  write,
  close,
};

RunError file_error(FileStep step, std::uint16_t dos_error);

// The code that DOS hands the critical-error handler (int 24h, DI's low
// byte) for a disk or device failure.
RunError critical_error(std::uint8_t code);

// EXEC (AH=4Bh) could not start the command interpreter.
RunError start_error(std::uint16_t dos_error);

// DOS error codes that the program looks at by name.
inline constexpr std::uint16_t kFileNotFound = 2;
inline constexpr std::uint16_t kNoMoreFiles = 18;
inline constexpr std::uint16_t kFailOnCriticalError = 83;

}  // namespace vballs::dos
