#pragma once

// Whatever ends a test process, what it started goes with it. The process
// groups of its children and its scratch folders, named here while they
// live, are ended and removed:
//  - by the process itself when SIGTERM, SIGINT or SIGHUP ends it (ctest's
//    and `timeout`'s polite end, Ctrl+C, a closed terminal), where nobody
//    has chosen another way to take them: each group gets SIGTERM, and
//    SIGKILL a second later if it is still there; the folders are removed;
//    and the process dies of the signal, as it would have;
//  - by a keeper, whatever ended the process, SIGKILL (ctest's timeout) and
//    crashes included: a small process forked when the first group or
//    folder is named, outside this process's tree, so that whoever kills
//    the tree misses it, which waits for this process to end, kills what is
//    left of the groups, removes the folders and ends.
// A group is signalled only while its id is still ours: while its leader is
// the process that was named (by its start time), or gone with members of
// the group left, so that an id handed to an unrelated program after our
// group ended is left alone.
//
// Children started through child_process.h are named here, and die with
// this process besides. A process forked from this one without an exec
// inherits none of this: what it names is ignored, and the signals end it
// as if no handler were there.

#include <sys/types.h>

#include <string>

namespace vballs::test_support {

// A process group of this process's children, by its leader's id (the
// leader's start time is noted now); released once the leader is reaped.
void guard_group(pid_t group);
void release_group(pid_t group);
// A scratch folder, by its absolute path (at most 511 bytes); released once
// removed.
void guard_folder(const std::string& path);
void release_folder(const std::string& path);

// Starts the keeper now if it has not started: a process that makes itself
// a subreaper must start it first, or the keeper would stay in its tree.
// The keeper's id; -1 where it could not start.
pid_t start_cleanup_keeper();

}  // namespace vballs::test_support
