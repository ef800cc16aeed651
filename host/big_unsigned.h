#pragma once

// A small unsigned multi-precision integer held in place, for the exact
// arithmetic of decimal-to-binary conversion. It needs no division, so that
// the 16-bit target never calls the 64-bit division helpers it lacks.

#include <array>
#include <cstdint>

namespace vballs::host {

class BigUnsigned {
 public:
  // 1344 bits: the widest number a conversion makes is a 64-bit quotient
  // scaled over 10^343, about 1205 bits.
  static constexpr int kLimbs = 42;

  explicit BigUnsigned(std::uint64_t value);

  // Bits carried past the capacity are dropped; callers keep within it.
  void multiply_by_power_of_ten(int exponent);
  void shift_left(int bits);
  void halve();
  // Requires other <= *this.
  void subtract(const BigUnsigned& other);

  int bit_length() const;  // 0 for zero
  bool is_zero() const { return size_ == 0; }

  // Negative, zero or positive as a is below, equal to or above b.
  friend int compare(const BigUnsigned& a, const BigUnsigned& b);

 private:
  void multiply_by(std::uint32_t factor);
  void trim();

  std::array<std::uint32_t, kLimbs> limbs_{};  // least significant first
  int size_ = 0;                               // limbs in use; the top one is not 0
};

}  // namespace vballs::host
