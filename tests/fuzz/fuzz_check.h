#pragma once

// What every fuzz target needs: a check that aborts with the input that
// broke it (libFuzzer reports the abort as a crash and keeps the input), and
// copies of exactly an input's size, so that AddressSanitizer catches a read
// one byte past the end.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>

namespace vballs::fuzz {

// Control bytes and bytes from 128 on as \xNN, so that a failing input
// reads the same on any terminal.
inline void print_escaped(std::string_view bytes) {
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '\\' && c != '"') {
      std::fputc(c, stderr);
    } else {
      std::fprintf(stderr, "\\x%02X", c);
    }
  }
}

inline void check(bool ok, const char* what, std::string_view input) {
  if (ok) return;
  std::fprintf(stderr, "failed: %s, for \"", what);
  print_escaped(input);
  std::fprintf(stderr, "\"\n");
  std::abort();
}

class ExactCopy {
 public:
  explicit ExactCopy(std::string_view text) : bytes_(new char[text.size()]), size_(text.size()) {
    if (size_ != 0) std::memcpy(bytes_.get(), text.data(), size_);
  }
  std::string_view view() const { return {bytes_.get(), size_}; }
  std::span<const std::uint8_t> bytes() const {
    return {reinterpret_cast<const std::uint8_t*>(bytes_.get()), size_};
  }

 private:
  std::unique_ptr<char[]> bytes_;
  std::size_t size_;
};

inline std::string_view text_of(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace vballs::fuzz
