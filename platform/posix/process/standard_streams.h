#pragma once

// Standard input, output and error as the launcher relies on them: open.

namespace vballs::posix {

// Opens /dev/null on each of descriptors 0, 1 and 2 that the process was
// started without, before anything else is opened. A closed stream is then
// one that is redirected and empty, as on DOS, where a program always has
// its standard handles; otherwise the first descriptor opened would take
// its number, and a terminal opened as descriptor 0 would be read in line
// mode as redirected input, or a file as descriptor 1 would receive the
// reports. False when /dev/null cannot be had.
bool open_missing_standard_streams();

}  // namespace vballs::posix
