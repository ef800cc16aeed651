#pragma once

// Order statistics of repeated measurements, as the benchmarks report them.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace vballs::bench {

// The value below which a share p (0 to 1) of the values lie: the nearest
// rank, so that the 0.99 of a hundred values is the 99th. 0 for none.
inline double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const double rank = std::ceil(p * static_cast<double>(values.size()));
  std::size_t i = rank < 1 ? 0 : static_cast<std::size_t>(rank) - 1;
  return values[std::min(i, values.size() - 1)];
}

struct Spread {
  double median = 0;
  double least = 0;
  double most = 0;
  std::size_t count = 0;
};

// The median (of an even count, the mean of the middle two) and the range.
inline Spread spread_of(std::vector<double> values) {
  if (values.empty()) return {};
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  return {median, values.front(), values.back(), n};
}

}  // namespace vballs::bench
