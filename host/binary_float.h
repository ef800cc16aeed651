#pragma once

// Rounding a wide binary significand to an IEEE binary format, to nearest
// with ties to even, with gradual underflow, as the floating-point unit does
// it in its default mode. Done on the bit patterns, so that the result never
// depends on the unit's precision control (the x87 of the DOS target holds
// extended precision and would round twice).

#include <cstdint>

namespace vballs::host {

struct BinaryFormat {
  int significand_bits;  // with the hidden bit
  int min_exponent;      // of the smallest normal number
};

inline constexpr BinaryFormat kDoubleFormat{53, -1022};
inline constexpr BinaryFormat kSingleFormat{24, -126};

inline constexpr std::uint64_t kDoubleInfinityBits = 0x7FF0000000000000;
inline constexpr std::uint64_t kDoubleMaxBits = 0x7FEFFFFFFFFFFFFF;
inline constexpr std::uint64_t kSingleInfinityBits = 0x7F800000;

// The bit pattern, without sign, of the number nearest to
// significand * 2^(exponent - 63), plus a little more when sticky is set
// (the bits below the significand were not all zero). The significand's top
// bit must be set. A number that rounds beyond the format's range gives a
// pattern at or above its infinity's; one below half the smallest subnormal
// gives 0.
std::uint64_t round_to_format(std::uint64_t significand, bool sticky, int exponent,
                              BinaryFormat format);

}  // namespace vballs::host
