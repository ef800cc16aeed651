#include "platform/dos/dos_files.h"

#include "platform/dos/dos_calls.h"
#include "platform/dos/dos_errors.h"
#include "platform/dos/interrupt_entries.h"

namespace vballs::dos {
namespace {

// DOS takes a path of at most 64 characters and a drive.
constexpr std::size_t kNameCapacity = 80;

// A DOS call, watched for a failure that went through int 24h. The handler
// fails the call where DOS allows it (error 83); where it can only tell DOS
// to ignore the failure, the call seems to succeed; a retry that succeeds
// is a success.
class FileCall {
 public:
  explicit FileCall(FileStep step) : step_(step) { watch_critical_errors(); }
  // The run-time error of a call that gave `dos_error` (0: success).
  RunError error(std::uint16_t dos_error) const {
    if (vballs_critical_noted != 0) return critical_error(vballs_critical_code);
    if (dos_error == 0) return RunError::none;
    // The extended error says more than AX: a locked file is "access
    // denied" in AX and a sharing violation in AH=59h.
    if (dos_version().major >= 3) dos_error = extended_error();
    return file_error(step_, dos_error);
  }

 private:
  FileStep step_;
};

std::uint16_t handle_of(int handle) { return static_cast<std::uint16_t>(handle); }

// The name with its NUL, as DOS takes it; false when it does not fit.
bool copy_name(std::string_view name, char (&path)[kNameCapacity]) {
  if (name.size() >= kNameCapacity) return false;
  for (std::size_t i = 0; i < name.size(); ++i) path[i] = name[i];
  path[name.size()] = '\0';
  return true;
}

}  // namespace

platform::FileOpen open_dos_file(std::string_view name, platform::FileAccess access) {
  char path[kNameCapacity];
  if (!copy_name(name, path)) return {-1, RunError::bad_file_name};

  if (access == platform::FileAccess::read) {
    FileCall call(FileStep::open_for_reading);
    Result opened = open_handle(path, OpenMode::read_only);
    if (RunError e = call.error(opened.error); e != RunError::none) return {-1, e};
    return {opened.value, RunError::none};
  }
  FileCall call(FileStep::open_for_appending);
  Result opened = open_handle(path, OpenMode::read_write);
  if (opened.error == kFileNotFound && vballs_critical_noted == 0) {
    FileCall create(FileStep::create);
    opened = create_file(path);
    if (RunError e = create.error(opened.error); e != RunError::none) return {-1, e};
    return {opened.value, RunError::none};
  }
  if (RunError e = call.error(opened.error); e != RunError::none) return {-1, e};
  return {opened.value, RunError::none};
}

platform::EntryLookup find_dos_entry(std::string_view name) {
  char path[kNameCapacity];
  if (!copy_name(name, path)) return {false, RunError::bad_file_name};
  FileCall call(FileStep::look_up);
  Result found = find_first_entry(path, kEveryEntry);
  if ((found.error == kFileNotFound || found.error == kNoMoreFiles) && vballs_critical_noted == 0) {
    return {false, RunError::none};
  }
  if (RunError e = call.error(found.error); e != RunError::none) return {false, e};
  return {true, RunError::none};
}

platform::FileRead read_dos_file(int handle, std::uint32_t offset, std::span<std::uint8_t> into) {
  FileCall call(FileStep::read);
  Position at = seek_handle(handle_of(handle), offset, false);
  if (RunError e = call.error(at.error); e != RunError::none) return {0, e};
  // DOS moves at most 64 KiB less a byte at once.
  if (into.size() > 0xFFF0) into = into.first(0xFFF0);
  Result read = read_handle(handle_of(handle), into);
  if (RunError e = call.error(read.error); e != RunError::none) return {0, e};
  return {read.value, RunError::none};
}

RunError write_dos_file(int handle, std::uint32_t offset, std::span<const std::uint8_t> bytes) {
  FileCall call(FileStep::write);
  Position at = seek_handle(handle_of(handle), offset, false);
  if (RunError e = call.error(at.error); e != RunError::none) return e;
  while (!bytes.empty()) {
    std::span<const std::uint8_t> chunk = bytes.size() > 0xFFF0 ? bytes.first(0xFFF0) : bytes;
    Result written = write_handle(handle_of(handle), chunk);
    if (RunError e = call.error(written.error); e != RunError::none) return e;
    // DOS writes what fits on the disk and says how much that was.
    if (written.value < chunk.size()) return RunError::disk_full;
    bytes = bytes.subspan(chunk.size());
  }
  return RunError::none;
}

platform::FileSize dos_file_size(int handle) {
  FileCall call(FileStep::read);
  Position end = seek_handle(handle_of(handle), 0, true);
  if (RunError e = call.error(end.error); e != RunError::none) return {0, e};
  return {end.offset, RunError::none};
}

RunError close_dos_file(int handle) {
  FileCall call(FileStep::close);
  Result closed = close_handle(handle_of(handle));
  return call.error(closed.error);
}

}  // namespace vballs::dos
