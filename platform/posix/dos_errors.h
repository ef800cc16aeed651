#pragma once

// What a POSIX error means to the run: the one table through which the
// POSIX platform turns errno values into run-time errors.

#include "platform/run_error.h"

namespace vballs::posix {

// A failed open, read, write, size or close of a DOS-style file. ENOENT is
// "File not found" here; the caller knows when the directory itself is gone
// ("Path not found").
RunError file_error_of(int errno_value);

// A command interpreter that could not be started: "Out of memory" for lack
// of memory or processes, "Illegal function call" for every other reason.
RunError start_error_of(int errno_value);

}  // namespace vballs::posix
