#pragma once

// A rename that never overwrites: an existing target is refused and both
// names stay as they were. A rename done is synced in its directory before
// it returns (best effort), so that after a power cut the disk shows it
// whenever it shows what was built on it.

#include <string>

namespace vballs::shell {

enum class RenameOutcome { renamed, target_exists, source_missing, access_denied, failed };

// renameat2 with RENAME_NOREPLACE; where the file system does not offer
// that flag, a hard link to the new name and the removal of the old one,
// which is as safe (link refuses an existing name).
RenameOutcome rename_without_replacing(const std::string& from, const std::string& to);

// The fallback on its own: link `to` to `from`, then unlink `from`; when the
// unlink fails the new link goes again.
RenameOutcome link_then_unlink(const std::string& from, const std::string& to);

// A fallback rename that a kill or a power cut stopped between its link and
// its unlink leaves both names on one file, which whatever writes through
// one name (the game, given the settings) changes under the other too.
// When `from` and `to` are two names of one regular file, `from` goes, as
// the rename would have had it: renamed. Otherwise nothing changes, and the
// target counts as existing.
RenameOutcome finish_halfway_rename(const std::string& from, const std::string& to);

}  // namespace vballs::shell
