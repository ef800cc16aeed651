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
  // Closes every open file, writing pending output first; raises on failure.
  void close_all();
  // The same for the end of the run: the first failure is returned, not
  // raised, and every file is closed regardless.
  RunError close_all_quietly();

 private:
  platform::Platform& platform_;
  Run& run_;
};

}  // namespace vballs::host
