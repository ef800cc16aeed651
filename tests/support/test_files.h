#pragma once

// Files on a real disk, for tests: written, read back and looked at whole.

#include <sys/types.h>

#include <string>
#include <vector>

namespace vballs::test_support {

// Replaces `path` with `content` (even a read-only file) and gives it `mode`.
void write_file(const std::string& path, const std::string& content, mode_t mode = 0644);
// The whole file; empty when it cannot be read.
std::string read_file(const std::string& path);
// The permission bits of `path`, 0 when it is missing.
mode_t mode_of(const std::string& path);
// Whether `path` is there (a dangling link counts).
bool exists(const std::string& path);
// The names of the entries of `directory`, sorted.
std::vector<std::string> names_in(const std::string& directory);
// Sets or clears the immutable flag of a regular file; false when the file
// system or the user's rights do not allow it.
bool set_immutable(const std::string& path, bool on);

}  // namespace vballs::test_support
