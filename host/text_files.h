#pragma once

// DOS-style sequential text files by file number: open for reading and for
// appending, read lines by the DOS line rules, write through a 512-byte
// buffer, close all.

#include <array>
#include <cstdint>
#include <string_view>

#include "host/text.h"
#include "platform/platform.h"

namespace vballs::host {

class Run;

// A line read from a file. Lines have any length: the first bytes are held
// here, and the whole line is known by its place in its file, so that it can
// be written out again whole.
struct TextLine {
  FixedText<kTextMax> head;      // the first bytes of the line (all of it when short)
  std::uint32_t length = 0;      // the line's length in bytes, NULs dropped
  int file_number = 0;           // where the line was read
  std::uint32_t start = 0;       // its first byte's offset there
  std::uint32_t raw_length = 0;  // bytes it spans there, before its line end
  // The first n bytes (all of a shorter line).
  std::string_view first(std::size_t n) const {
    return {head.view().data(), n < head.size() ? n : head.size()};
  }
};

class TextFiles {
 public:
  TextFiles(platform::Platform& platform, Run& run);

  void open_for_reading(std::string_view name, int number);
  void open_for_appending(std::string_view name, int number);
  // "Input past end of file" when nothing is left.
  TextLine read_line(int number);
  void write_text(int number, std::string_view text);
  void write_line(int number, std::string_view text);
  // Writes a line read from another file, whole, then CR LF.
  void write_line(int number, const TextLine& line);
  // Whether the current directory holds an entry of that name, of any
  // kind; raises what the machine refuses the look-up with (a name that
  // the host directory holds twice). For the system's own fixed names: the
  // name is not checked as an open checks it.
  bool has_entry(std::string_view name);
  // Closes every open file, writing pending output first; raises on failure.
  void close_all();
  // The same for the end of the run: the first failure is returned, not
  // raised, and every file is closed regardless.
  RunError close_all_quietly();

 private:
  // A file can be open under one number at a time; this many at once, as
  // DOS hands a program only a few handles ("Too many files" past that).
  static constexpr std::size_t kOpenFilesMax = 4;
  static constexpr std::size_t kBufferBytes = 512;
  static constexpr std::size_t kNameMax = 127;
  static constexpr std::uint32_t kUnknownEnd = 0xFFFFFFFFu;
  // A line is read whole, and may be as long as its file (gigabytes of NULs
  // in a sparse file): the Ctrl+Break test comes after this many blocks
  // read (64 KiB, a fraction of a millisecond), so that a break takes
  // effect within a moment wherever a line's copy stands.
  static constexpr std::uint32_t kBlocksBetweenBreakTests = 128;

  enum class Mode : std::uint8_t { closed, reading, appending };

  struct OpenFile {
    Mode mode = Mode::closed;
    std::uint8_t number = 0;
    int handle = -1;
    FixedText<kNameMax> name;
    // Reading: a window of the file, bytes [window_start, window_start +
    // buffered). Appending: output not yet written, bound for `position`.
    std::array<std::uint8_t, kBufferBytes> buffer{};
    std::uint32_t buffered = 0;
    std::uint32_t window_start = 0;
    // Reading: the next byte to read. Appending: where output goes next.
    std::uint32_t position = 0;
    // Reading: the offset of the physical end or the Ctrl+Z, once met.
    std::uint32_t end = kUnknownEnd;
  };

  // Checks the number, the name and the version, and returns a free slot;
  // raises what DOS would refuse the open with.
  OpenFile& slot_for_open(std::string_view name, int number, Mode mode);
  // Opens the file on the machine into its slot; raises the machine's refusal.
  OpenFile& open_named(std::string_view name, int number, Mode mode);
  // The open file of that number in that mode; raises otherwise.
  OpenFile& open_file(int number, Mode mode);
  // The byte at `offset` of a file open for reading, or -1 at its end: the
  // physical end, or a Ctrl+Z, which ends the file for good.
  int byte_at(OpenFile& file, std::uint32_t offset);
  void put(OpenFile& file, std::uint8_t byte);
  void put(OpenFile& file, std::string_view text);
  // Writes the pending output; it is dropped even when the write fails, so
  // that the close that follows a failure does not write it twice.
  RunError flush(OpenFile& file);

  platform::Platform& platform_;
  Run& run_;
  std::array<OpenFile, kOpenFilesMax> files_{};
  std::uint32_t blocks_since_break_test_ = 0;
};

}  // namespace vballs::host
