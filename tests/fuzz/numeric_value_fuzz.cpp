// Fuzz target for the item rules and the numeric value: any bytes as a
// reply, its item, and a number's text. Every check aborts on failure, which
// libFuzzer reports as a crash with the input that caused it.

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "host/item_rules.h"
#include "host/numeric_value.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using vballs::RunError;
using vballs::fuzz::check;
using vballs::fuzz::ExactCopy;
using vballs::host::cut_item;
using vballs::host::numeric_value;
using vballs::host::NumericValue;
using vballs::host::SingleValue;
using vballs::host::store_single;
using vballs::host::Text;

bool same(const NumericValue& a, const NumericValue& b) {
  if (a.error != b.error) return false;
  return a.error != RunError::none || std::memcmp(&a.value, &b.value, sizeof a.value) == 0;
}

std::size_t skip_spaces(std::string_view text, std::size_t at = 0) {
  while (at < text.size() && text[at] == ' ') ++at;
  return at;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether the text is a plain decimal number as strtod reads it too, with at
// most 18 significant digits (so none is dropped) and a short exponent.
bool is_plain_decimal(std::string_view text) {
  std::size_t at = 0;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
  int digits = 0;
  int significant = 0;
  bool point = false;
  for (; at < text.size(); ++at) {
    if (text[at] == '.' && !point) {
      point = true;
    } else if (is_digit(text[at])) {
      ++digits;
      if (significant > 0 || text[at] != '0') ++significant;
    } else {
      break;
    }
  }
  if (digits == 0 || significant > 18) return false;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    const std::size_t first = at;
    while (at < text.size() && is_digit(text[at])) ++at;
    if (at == first || at - first > 5) return false;
  }
  return at == text.size();
}

// &H and one to eight hexadecimal digits, nothing else: the 16-bit reading
// up to &HFFFF, the 32-bit one above it.
std::optional<double> plain_hex_value(std::string_view text) {
  if (text.size() < 3 || text.size() > 10 || text.substr(0, 2) != "&H") return std::nullopt;
  for (char c : text.substr(2)) {
    if (!is_digit(c) && !(c >= 'A' && c <= 'F')) return std::nullopt;
  }
  const auto u =
      static_cast<std::uint32_t>(std::strtoul(std::string(text.substr(2)).c_str(), nullptr, 16));
  if (u <= 0xFFFF) return static_cast<std::int16_t>(u);
  return static_cast<std::int32_t>(u);
}

void check_store(double value, std::string_view text) {
  SingleValue single = store_single(value);
  check(single.error == RunError::none || single.error == RunError::overflow,
        "store_single raises only overflow", text);
  // x86-64 converts to float with one rounding to nearest even.
  const float want = static_cast<float>(value);
  if (std::isinf(want)) {
    check(single.error == RunError::overflow, "store_single overflows where the cast does", text);
  } else {
    check(single.error == RunError::none, "store_single does not overflow in range", text);
    check(std::memcmp(&single.value, &want, sizeof want) == 0, "store_single rounds as the cast",
          text);
  }
}

void check_number(std::string_view text) {
  const ExactCopy copy(text);
  const NumericValue number = numeric_value(copy.view());
  check(number.error == RunError::none || number.error == RunError::overflow ||
            number.error == RunError::type_mismatch,
        "numeric_value raises only overflow or type mismatch", text);
  if (number.error == RunError::none) {
    check(std::isfinite(number.value) && std::fabs(number.value) < DBL_MAX,
          "a value is below the largest double", text);
    check_store(number.value, text);
  }

  // Spaces at the start change nothing.
  const std::string spaced = "  " + std::string(text);
  check(same(numeric_value(ExactCopy(spaced).view()), number), "leading spaces are skipped", text);

  const std::size_t start = skip_spaces(text);
  if (start < text.size() && text[start] == '&') {
    if (std::optional<double> want = plain_hex_value(text)) {
      check(number.error == RunError::none && number.value == *want, "a plain &H number", text);
    }
    return;
  }
  // In the decimal form spaces anywhere inside the number are ignored.
  std::string packed;
  for (char c : text) {
    if (c != ' ') packed += c;
  }
  check(same(numeric_value(ExactCopy(packed).view()), number), "spaces inside are ignored", text);

  if (is_plain_decimal(text)) {
    const double want = std::strtod(std::string(text).c_str(), nullptr);
    if (std::fabs(want) >= DBL_MAX) {
      check(number.error == RunError::overflow, "overflow at the largest double", text);
    } else {
      check(number.error == RunError::none && number.value == want,
            "a plain decimal rounds as strtod", text);
    }
  }
}

void check_item(std::string_view reply) {
  const std::optional<Text> item = cut_item(ExactCopy(reply).view());
  if (reply.find(',') == std::string_view::npos && reply.find('"') == std::string_view::npos) {
    check(item.has_value(), "a reply without commas or quotes is never refused", reply);
  }
  if (!item) return;
  const std::string_view got = item->view();
  check(got.size() <= 255, "an item holds at most 255 characters", reply);
  check(got.size() <= reply.size(), "an item is no longer than its reply", reply);
  check_number(got);

  if (got.find('"') != std::string_view::npos) return;
  // The item quoted again gives itself back.
  const std::string quoted = "\"" + std::string(got) + "\"";
  std::optional<Text> again = cut_item(ExactCopy(quoted).view());
  check(again && again->view() == got, "a re-quoted item round-trips", reply);
  // So does the item itself where it needs no quotes.
  if (!got.empty() && got.front() != ' ' && got.back() != ' ' &&
      got.find(',') == std::string_view::npos) {
    again = cut_item(ExactCopy(got).view());
    check(again && again->view() == got, "an unquoted item round-trips", reply);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check_item(text);
  check_number(text);
  return 0;
}
