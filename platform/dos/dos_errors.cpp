#include "platform/dos/dos_errors.h"

namespace vballs::dos {
namespace {

struct Meaning {
  std::uint16_t dos_error;
  RunError error;
};

// The disk and device failures, as AH=59h reports them (19-31 are the
// critical-error codes 0-12 plus 19), whatever the operation.
constexpr Meaning kDiskErrors[] = {
    {19, RunError::permission_denied},                                    // write-protected disk
    {20, RunError::device_unavailable},                                   // unknown unit
    {21, RunError::disk_not_ready},     {22, RunError::device_io_error},  // unknown command
    {23, RunError::device_io_error},                                      // CRC error
    {24, RunError::device_io_error},                                      // bad request structure
    {25, RunError::device_io_error},                                      // seek error
    {26, RunError::disk_media_error},                                     // unknown media type
    {27, RunError::device_io_error},                                      // sector not found
    {28, RunError::out_of_paper},       {29, RunError::device_fault},     // write fault
    {30, RunError::device_io_error},                                      // read fault
    {31, RunError::device_io_error},                                      // general failure
    {32, RunError::permission_denied},  // sharing violation: a locked file
    {33, RunError::permission_denied},  // lock violation
    {34, RunError::disk_media_error},   // invalid disk change
    {39, RunError::disk_full},
};

// The rest, where the operation does not change their meaning.
constexpr Meaning kFileErrors[] = {
    {3, RunError::path_not_found},          {4, RunError::too_many_files},  // no handle left
    {6, RunError::bad_file_name_or_number}, {8, RunError::out_of_memory},
    {15, RunError::device_unavailable},  // invalid drive
    {82, RunError::too_many_files},      // cannot make the directory entry
};

const Meaning* find(const Meaning* first, const Meaning* last, std::uint16_t dos_error) {
  for (const Meaning* m = first; m != last; ++m) {
    if (m->dos_error == dos_error) return m;
  }
  return nullptr;
}

template <std::size_t N>
const Meaning* find(const Meaning (&table)[N], std::uint16_t dos_error) {
  return find(table, table + N, dos_error);
}

}  // namespace

RunError file_error(FileStep step, std::uint16_t dos_error) {
  if (const Meaning* m = find(kDiskErrors, dos_error)) return m->error;
  switch (step) {
    case FileStep::open_for_reading:
      // Every other reason a file cannot be read is reported as its absence.
      if (dos_error == 3 || dos_error == 4 || dos_error == 15) break;
      return RunError::file_not_found;
    case FileStep::open_for_appending:
      if (dos_error == 5 || dos_error == 12 || dos_error == 80) {
        return RunError::path_file_access_error;
      }
      if (dos_error == kFileNotFound) return RunError::file_not_found;
      break;
    case FileStep::create:
      // DOS refuses a new entry in a full directory with "access denied".
      if (dos_error == 5) return RunError::too_many_files;
      if (dos_error == kFileNotFound) return RunError::path_not_found;
      break;
    case FileStep::look_up:
      break;
    case FileStep::read:
    case FileStep::write:
    case FileStep::close:
      if (dos_error == 5) return RunError::path_file_access_error;
      break;
  }
  if (const Meaning* m = find(kFileErrors, dos_error)) return m->error;
  return RunError::device_io_error;
}

RunError critical_error(std::uint8_t code) {
  // The critical-error codes are the extended codes less 19.
  if (const Meaning* m = find(kDiskErrors, static_cast<std::uint16_t>(code + 19))) return m->error;
  return RunError::device_io_error;
}

RunError start_error(std::uint16_t dos_error) {
  if (dos_error == 7 || dos_error == 8) return RunError::out_of_memory;
  return RunError::illegal_function_call;
}

}  // namespace vballs::dos
