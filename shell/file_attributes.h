#pragma once

// The DOS read-only attribute on a POSIX host. A file is read-only when it
// has no write-permission bit at all.
//
// Root writes through missing permission bits, and so does DOSBox run by
// root. So when the interpreter runs as root, +R also sets the file system's
// immutable flag (FS_IMMUTABLE_FL) where the file system has one, and -R
// lifts it again: then no program of root's can change or remove the file
// while it is protected. Where the flag is missing or refused, +R clears the
// bits alone.
//
// DOS has no links: each of these looks at the name's own entry, through
// one descriptor opened without following a symbolic link, and a name that
// is no plain file (a link, a directory, nothing) is never acted on.

#include <optional>
#include <string>

namespace vballs::shell {

// No write bit, or the immutable flag set; none when `path` is no plain
// file.
std::optional<bool> read_only_state(const std::string& path);

// False when the change was refused (a file of another user, for example)
// or `path` is no plain file.
bool make_read_only(const std::string& path);

// Owner read and write, and write for group and others where they may read,
// less the umask: mode |= (0600 | ((mode & 044) >> 1)) & ~umask.
bool make_writable(const std::string& path);

}  // namespace vballs::shell
