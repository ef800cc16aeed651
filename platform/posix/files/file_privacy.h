#pragma once

// What a file that gets the lines of the player's settings must be: the
// settings may be private, and the game directory may be shared with
// others (sticky and writable by all, a set-group-ID directory), who may
// put anything under the names the run uses.

#include <sys/stat.h>
#include <sys/types.h>

#include <span>

#include "platform/run_error.h"

namespace vballs::posix {

// A file to append to must be the player's alone: owned by the player
// (the effective user), with no second name (a hard link kept elsewhere,
// or one to another file of the player's) and writable by no group and no
// one else, who could change it meanwhile. `st` is the opened file's own.
bool players_alone(const struct stat& st);

// The permission bits of a file made while `sources` are open for reading.
// It may come to hold their bytes, so it gives no one access that one of
// them keeps from reading: the owner reads and writes (normal attributes,
// not read-only), and the group and others read where every source lets
// them read, less the umask. No one else writes it, so that a run cut
// short leaves a file that the next run may append to. With no source:
// 0644 less the umask.
mode_t creation_mode(std::span<const int> sources);

// A new file's group is the player's, or the directory's where that is
// set-group-ID: either may be a group that the sources keep out, while the
// group bits came from the sources' group. The file `fd` takes the
// sources' group where the player may give it that one (a group the player
// belongs to; root any), and otherwise gives its group nothing.
RunError keep_the_sources_group(int fd, std::span<const int> sources);

}  // namespace vballs::posix
