#pragma once

// Removal of a folder with everything in it, whatever a test did to it:
// files made immutable (the interpreter's protection of the score files) and
// folders without write or search permission for their owner. Made of
// system calls alone, without the heap or locks, so that it may run in a
// signal handler and in a child forked from a process with threads.

namespace vballs::test_support {

// True when `path` is gone afterwards (or was never there). A symbolic
// link is removed, never followed. Goes at most 64 folders deep.
bool remove_tree(const char* path);

}  // namespace vballs::test_support
