#pragma once

// One measured figure of the program beside its limit, and the groups the
// figures are printed in.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vballs::bench {

enum class Bound {
  at_most,   // the figure is good up to its limit (a time, a size)
  at_least,  // the figure is good from its limit on (periods heard)
};

enum class Outcome {
  ok,
  over,          // past its limit, on the wrong side
  not_measured,  // a tool it needs is missing: said, not counted against the program
  failed,        // it should have been measured but the run did not give it
};

struct Figure {
  std::string what;
  double value = 0;
  std::string unit;  // "ms", "%", "B", "KiB", "periods", "ppm", "samples"
  double limit = 0;
  Bound bound = Bound::at_most;
  // How the limit is made, when that is not plain: "98 timer periods + 20 ms".
  std::string limit_note = {};
  // How the value is made: "median of 9 runs, 175.1 to 178.5 ms".
  std::string value_note = {};
  // Why there is no value (not_measured and failed only).
  std::string why = {};
  Outcome outcome = Outcome::ok;
};

// A measured figure, judged against its limit.
inline Figure measured(std::string what, double value, std::string unit, double limit,
                       std::string value_note = {}, std::string limit_note = {},
                       Bound bound = Bound::at_most) {
  Figure f{std::move(what),      value, std::move(unit), limit, bound, std::move(limit_note),
           std::move(value_note)};
  const bool ok = bound == Bound::at_most ? value <= limit : value >= limit;
  f.outcome = ok ? Outcome::ok : Outcome::over;
  return f;
}

// A figure without a value: a tool is missing (not_measured), or the run
// did not give it (failed).
inline Figure unmeasured(std::string what, std::string unit, double limit, std::string why,
                         Outcome outcome = Outcome::not_measured, std::string limit_note = {}) {
  Figure f{std::move(what), 0, std::move(unit), limit, Bound::at_most, std::move(limit_note)};
  f.why = std::move(why);
  f.outcome = outcome;
  return f;
}

// The value over its limit; none where the limit is 0 or there is no value.
inline std::optional<double> ratio_of(const Figure& f) {
  if (f.outcome == Outcome::not_measured || f.outcome == Outcome::failed || f.limit == 0) {
    return std::nullopt;
  }
  return f.value / f.limit;
}

struct FigureGroup {
  std::string title;
  std::vector<Figure> figures = {};
};

}  // namespace vballs::bench
