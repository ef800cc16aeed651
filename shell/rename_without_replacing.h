#pragma once

// A rename that never overwrites: an existing target is refused and both
// names stay as they were.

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

}  // namespace vballs::shell
