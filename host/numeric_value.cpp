#include "host/numeric_value.h"

#include <bit>
#include <cstddef>
#include <cstdint>

#include "host/binary_float.h"
#include "host/decimal_to_double.h"

namespace vballs::host {
namespace {

// Far beyond any exponent that can change a result (the exact arithmetic
// stops at 10^±344), yet safe to add together in 32 bits.
constexpr std::int32_t kExponentCap = 100000;

// Significant digits beyond these are dropped; 10^18 fits a uint64.
constexpr int kSignificantDigits = 18;

constexpr std::int32_t kInt16Min = -32768;
constexpr std::int32_t kInt16Max = 32767;

void count_up(std::int32_t& counter) {
  if (counter < kExponentCap) ++counter;
}

class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}

  bool at_end() const { return at_ >= text_.size(); }
  char peek() const { return at_end() ? '\0' : text_[at_]; }
  bool is(char c) const { return !at_end() && text_[at_] == c; }
  bool is_any(char a, char b) const { return is(a) || is(b); }
  void advance() { ++at_; }
  void skip_spaces() {
    while (is(' ')) ++at_;
  }
  // The digit under the cursor in the given base, or -1.
  int digit(int base) const {
    if (at_end()) return -1;
    const char c = text_[at_];
    int value = -1;
    if (c >= '0' && c <= '9') value = c - '0';
    if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
    if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
    return value < base ? value : -1;
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

NumericValue whole(std::int32_t value) { return {static_cast<double>(value), RunError::none}; }

NumericValue type_mismatch() { return {0, RunError::type_mismatch}; }

// The hexadecimal or octal form, with the cursor right after its "&".
// Digits beyond 32 bits keep the low 32 bits of the number, as a register
// that shifts each digit in; the number then counts as above 2^31, so it is
// not a proper 32-bit number and a type mark after it is a mismatch
// (&H100000000 reads as 0, &H100000000& raises "Type mismatch").
NumericValue read_radix_form(Cursor& at) {
  int base = 8;
  if (at.is_any('H', 'h')) {
    base = 16;
    at.advance();
  } else if (at.is_any('O', 'o')) {
    at.advance();
  }
  bool negative = false;
  if (at.is_any('+', '-')) {
    negative = at.is('-');
    at.advance();
  }
  const int digit_bits = base == 16 ? 4 : 3;
  std::uint32_t low_bits = 0;
  bool any_digit = false;
  bool beyond_32_bits = false;
  for (int d = at.digit(base); d >= 0; d = at.digit(base)) {
    if ((low_bits >> (32 - digit_bits)) != 0) beyond_32_bits = true;
    low_bits = (low_bits << digit_bits) | static_cast<std::uint32_t>(d);
    any_digit = true;
    at.advance();
  }

  const std::uint32_t pattern = negative ? 0u - low_bits : low_bits;
  constexpr std::uint32_t kSignBit = std::uint32_t{1} << 31;
  const bool proper =
      any_digit && !beyond_32_bits && (low_bits < kSignBit || (low_bits == kSignBit && negative));
  const auto as_32_bits = static_cast<std::int32_t>(pattern);
  const std::int32_t reading =
      proper && (pattern >> 16) == 0 ? static_cast<std::int16_t>(pattern) : as_32_bits;

  if (at.is('&')) return proper ? whole(as_32_bits) : type_mismatch();
  if (at.is('%')) {
    return proper && reading >= kInt16Min && reading <= kInt16Max ? whole(reading)
                                                                  : type_mismatch();
  }
  return whole(reading);
}

// The decimal form as read: its first significant digits and a power of ten.
struct DecimalForm {
  bool negative = false;
  bool any_digit = false;  // before the exponent letter
  bool point = false;
  bool exponent_letter = false;
  std::uint64_t significand = 0;
  int significant_digits = 0;
  std::int32_t exponent10 = 0;
  // Whole-number digits that were dropped: each multiplies by ten.
  std::int32_t dropped_whole_digits = 0;
};

// Spaces are skipped before every character of the number and after it, so
// the cursor ends on the character that may be its type mark.
DecimalForm read_decimal_form(Cursor& at) {
  DecimalForm form;
  std::int32_t fraction_digits = 0;  // each divides by ten
  at.skip_spaces();
  if (at.is_any('+', '-')) {
    form.negative = at.is('-');
    at.advance();
  }
  for (;; at.advance()) {
    at.skip_spaces();
    if (at.is('.') && !form.point) {
      form.point = true;
      continue;
    }
    const int d = at.digit(10);
    if (d < 0) break;
    form.any_digit = true;
    if (d == 0 && form.significant_digits == 0) {
      // A leading zero: it only places the point.
      if (form.point) count_up(fraction_digits);
    } else if (form.significant_digits < kSignificantDigits) {
      form.significand = form.significand * 10 + static_cast<std::uint64_t>(d);
      ++form.significant_digits;
      if (form.point) count_up(fraction_digits);
    } else if (!form.point) {
      count_up(form.dropped_whole_digits);
    }
  }

  std::int32_t exponent = 0;
  if (at.is_any('E', 'e') || at.is_any('D', 'd')) {
    form.exponent_letter = true;
    at.advance();
    at.skip_spaces();
    bool exponent_negative = false;
    if (at.is_any('+', '-')) {
      exponent_negative = at.is('-');
      at.advance();
    }
    for (;; at.advance()) {
      at.skip_spaces();
      const int d = at.digit(10);
      if (d < 0) break;
      exponent = exponent * 10 + d;
      if (exponent > kExponentCap) exponent = kExponentCap;
    }
    if (exponent_negative) exponent = -exponent;
  }
  form.exponent10 = exponent + form.dropped_whole_digits - fraction_digits;
  return form;
}

// Whether a decimal number may carry a "%" or "&": a whole number written
// with digits alone, from -limit to limit - 1. (A number with dropped digits
// has 18 significant ones, far beyond either limit.)
bool fits_whole_type(const DecimalForm& form, std::uint64_t limit) {
  if (!form.any_digit || form.point || form.exponent_letter) return false;
  return form.negative ? form.significand <= limit : form.significand < limit;
}

NumericValue read_decimal(Cursor& at) {
  const DecimalForm form = read_decimal_form(at);
  // Without a digit before the exponent letter the number is 0, whatever
  // its exponent.
  std::uint64_t bits = form.any_digit ? nearest_double_bits(form.significand, form.exponent10) : 0;
  // The largest double itself counts as overflow, not only what rounds
  // beyond it.
  if (bits >= kDoubleMaxBits) return {0, RunError::overflow};
  if (bits != 0 && form.negative) bits |= std::uint64_t{1} << 63;
  const NumericValue number{std::bit_cast<double>(bits), RunError::none};

  if (at.is('%')) return fits_whole_type(form, std::uint64_t{1} << 15) ? number : type_mismatch();
  if (at.is('&')) return fits_whole_type(form, std::uint64_t{1} << 31) ? number : type_mismatch();
  return number;
}

}  // namespace

NumericValue numeric_value(std::string_view text) {
  Cursor at(text);
  at.skip_spaces();
  if (at.is('&')) {
    at.advance();
    return read_radix_form(at);
  }
  return read_decimal(at);
}

SingleValue store_single(double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const auto sign = static_cast<std::uint32_t>(bits >> 63) << 31;
  const auto field = static_cast<int>((bits >> 52) & 0x7FF);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  if (field == 0x7FF) return {0, RunError::overflow};

  // A subnormal double lies far below half the smallest subnormal single.
  std::uint64_t single_bits = 0;
  if (field != 0) {
    const std::uint64_t significand = (fraction | (std::uint64_t{1} << 52)) << 11;
    single_bits = round_to_format(significand, false, field - 1023, kSingleFormat);
    if (single_bits >= kSingleInfinityBits) return {0, RunError::overflow};
  }
  return {std::bit_cast<float>(static_cast<std::uint32_t>(single_bits) | sign), RunError::none};
}

}  // namespace vballs::host
