#pragma once

// What /proc tells of a process's input and output.

#include <sys/types.h>

#include <cstdint>

namespace vballs::test_support {

// The bytes the process has read so far, from files, terminals and pipes
// alike (rchar of /proc/PID/io); 0 when it cannot be read.
std::uint64_t bytes_read_by(pid_t pid);

}  // namespace vballs::test_support
