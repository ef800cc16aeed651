#pragma once

// Correctly rounded conversion of a decimal number to double precision.

#include <cstdint>

namespace vballs::host {

// The bit pattern, without sign, of the double nearest to
// significand * 10^exponent10 (ties to even, subnormals kept). A number that
// rounds beyond the largest double gives kDoubleInfinityBits; one below half
// the smallest subnormal gives 0. nearest_double_bits(1, 309) is infinity's;
// nearest_double_bits(25, -1) is the pattern of 2.5.
std::uint64_t nearest_double_bits(std::uint64_t significand, std::int32_t exponent10);

}  // namespace vballs::host
