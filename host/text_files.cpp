#include "host/text_files.h"

#include "host/run.h"
#include "platform/dos_file_name.h"
#include "platform/dos_name_case.h"

namespace vballs::host {

namespace {

constexpr std::uint8_t kCr = 13;
constexpr std::uint8_t kLf = 10;
constexpr std::uint8_t kCtrlZ = 26;  // the DOS end-of-file mark
constexpr std::uint32_t kCtrlZWindow = 128;
constexpr int kNumberMin = 1;
constexpr int kNumberMax = 255;

// A byte of the path a program opens: a name's byte as the one rule has
// it, the dot before an extension, or a separator of the path's parts.
bool allowed_in_path(char c) {
  return c == '\\' || c == '/' || c == '.' || platform::allowed_in_dos_name(c);
}

}  // namespace

TextFiles::TextFiles(platform::Platform& platform, Run& run) : platform_(platform), run_(run) {}

bool TextFiles::has_entry(std::string_view name) {
  platform::EntryLookup lookup = platform_.find_entry(name);
  if (lookup.error != RunError::none) run_.raise(lookup.error);
  return lookup.found;
}

TextFiles::OpenFile& TextFiles::slot_for_open(std::string_view name, int number, Mode mode) {
  if (number < kNumberMin || number > kNumberMax) run_.raise(RunError::bad_file_name_or_number);
  if (name.empty() || name.size() > kNameMax) run_.raise(RunError::bad_file_name);
  for (char c : name) {
    if (!allowed_in_path(c)) run_.raise(RunError::bad_file_name);
  }
  OpenFile* free_slot = nullptr;
  for (OpenFile& file : files_) {
    if (file.mode == Mode::closed) {
      if (free_slot == nullptr) free_slot = &file;
      continue;
    }
    if (file.number == number) run_.raise(RunError::file_already_open);
    if (mode == Mode::appending && platform::same_dos_name(file.name.view(), name)) {
      run_.raise(RunError::file_already_open);
    }
  }
  // Both opens ask for explicit access, which DOS 2 does not know.
  std::optional<platform::DosVersion> version = platform_.dos_version();
  if (version && version->major < 3) run_.raise(RunError::advanced_feature_unavailable);
  if (free_slot == nullptr) run_.raise(RunError::too_many_files);
  return *free_slot;
}

TextFiles::OpenFile& TextFiles::open_named(std::string_view name, int number, Mode mode) {
  OpenFile& file = slot_for_open(name, number, mode);
  platform::FileOpen opened = platform_.open_file(
      name, mode == Mode::reading ? platform::FileAccess::read : platform::FileAccess::append);
  if (opened.error != RunError::none) run_.raise(opened.error);
  // Open from here on, so that a failure after this still closes it.
  file = OpenFile{};
  file.mode = mode;
  file.number = static_cast<std::uint8_t>(number);
  file.handle = opened.handle;
  file.name.assign(name);
  return file;
}

void TextFiles::open_for_reading(std::string_view name, int number) {
  open_named(name, number, Mode::reading);
}

void TextFiles::open_for_appending(std::string_view name, int number) {
  OpenFile& file = open_named(name, number, Mode::appending);
  platform::FileSize size = platform_.file_size(file.handle);
  if (size.error != RunError::none) run_.raise(size.error);
  // Writing starts at the first Ctrl+Z among the last 128 bytes, which it
  // overwrites, or at the end. Nothing is cut off: bytes beyond that the new
  // output does not reach stay as they were.
  std::uint32_t from = size.bytes > kCtrlZWindow ? size.bytes - kCtrlZWindow : 0;
  std::uint32_t wanted = size.bytes - from;
  std::uint32_t got = 0;
  while (got < wanted) {
    platform::FileRead read = platform_.read_file(
        file.handle, from + got, std::span<std::uint8_t>(file.buffer.data() + got, wanted - got));
    if (read.error != RunError::none) run_.raise(read.error);
    if (read.count == 0) break;
    got += read.count;
  }
  file.position = size.bytes;
  for (std::uint32_t i = 0; i < got; ++i) {
    if (file.buffer[i] == kCtrlZ) {
      file.position = from + i;
      break;
    }
  }
}

TextFiles::OpenFile& TextFiles::open_file(int number, Mode mode) {
  if (number < kNumberMin || number > kNumberMax) run_.raise(RunError::bad_file_name_or_number);
  for (OpenFile& file : files_) {
    if (file.mode == Mode::closed || file.number != number) continue;
    if (file.mode != mode) run_.raise(RunError::bad_file_mode);
    return file;
  }
  run_.raise(RunError::bad_file_name_or_number);
}

int TextFiles::byte_at(OpenFile& file, std::uint32_t offset) {
  if (offset >= file.end) return -1;
  if (offset < file.window_start || offset - file.window_start >= file.buffered) {
    if (++blocks_since_break_test_ == kBlocksBetweenBreakTests) {
      blocks_since_break_test_ = 0;
      run_.break_test();
    }
    file.buffered = 0;
    platform::FileRead read = platform_.read_file(file.handle, offset, file.buffer);
    if (read.error != RunError::none) run_.raise(read.error);
    if (read.count == 0) {
      file.end = offset;
      return -1;
    }
    file.window_start = offset;
    file.buffered = read.count < kBufferBytes ? read.count : kBufferBytes;
  }
  std::uint8_t byte = file.buffer[offset - file.window_start];
  if (byte == kCtrlZ) {
    file.end = offset;  // this byte and everything after it are never read
    return -1;
  }
  return byte;
}

// The line rules: a CR ends the line (with the LF after it, if any), except
// a CR directly after an LF that the line took as text; an LF on its own is
// text; NULs are dropped; the physical end or a Ctrl+Z ends the line and the
// file. Lines are taken whole, however long.
TextLine TextFiles::read_line(int number) {
  OpenFile& file = open_file(number, Mode::reading);
  std::uint32_t at = file.position;
  if (byte_at(file, at) < 0) run_.raise(RunError::input_past_end);
  TextLine line;
  line.file_number = number;
  line.start = at;
  bool after_taken_lf = false;
  for (;;) {
    int byte = byte_at(file, at);
    if (byte < 0) break;
    if (byte == kCr && !after_taken_lf) {
      line.raw_length = at - line.start;
      ++at;
      if (byte_at(file, at) == kLf) ++at;
      file.position = at;
      return line;
    }
    ++at;
    after_taken_lf = byte == kLf;
    if (byte == 0) continue;
    line.head.push_back(static_cast<char>(byte));  // past its capacity, only counted
    ++line.length;
  }
  line.raw_length = at - line.start;
  file.position = at;
  return line;
}

RunError TextFiles::flush(OpenFile& file) {
  std::uint32_t count = file.buffered;
  if (count == 0) return RunError::none;
  file.buffered = 0;
  // Offsets are 32-bit, as on DOS: a file cannot grow past 4 GiB.
  if (file.position > 0xFFFFFFFFu - count) return RunError::disk_full;
  RunError error = platform_.write_file(file.handle, file.position,
                                        std::span<const std::uint8_t>(file.buffer.data(), count));
  file.position += count;
  return error;
}

void TextFiles::put(OpenFile& file, std::uint8_t byte) {
  file.buffer[file.buffered++] = byte;
  if (file.buffered == kBufferBytes) {
    RunError error = flush(file);
    if (error != RunError::none) run_.raise(error);
  }
}

void TextFiles::put(OpenFile& file, std::string_view text) {
  for (char c : text) put(file, static_cast<std::uint8_t>(c));
}

void TextFiles::write_text(int number, std::string_view text) {
  put(open_file(number, Mode::appending), text);
}

void TextFiles::write_line(int number, std::string_view text) {
  OpenFile& file = open_file(number, Mode::appending);
  put(file, text);
  put(file, kCr);
  put(file, kLf);
}

void TextFiles::write_line(int number, const TextLine& line) {
  OpenFile& file = open_file(number, Mode::appending);
  if (line.length <= line.head.size()) {
    put(file, line.head.view());
  } else {
    // Longer than its head: the rest is read again from where the line was
    // read, which must still be open for reading.
    OpenFile* source = nullptr;
    for (OpenFile& f : files_) {
      if (f.mode == Mode::reading && f.number == line.file_number) source = &f;
    }
    if (source == nullptr) run_.raise(RunError::bad_file_name_or_number);
    for (std::uint32_t i = 0; i < line.raw_length; ++i) {
      int byte = byte_at(*source, line.start + i);
      if (byte < 0) break;
      if (byte != 0) put(file, static_cast<std::uint8_t>(byte));
    }
  }
  put(file, kCr);
  put(file, kLf);
}

RunError TextFiles::close_all_quietly() {
  RunError first = RunError::none;
  for (OpenFile& file : files_) {
    if (file.mode == Mode::closed) continue;
    RunError written = file.mode == Mode::appending ? flush(file) : RunError::none;
    RunError closed = platform_.close_file(file.handle);
    file.mode = Mode::closed;
    file.handle = -1;
    if (first == RunError::none) first = written != RunError::none ? written : closed;
  }
  return first;
}

void TextFiles::close_all() {
  RunError error = close_all_quietly();
  if (error != RunError::none) run_.raise(error);
}

}  // namespace vballs::host
