#include "platform/posix/dos_errors.h"

#include <cerrno>

namespace vballs::posix {
namespace {

struct ErrnoMeaning {
  int errno_value;
  RunError file;   // opening, reading, writing or closing a file
  RunError start;  // starting the command interpreter
};

constexpr RunError kIllegal = RunError::illegal_function_call;

// DOS knows locked files, read-only files and write-protected disks; POSIX
// spells them differently. A busy file is the nearest thing to a locked one;
// a file the permissions refuse is a read-only one.
constexpr ErrnoMeaning kMeanings[] = {
    {ENOENT, RunError::file_not_found, kIllegal},
    {ENOTDIR, RunError::path_not_found, kIllegal},
    {ELOOP, RunError::path_not_found, kIllegal},  // links on the way; one at the name is no file
    {ENAMETOOLONG, RunError::bad_file_name, kIllegal},
    {EINVAL, RunError::bad_file_name, kIllegal},  // a name the file system cannot hold
    {EACCES, RunError::path_file_access_error, kIllegal},
    {EPERM, RunError::path_file_access_error, kIllegal},
    {EISDIR, RunError::path_file_access_error, kIllegal},
    {EEXIST, RunError::path_file_access_error, kIllegal},
    {EROFS, RunError::permission_denied, kIllegal},  // the disk is write-protected
    {ETXTBSY, RunError::permission_denied, kIllegal},
    {EBUSY, RunError::permission_denied, kIllegal},
    {EAGAIN, RunError::permission_denied, RunError::out_of_memory},  // a lock; no process
    {ENOMEM, RunError::out_of_memory, RunError::out_of_memory},
    {ENOSPC, RunError::disk_full, kIllegal},
    {EDQUOT, RunError::disk_full, kIllegal},
    {EFBIG, RunError::disk_full, kIllegal},  // past the file size limit
    {EMFILE, RunError::too_many_files, kIllegal},
    {ENFILE, RunError::too_many_files, kIllegal},
    {EBADF, RunError::bad_file_name_or_number, kIllegal},
    {ENXIO, RunError::device_unavailable, kIllegal},
    {ENODEV, RunError::device_unavailable, kIllegal},
    {ENOMEDIUM, RunError::disk_not_ready, kIllegal},
    {EMEDIUMTYPE, RunError::disk_media_error, kIllegal},
    {EIO, RunError::device_io_error, kIllegal},
    {ENOEXEC, RunError::device_io_error, kIllegal},
};

const ErrnoMeaning* meaning_of(int errno_value) {
  for (const ErrnoMeaning& m : kMeanings) {
    if (m.errno_value == errno_value) return &m;
  }
  return nullptr;
}

}  // namespace

RunError file_error_of(int errno_value) {
  const ErrnoMeaning* m = meaning_of(errno_value);
  return m != nullptr ? m->file : RunError::device_io_error;
}

RunError start_error_of(int errno_value) {
  const ErrnoMeaning* m = meaning_of(errno_value);
  return m != nullptr ? m->start : kIllegal;
}

}  // namespace vballs::posix
