#include "host/tone_length.h"

namespace vballs::host {

namespace {

constexpr std::uint32_t kMaxUnits = 65535;
constexpr std::uint32_t kMaxPeriods = 65535;

// The nearest integer to a value in [0, 2^24), a half to the even
// neighbour. Truncation is the floor there, and the fraction is exact.
std::uint32_t round_half_even(float value) {
  std::int32_t whole = static_cast<std::int32_t>(value);
  float fraction = value - static_cast<float>(whole);
  if (fraction > 0.5f || (fraction == 0.5f && (whole & 1) != 0)) whole += 1;
  return static_cast<std::uint32_t>(whole);
}

}  // namespace

ToneLength tone_length(float duration_ticks) {
  // Written so that a NaN, which no caller passes, is refused too.
  if (!(duration_ticks >= 0.0f)) return {ToneLength::Kind::illegal, 0};
  if (duration_ticks == 0.0f) return {ToneLength::Kind::stop, 0};
  if (duration_ticks >= 65535.5f) return {ToneLength::Kind::illegal, 0};
  // The product in single precision: the x87 of the DOS build keeps it in
  // extended precision, where 22 x (1/44 tick) lies a little above the half
  // and would round up to a tone. The store rounds it to single.
  volatile float product = 22.0f * duration_ticks;
  std::uint32_t units = round_half_even(product);
  if (units > kMaxUnits) units = kMaxUnits;
  if (units == 0) return {ToneLength::Kind::nothing, 0};
  std::uint32_t periods = units + units / 2;
  if (periods > kMaxPeriods) periods = kMaxPeriods;
  return {ToneLength::Kind::periods, static_cast<std::uint16_t>(periods)};
}

}  // namespace vballs::host
