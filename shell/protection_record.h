#pragma once

// What ATTRIB +R took from a file, kept on the file itself so that ATTRIB
// -R gives back exactly that: an extended attribute of vballs-shell's own,
// "trusted.vballs.read-only" where root writes it (no one without
// CAP_SYS_ADMIN can read or change it), "user.vballs.read-only" otherwise,
// holding a line such as "took=0220 set-immutable=no left=0444".
//
// A record holds only while the file keeps the permission bits that +R left
// it ("left"): a file whose mode was changed since is no longer as +R left
// it, and its record is stale. Where the file system keeps no extended
// attributes (ramfs, vfat, an NFS without them) there is no record.

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "shell/plain_file.h"

namespace vballs::shell {

struct ProtectionRecord {
  mode_t took = 0;             // the write-permission bits +R cleared
  bool set_immutable = false;  // +R set the immutable flag
  mode_t left = 0;             // the permission bits +R left
  friend bool operator==(const ProtectionRecord&, const ProtectionRecord&) = default;
};

std::string encoded(const ProtectionRecord& record);
// None for anything but what encoded() makes.
std::optional<ProtectionRecord> decoded(std::string_view text);

// The record on `file` that holds, if there is one.
std::optional<ProtectionRecord> record_on(PlainFile& file);
// Replaces the records on `file` by this one; false where none can be kept.
bool keep_record(PlainFile& file, const ProtectionRecord& record);
// Removes the records on `file` that we may reach.
void drop_records(PlainFile& file);

}  // namespace vballs::shell
