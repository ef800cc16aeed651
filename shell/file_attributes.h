#pragma once

// The DOS read-only attribute on a POSIX host. A file is read-only when it
// has no write-permission bit at all, or the file system's immutable flag
// (FS_IMMUTABLE_FL).
//
// Root writes through missing permission bits, and so does DOSBox run by
// root. So when the interpreter runs as root, +R also sets the immutable
// flag where the file system has one: then no program of root's can change
// or remove the file while it is protected.
//
// -R gives back exactly what +R took, as the record +R keeps on the file
// says (protection_record.h): the write bits it cleared, no more (nothing
// from the umask), and the immutable flag only where +R set it. A file that
// was read-only already when +R came, by its bits or by an immutable flag
// of its own, is left as it is by both. Where the file system keeps no
// record, +R clears the bits alone (and sets no flag, which nothing would
// know to lift), and -R treats the file as one never protected.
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

// With a record of +R: what it took, back. Without one, a file read-only by
// its bits gets the owner's read and write, and write for group and others
// where they may read, less the umask, as a new file would:
// mode |= (0600 | ((mode & 044) >> 1)) & ~umask; a file with a write bit is
// left as it is, and an immutable flag that +R did not set is kept (false:
// the file stays read-only).
bool make_writable(const std::string& path);

}  // namespace vballs::shell
