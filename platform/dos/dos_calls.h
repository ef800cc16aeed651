#pragma once

// The DOS functions (int 21h) the program uses, with DOS's own error codes.
// A code of 0 is success; the meaning of the others for the run is
// dos_errors.h's business.

#include <cstdint>
#include <span>
#include <string_view>

namespace vballs::dos {

struct Version {
  std::uint8_t major = 0;  // 0 under DOS 1, which does not know the call
  std::uint8_t minor = 0;
};

// AH=30h. Asked once; later calls give the first answer.
Version dos_version();

// A DOS result: the value the call gives (a handle, a count, a segment) or
// DOS's error code.
struct Result {
  std::uint16_t value = 0;
  std::uint16_t error = 0;  // 0: success
  bool ok() const { return error == 0; }
};

// ---- Process -------------------------------------------------------------

// AH=4Ch, or int 20h under DOS 1.
[[noreturn]] void end_program(std::uint8_t exit_code);
// AH=4Ah on the program's own block (ES = the PSP, as it always is here).
Result resize_program_block(std::uint16_t paragraphs);
// AH=48h and AH=49h.
Result allocate_memory(std::uint16_t paragraphs);
Result free_memory(std::uint16_t segment);
// The environment block's segment (PSP:2Ch).
std::uint16_t environment_segment();

// ---- Handles -------------------------------------------------------------

inline constexpr std::uint16_t kStandardInput = 0;
inline constexpr std::uint16_t kStandardOutput = 1;
inline constexpr std::uint16_t kStandardPrinter = 4;

enum class OpenMode : std::uint8_t {
  read_only = 0x00,   // compatibility sharing, read access
  read_write = 0x02,  // compatibility sharing, read and write access
};

// AH=3Dh and AH=3Ch with normal attributes. `name` must end in a NUL.
Result open_handle(const char* name, OpenMode mode);
Result create_file(const char* name);
// AH=3Fh and AH=40h: the count moved. A write of 0 bytes would truncate the
// file, so an empty span does nothing.
Result read_handle(std::uint16_t handle, std::span<std::uint8_t> into);
Result write_handle(std::uint16_t handle, std::span<const std::uint8_t> bytes);
// AH=42h from the start (AL=0) or to the end (AL=2); the new position.
struct Position {
  std::uint32_t offset = 0;
  std::uint16_t error = 0;
};
Position seek_handle(std::uint16_t handle, std::uint32_t offset, bool from_end);
Result close_handle(std::uint16_t handle);

// AH=4Eh with these attributes: whether an entry matches `pattern` (ending
// in a NUL), its answer in a disk transfer area of the program's own
// (AH=1Ah). DOS's "file not found" (2) or "no more files" (18) when none
// does.
inline constexpr std::uint16_t kEveryEntry = 0x17;  // read-only, hidden, system, directory
Result find_first_entry(const char* pattern, std::uint16_t attributes);

// AX=4400h: the device information word; bit 7 a device, bit 0 the console
// input, bit 1 the console output.
Result device_information(std::uint16_t handle);

// Writes text to standard output, all of it or until DOS refuses.
void write_dos_string(std::string_view text);

// ---- Errors and Ctrl+Break -----------------------------------------------

// AH=59h (DOS 3.0 and later): the extended error code of the last failure.
std::uint16_t extended_error();
// AX=3300h and AX=3301h: the Ctrl+Break checking flag.
bool break_checking();
void set_break_checking(bool on);

// ---- Programs ------------------------------------------------------------

// AX=4B00h: runs `program` (ending in a NUL) with `tail` (a count byte, the
// characters and a CR) and a copy of this program's environment, and waits
// for it. The value is 0.
Result execute(const char* program, const std::uint8_t* tail);
// AH=4Dh: the exit code of the program that `execute` ran.
std::uint8_t child_exit_code();

}  // namespace vballs::dos
