#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vballs::host {

// A text of at most Capacity bytes, held in place (the core has no heap).
// Bytes are code page 437 codes; appends past the capacity are dropped.
template <std::size_t Capacity>
class FixedText {
 public:
  constexpr FixedText() = default;
  constexpr FixedText(std::string_view text) { assign(text); }  // NOLINT
  constexpr FixedText(const char* text) { assign(text); }        // NOLINT

  constexpr void clear() { size_ = 0; }
  constexpr void assign(std::string_view text) {
    size_ = 0;
    append(text);
  }
  constexpr bool push_back(char c) {
    if (size_ >= Capacity) return false;
    bytes_[size_++] = c;
    return true;
  }
  constexpr void append(std::string_view text) {
    for (char c : text) {
      if (!push_back(c)) return;
    }
  }
  constexpr void insert(std::size_t at, char c) {
    if (size_ >= Capacity || at > size_) return;
    for (std::size_t i = size_; i > at; --i) bytes_[i] = bytes_[i - 1];
    bytes_[at] = c;
    ++size_;
  }
  constexpr void erase(std::size_t at, std::size_t count = 1) {
    if (at >= size_) return;
    if (count > size_ - at) count = size_ - at;
    for (std::size_t i = at; i + count < size_; ++i) bytes_[i] = bytes_[i + count];
    size_ -= count;
  }
  constexpr void truncate(std::size_t size) {
    if (size < size_) size_ = size;
  }

  constexpr std::size_t size() const { return size_; }
  constexpr bool empty() const { return size_ == 0; }
  static constexpr std::size_t capacity() { return Capacity; }
  constexpr char& operator[](std::size_t i) { return bytes_[i]; }
  constexpr char operator[](std::size_t i) const { return bytes_[i]; }
  constexpr std::string_view view() const { return {bytes_.data(), size_}; }
  constexpr operator std::string_view() const { return view(); }  // NOLINT

  friend constexpr bool operator==(const FixedText& a, const FixedText& b) {
    return a.view() == b.view();
  }
  friend constexpr bool operator==(const FixedText& a, std::string_view b) {
    return a.view() == b;
  }

 private:
  std::array<char, Capacity> bytes_{};
  std::size_t size_ = 0;
};

// A text as the system's stages and replies hold it: at most 255 bytes.
inline constexpr std::size_t kTextMax = 255;
using Text = FixedText<kTextMax>;

}  // namespace vballs::host
