// The POSIX errors as the run reports them.

#include "platform/posix/dos_errors.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace vballs::posix {
namespace {

TEST(DosErrors, FileFailuresAreTheDosOnes) {
  struct Case {
    int errno_value;
    RunError error;
  };
  const Case cases[] = {
      {ENOENT, RunError::file_not_found},
      {ENOTDIR, RunError::path_not_found},
      {EACCES, RunError::path_file_access_error},  // refused, as a read-only file is
      {EISDIR, RunError::path_file_access_error},
      {EROFS, RunError::permission_denied},    // a write-protected disk
      {ETXTBSY, RunError::permission_denied},  // in use: the nearest thing to locked
      {ENOSPC, RunError::disk_full},
      {EDQUOT, RunError::disk_full},
      {EFBIG, RunError::disk_full},
      {EIO, RunError::device_io_error},
      {EMFILE, RunError::too_many_files},
      {ENFILE, RunError::too_many_files},
      {ENOMEDIUM, RunError::disk_not_ready},
      {EMEDIUMTYPE, RunError::disk_media_error},
      {ENXIO, RunError::device_unavailable},
      {EBADF, RunError::bad_file_name_or_number},
      {EOVERFLOW, RunError::device_io_error},  // any other failure
  };
  for (const Case& c : cases) EXPECT_EQ(file_error_of(c.errno_value), c.error) << c.errno_value;
}

TEST(DosErrors, AnInterpreterThatCannotStartIsIllegalUnlessMemoryIsShort) {
  for (int e : {ENOMEM, EAGAIN}) EXPECT_EQ(start_error_of(e), RunError::out_of_memory) << e;
  for (int e : {ENOENT, EACCES, ENOEXEC, ENOTDIR, ELOOP, E2BIG, EIO, EOVERFLOW}) {
    EXPECT_EQ(start_error_of(e), RunError::illegal_function_call) << e;
  }
}

}  // namespace
}  // namespace vballs::posix
