#include "shell/file_attributes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "shell/plain_file.h"
#include "shell/protection_record.h"

namespace vballs::shell {
namespace {

constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;

mode_t current_umask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

bool is_root() { return ::geteuid() == 0; }

// -R with a record: the bits back first, the flag after them (an immutable
// file's mode cannot change), then the record goes. An immutable flag that
// +R did not set stays: root lifts it for the change alone.
bool give_back(PlainFile& file, const ProtectionRecord& record) {
  const bool immutable = file.immutable();
  const bool ours = record.set_immutable && immutable;
  const bool in_the_way = immutable && record.took != 0;
  if ((ours || in_the_way) && !file.set_immutable(false)) return false;
  if (record.took != 0 && !file.change_mode(*file.mode() | record.took)) {
    if (ours || in_the_way) file.set_immutable(true);
    return false;
  }
  drop_records(file);
  if (in_the_way && !ours) file.set_immutable(true);
  return true;
}

}  // namespace

std::optional<bool> read_only_state(const std::string& path) {
  const PlainFile file(path);
  const std::optional<mode_t> mode = file.mode();
  if (!mode) return std::nullopt;
  return (*mode & kWriteBits) == 0 || file.immutable();
}

bool make_read_only(const std::string& path) {
  PlainFile file(path);
  const std::optional<mode_t> mode = file.mode();
  if (!mode) return false;
  const bool immutable = file.immutable();
  const bool already_read_only = (*mode & kWriteBits) == 0 || immutable;
  const mode_t take = already_read_only ? 0 : *mode & kWriteBits;
  const bool set_immutable = is_root() && !immutable && file.has_inode_flags();
  const std::optional<ProtectionRecord> earlier = record_on(file);
  // Protected by an earlier +R whose record holds: nothing more to do.
  if (earlier && take == 0 && !set_immutable) return true;

  ProtectionRecord record{.took = take, .set_immutable = set_immutable, .left = *mode & ~take};
  if (earlier) {
    record.took |= earlier->took;
    record.set_immutable = record.set_immutable || earlier->set_immutable;
  }
  // On record before it is taken: whatever stops this command halfway, -R
  // knows what to give back.
  const bool recorded = keep_record(file, record);
  if (take != 0 && !file.change_mode(*mode & ~take)) {
    if (recorded && earlier) keep_record(file, *earlier);
    if (recorded && !earlier) drop_records(file);
    return false;
  }
  if (set_immutable && recorded && !file.set_immutable(true)) {
    record.set_immutable = earlier && earlier->set_immutable;
    keep_record(file, record);
  }
  return true;
}

bool make_writable(const std::string& path) {
  PlainFile file(path);
  const std::optional<mode_t> mode = file.mode();
  if (!mode) return false;
  if (const std::optional<ProtectionRecord> record = record_on(file))
    return give_back(file, *record);
  // A file +R did not protect, or one where no record could be kept.
  if (file.immutable()) return false;
  if ((*mode & kWriteBits) != 0) return true;
  const mode_t added =
      (S_IRUSR | S_IWUSR | ((*mode & (S_IRGRP | S_IROTH)) >> 1)) & ~current_umask();
  if ((*mode | added) == *mode) return true;
  return file.change_mode(*mode | added);
}

}  // namespace vballs::shell
