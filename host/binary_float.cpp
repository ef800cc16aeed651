#include "host/binary_float.h"

namespace vballs::host {

std::uint64_t round_to_format(std::uint64_t significand, bool sticky, int exponent,
                              BinaryFormat format) {
  // Below the smallest normal the significand loses bits instead of the
  // exponent going lower.
  const int kept_exponent = exponent < format.min_exponent ? format.min_exponent : exponent;
  const int dropped = (64 - format.significand_bits) + (kept_exponent - exponent);
  if (dropped > 64) return 0;

  std::uint64_t kept = 0;
  std::uint64_t rest = significand;
  std::uint64_t half = std::uint64_t{1} << 63;
  if (dropped < 64) {
    kept = significand >> dropped;
    rest = significand & ((std::uint64_t{1} << dropped) - 1);
    half = std::uint64_t{1} << (dropped - 1);
  }
  if (rest > half || (rest == half && (sticky || (kept & 1) != 0))) ++kept;

  // The hidden bit of a normal significand adds one to the exponent field,
  // and a carry out of the significand adds one more; a subnormal keeps the
  // field 0.
  const auto field = static_cast<std::uint64_t>(kept_exponent - format.min_exponent);
  return (field << (format.significand_bits - 1)) + kept;
}

}  // namespace vballs::host
