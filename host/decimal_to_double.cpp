#include "host/decimal_to_double.h"

#include "host/big_unsigned.h"
#include "host/binary_float.h"

namespace vballs::host {
namespace {

int decimal_digits(std::uint64_t value) {
  int digits = 1;
  for (std::uint64_t power = 10; digits < 20 && value >= power; power *= 10) ++digits;
  return digits;
}

}  // namespace

std::uint64_t nearest_double_bits(std::uint64_t significand, std::int32_t exponent10) {
  if (significand == 0) return 0;

  // The number lies in [10^(magnitude - 1), 10^magnitude). Outside the
  // window below it is certainly beyond the largest double (1.8e308) or below
  // half the smallest subnormal (2.47e-324), and the exact arithmetic need not
  // be done; inside it the big integers stay within their capacity.
  const int digits = decimal_digits(significand);
  if (exponent10 >= 310) return kDoubleInfinityBits;
  if (exponent10 <= -344) return 0;
  const int magnitude = digits + exponent10;
  if (magnitude >= 310) return kDoubleInfinityBits;
  if (magnitude <= -324) return 0;

  // The quotient numerator / denominator, scaled by 2^shift into
  // [2^63, 2^64), gives 64 significant bits; its remainder tells whether
  // anything lies below them.
  BigUnsigned numerator(significand);
  BigUnsigned denominator(1);
  if (exponent10 >= 0) {
    numerator.multiply_by_power_of_ten(exponent10);
  } else {
    denominator.multiply_by_power_of_ten(-exponent10);
  }
  int shift = 64 - (numerator.bit_length() - denominator.bit_length());
  if (shift > 0) {
    numerator.shift_left(shift);
  } else {
    denominator.shift_left(-shift);
  }
  // The quotient is now in (2^63, 2^65).
  BigUnsigned limit = denominator;
  limit.shift_left(64);
  if (compare(numerator, limit) >= 0) {
    denominator.shift_left(1);
    --shift;
  }

  BigUnsigned step = denominator;
  step.shift_left(63);
  std::uint64_t quotient = 0;
  for (int bit = 63; bit >= 0; --bit) {
    if (compare(numerator, step) >= 0) {
      numerator.subtract(step);
      quotient |= std::uint64_t{1} << bit;
    }
    step.halve();
  }

  // numerator / denominator was quotient * 2^-shift, so the number's binary
  // exponent is 63 - shift.
  const std::uint64_t bits =
      round_to_format(quotient, !numerator.is_zero(), 63 - shift, kDoubleFormat);
  return bits < kDoubleInfinityBits ? bits : kDoubleInfinityBits;
}

}  // namespace vballs::host
