// The numeric value of a text and its store in single precision.

#include "host/numeric_value.h"

#include <gtest/gtest.h>

#include <bit>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <random>
#include <string>

#include "host/item_rules.h"

namespace vballs::host {
namespace {

constexpr double kDenormMin = std::numeric_limits<double>::denorm_min();

std::string show(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g (%a)", value, value);
  return text;
}

struct ValueCase {
  const char* text;
  double value;
};

void expect_values(const ValueCase* begin, const ValueCase* end) {
  for (const ValueCase* c = begin; c != end; ++c) {
    NumericValue got = numeric_value(c->text);
    EXPECT_EQ(got.error, RunError::none) << '"' << c->text << '"';
    EXPECT_EQ(std::bit_cast<std::uint64_t>(got.value), std::bit_cast<std::uint64_t>(c->value))
        << '"' << c->text << "\" gave " << show(got.value) << ", not " << show(c->value);
  }
}

TEST(NumericValue, ReadsDecimalNumbers) {
  const ValueCase cases[] = {
      {"255", 255},
      {"255.5", 255.5},
      {"", 0},     // the empty text
      {"   ", 0},  // only spaces
      {"abc", 0},  // no digit at all
      {"12abc", 12},
      {"-5", -5},
      {"+300", 300},
      {"1e3", 1000},
      {"1d2", 100},
      {"1D+2", 100},
      {"1E-2", 0.01},
      {"12dollars", 12},  // the exponent letter without digits is exponent 0
      {"12D", 12},
      {"1e", 1},
      {"1e+", 1},
      {"1,000", 1},  // the comma ends the number
      {"  42", 42},
      // Spaces anywhere inside the number are ignored.
      {"2 5 6", 256},
      {"- 5", -5},
      {"1 . 5", 1.5},
      {"1 e 3", 1000},
      {"1e - 2", 0.01},
      {"1e1 2", 1e12},
      // Points.
      {".5", 0.5},
      {". 5", 0.5},
      {"5.", 5},
      {"1.2.3", 1.2},  // a second point ends the number
      {".", 0},        // a lone point
      {"+", 0},        // a lone sign
      {"-", 0},
      {"+-5", 0},  // one sign only
      {"1e--5", 1},
      {"1e5.5", 1e5},
      // No digit before the exponent letter: 0, whatever the exponent.
      {"E5", 0},
      {".E5", 0},
      {"-e", 0},
      // Type marks that change nothing, and those whose number fits.
      {"100%", 100},
      {"100 %", 100},  // spaces before the mark are skipped
      {"32767%", 32767},
      {"-32768%", -32768},
      {"- 32768 %", -32768},
      {"0%", 0},
      {"-0%", 0},
      {"007%", 7},
      {"000000000000000000000000000032767%", 32767},  // leading zeros are not significant
      {"2147483647&", 2147483647},
      {"-2147483648&", -2147483648.0},
      {"100&", 100},
      {"1.5!", 1.5},
      {"1.5#", 1.5},
      {"1e3!", 1000},
      {"12%3", 12},  // whatever follows the mark is ignored
  };
  expect_values(std::begin(cases), std::end(cases));
}

TEST(NumericValue, KeepsEighteenSignificantDigits) {
  const ValueCase cases[] = {
      // 2^53 + 1 lies halfway between two doubles; ties go to the even one.
      {"9007199254740993", 9007199254740992.0},
      {"9007199254740995", 9007199254740996.0},
      // The digits after the 18th are dropped: what is left is exactly the
      // halfway number, so the further 1 does not lift it to 2^53 + 2.
      {"9007199254740993.00000000001", 9007199254740992.0},
      {"9007199254740993.001", 9007199254740992.0},  // the 19th digit is the first dropped
      {"9007199254740993.0000001", 9007199254740992.0},
      // 2^60 + 1920 lies halfway, with an odd double below it; cut to 18
      // digits it lies below halfway.
      {"1152921504606847872", 1152921504606847744.0},
      // Dropped digits before the point still count for the magnitude.
      {"1234567890123456789", 1234567890123456780.0},
      {"12345678901234567890123", 12345678901234567800000.0},
      {"100000000000000000000000000000000000000000e-40", 10},
      // Digits dropped after the point count for nothing.
      {"1.0000000000000000000000001", 1},
      {"0.99999999999999999999", 0.999999999999999999},
      // Leading zeros are not significant, before or after the point.
      {"000000000000000000000000000000012", 12},
      {"0.0000000000000000000000000000000000123456789012345678999", 1.23456789012345678e-35},
      {".000001e6", 1},
      {"0.000123", 0.000123},
  };
  expect_values(std::begin(cases), std::end(cases));
}

TEST(NumericValue, RoundsCorrectlyToDoubleAtTheEndsOfItsRange) {
  const ValueCase cases[] = {
      {"1e308", 1e308},
      {"-1e308", -1e308},
      {"1.7976931348623155e308", 1.7976931348623155e308},  // the double below the largest
      {"1.797693134862315e308", 1.797693134862315e308},
      {"2.2250738585072014e-308", DBL_MIN},
      {"2.2250738585072011e-308", 2.2250738585072011e-308},  // a subnormal that hangs strtod of old
      {"4.9406564584124654e-324", kDenormMin},
      {"2.4703282292062328e-324", kDenormMin},  // just above half the smallest subnormal
      {"2.4703282292062327e-324", 0},           // just below it
      {"1e-320", 1e-320},
      {"1e-400", 0},  // underflow is silent
      {"-1e-400", 0},
      {"1e-99999999999999999999", 0},
      {"0e99999", 0},  // no significant digit, whatever the exponent
      {"0e999999999999999999999", 0},
      {"0.000e400", 0},
  };
  expect_values(std::begin(cases), std::end(cases));
}

TEST(NumericValue, PlacesThePointOfLongTexts) {
  const std::string zeros(240, '0');
  struct Case {
    std::string text;
    std::optional<double> value;  // none: "Overflow"
  };
  const Case cases[] = {
      {"." + zeros + "1e300", 1e59},          // 10^(300 - 241)
      {"." + zeros + "1e550", std::nullopt},  // 10^309
      {"1" + zeros + "e-500", 1e-260},        // 10^(240 - 500)
      {"1" + zeros + "e-600", 0},             // 10^-360 underflows
      {"1" + zeros + "e68", 1e308},           // 10^(240 + 68)
      {"1" + zeros + "e69", std::nullopt},    // 10^309
  };
  for (const Case& c : cases) {
    NumericValue got = numeric_value(c.text);
    if (!c.value) {
      EXPECT_EQ(got.error, RunError::overflow) << c.text;
    } else {
      EXPECT_EQ(got.error, RunError::none) << c.text;
      EXPECT_EQ(got.value, *c.value) << c.text;
    }
  }
}

TEST(NumericValue, ReadsHexadecimalAndOctalForms) {
  const ValueCase cases[] = {
      {"&HFF", 255},
      {"&H100", 256},
      {"&HFFFF", -1},  // upper 16 bits zero: read as 16 bits
      {"&H8000", -32768},
      {"&H7FFF", 32767},
      {"&HFFFF&", 65535},  // "&" forbids the 16-bit reading
      {"&H10000", 65536},
      {"&H7FFFFFFF", 2147483647},
      {"&H80000000", -2147483648.0},   // not a proper number: its 32-bit pattern
      {"&HFFFFFFFF", -1},              // the same
      {"&H-80000000", -2147483648.0},  // proper with its minus sign
      {"&H-80000000&", -2147483648.0},
      {"&H7FFFFFFF&", 2147483647},
      {"&H-1", -1},  // the two's complement has its upper bits set: 32 bits
      {"&-1", -1},
      {"&H-FFFF", -65535},
      {"&H-0", 0},
      {"&H+1F", 31},
      {"&h1f", 31},
      {"&HaBc", 0xABC},
      {"&377", 255},  // octal right after the "&"
      {"&O377", 255},
      {"&o377", 255},
      {"&O177777", -1},
      {"&O37777777777", -1},
      {"&78", 7},  // octal stops at 8
      {"&HFG", 15},
      {"  &H10", 16},           // leading spaces are skipped
      {"&H0000000000FF", 255},  // leading zeros do not reach past 32 bits
      // A prefix without a digit: 0.
      {"&", 0},
      {"&H", 0},
      {"&O", 0},
      {"&H-", 0},
      {"&HG", 0},
      {"&8", 0},
      {"&H 1", 0},  // no spaces are skipped in this form
      {"& H1", 0},
      // Type marks.
      {"&HFFFF%", -1},
      {"&H8000%", -32768},
      {"&H7FFF%", 32767},
      {"&H-8000%", -32768},
      {"&H-1%", -1},
      {"&HFFFF!", -1},
      {"&HFFFF#", -1},
      {"&HFFFF %", -1},  // the space is not a mark
      // Digits beyond 32 bits keep the low 32 bits.
      {"&H100000000", 0},
      {"&H123456789", 0x23456789},
      {"&H1FFFFFFFF", -1},
      {"&O40000000000", 0},
      {"&H-100000001", -1},
  };
  expect_values(std::begin(cases), std::end(cases));
}

TEST(NumericValue, RaisesOverflowAndTypeMismatch) {
  struct Case {
    const char* text;
    RunError error;
  };
  const Case cases[] = {
      {"1e309", RunError::overflow},
      {"-1e309", RunError::overflow},
      {"1.8e308", RunError::overflow},
      {"1.7976931348623158e308", RunError::overflow},
      // Below the largest double as written, but it rounds to it.
      {"1.7976931348623157e308", RunError::overflow},
      {"1.79769313486231570e308", RunError::overflow},
      {"179769313486231570000000000000000000000000000000000000000000000000000000000000000000000"
       "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "00000000000000000000000000000000000000000000000000000",
       RunError::overflow},
      {"1e99999", RunError::overflow},
      {"1e99999999999999999999", RunError::overflow},
      {"1e309%", RunError::overflow},  // the value is worked out before the mark is looked at
      // "%" after a decimal number.
      {"%", RunError::type_mismatch},
      {" %", RunError::type_mismatch},
      {"-%", RunError::type_mismatch},
      {".%", RunError::type_mismatch},
      {"1.5%", RunError::type_mismatch},
      {"1.0%", RunError::type_mismatch},
      {"1.%", RunError::type_mismatch},
      {"1E2%", RunError::type_mismatch},
      {"1d%", RunError::type_mismatch},
      {"E5%", RunError::type_mismatch},
      {"32768%", RunError::type_mismatch},
      {"-32769%", RunError::type_mismatch},
      {"100000000000000000000%", RunError::type_mismatch},
      {"1234567890123456789%", RunError::type_mismatch},
      // "&" after a decimal number.
      {"2147483648&", RunError::type_mismatch},
      {"-2147483649&", RunError::type_mismatch},
      {"1.5&", RunError::type_mismatch},
      {"99999999999999999999999&", RunError::type_mismatch},
      {"- &H5", RunError::type_mismatch},  // a sign, no digit, then "&"
      // Marks after a hexadecimal or octal number.
      {"&H10000%", RunError::type_mismatch},
      {"&H-8001%", RunError::type_mismatch},
      {"&H7FFFFFFF%", RunError::type_mismatch},
      {"&H80000000&", RunError::type_mismatch},
      {"&HFFFFFFFF&", RunError::type_mismatch},
      {"&HFFFFFFFF%", RunError::type_mismatch},
      {"&%", RunError::type_mismatch},  // no digit: not a proper number
      {"&&", RunError::type_mismatch},
      {"&H%", RunError::type_mismatch},
      {"&H-&", RunError::type_mismatch},
      {"&H100000000&", RunError::type_mismatch},  // beyond 32 bits
      {"&H100000000%", RunError::type_mismatch},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(numeric_value(c.text).error, c.error) << '"' << c.text << '"';
  }
}

TEST(NumericValue, ReadsNothingPastTheText) {
  // Each text is the start of a longer buffer whose next character would
  // change the value.
  const ValueCase cases[] = {
      {"1.5%", 1.5},  // a mark past the end would be a mismatch
      {"&H1", 0},     // a digit past the end would make it 1
      {"7e3", 7},     // an exponent past the end would make it 7000
      {"3 2", 3},     // a digit past the end would make it 32
      {"-1", 0},      // a digit past the end would make it -1
  };
  for (const ValueCase& c : cases) {
    const std::string_view text(c.text, std::char_traits<char>::length(c.text) - 1);
    NumericValue got = numeric_value(text);
    EXPECT_EQ(got.error, RunError::none) << text;
    EXPECT_EQ(got.value, c.value) << text;
  }
}

// The text formatted for the library's strtod, which rounds correctly, with
// the significand's digits as given.
std::optional<double> reference_value(const std::string& text) {
  errno = 0;
  double value = std::strtod(text.c_str(), nullptr);
  if (std::fabs(value) >= DBL_MAX) return std::nullopt;
  return value;
}

void expect_like_strtod(const std::string& text) {
  std::optional<double> want = reference_value(text);
  NumericValue got = numeric_value(text);
  if (!want) {
    EXPECT_EQ(got.error, RunError::overflow) << text;
    return;
  }
  ASSERT_EQ(got.error, RunError::none) << text;
  ASSERT_EQ(std::bit_cast<std::uint64_t>(got.value), std::bit_cast<std::uint64_t>(*want))
      << text << " gave " << show(got.value) << ", not " << show(*want);
}

TEST(NumericValue, RoundsLikeACorrectlyRoundedConversion) {
  std::mt19937_64 random(20240611);
  char text[64];
  // Significands of 1 to 18 digits over the whole range and beyond it.
  for (int i = 0; i < 20000; ++i) {
    const int digits = 1 + static_cast<int>(random() % 18);
    std::uint64_t significand = random() % 1000000000000000000ull;
    for (int d = digits; d < 18; ++d) significand /= 10;
    const int exponent = static_cast<int>(random() % 700) - 360;
    std::snprintf(text, sizeof text, "%llue%d", static_cast<unsigned long long>(significand),
                  exponent);
    expect_like_strtod(text);
  }
  // 18 digits next to the point halfway between two doubles, normal and
  // subnormal, where a conversion that rounds twice goes wrong.
  for (int i = 0; i < 20000; ++i) {
    double below = std::bit_cast<double>(random() & 0x7FEFFFFFFFFFFFFFull);
    if (i % 8 == 0) below = std::ldexp(static_cast<double>(random() >> 12), -1074);
    if (below == DBL_MAX) continue;
    const long double halfway =
        (static_cast<long double>(below) + std::nextafter(below, INFINITY)) / 2;
    std::snprintf(text, sizeof text, "%.17Le", halfway);
    expect_like_strtod(text);
  }
  // Whole numbers of 16 to 18 digits, where doubles are 1 to 256 apart.
  for (int i = 0; i < 5000; ++i) {
    std::snprintf(text, sizeof text, "%llu",
                  static_cast<unsigned long long>(random() % 1000000000000000000ull));
    expect_like_strtod(text);
  }
}

TEST(StoreSingle, RoundsToNearestEven) {
  struct Case {
    double value;
    float single;
  };
  const Case cases[] = {
      {255, 255},
      {255.000007, 255},            // becomes exactly 255
      {255 + 0x1p-17, 255},         // halfway: to the even 255
      {255.00001, 255 + 0x1p-16f},  // the next single above 255
      {std::nextafter(255 + 0x1p-17, 256), 255 + 0x1p-16f},
      {-255.5, -255.5f},
      {0, 0},
      {0.06, 0x1.eb851ep-5f},
      {16777217, 16777216},  // halfway between singles: to even
      {16777219, 16777220},
      {FLT_MAX, FLT_MAX},
      {3.4028235677973362e38, FLT_MAX},  // just below halfway to 2^128
      {-3.4028235677973362e38, -FLT_MAX},
      {FLT_MIN, FLT_MIN},
      {0x1.fffffcp-127, 0x1.fffffcp-127f},  // a subnormal single
      {1e-45, 0x1p-149f},                   // rounds up to the smallest subnormal
      {0x1p-150, 0},                        // halfway to it: to even, 0
      {std::nextafter(0x1p-150, 1), 0x1p-149f},
      {1e-50, 0},  // too small: 0 without an error
      {kDenormMin, 0},
      {DBL_MIN, 0},
  };
  for (const Case& c : cases) {
    SingleValue got = store_single(c.value);
    EXPECT_EQ(got.error, RunError::none) << show(c.value);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(got.value), std::bit_cast<std::uint32_t>(c.single))
        << show(c.value) << " gave " << show(got.value);
  }
  EXPECT_GT(store_single(255.00001).value, 255.0f);
  EXPECT_TRUE(std::signbit(store_single(-1e-50).value));
}

TEST(StoreSingle, RaisesOverflowBeyondTheSingleRange) {
  const double cases[] = {
      1e39,
      -1e39,
      3.4028235677973366e38,  // exactly halfway between the largest single and 2^128
      0x1p128,
      DBL_MAX,
      INFINITY,
      -INFINITY,
      NAN,
  };
  for (double value : cases) {
    EXPECT_EQ(store_single(value).error, RunError::overflow) << show(value);
  }
}

TEST(StoreSingle, AgreesWithTheHardwareConversion) {
  // On x86-64 a conversion to float rounds to nearest even in one step.
  std::mt19937_64 random(7);
  for (int i = 0; i < 200000; ++i) {
    std::uint64_t bits = random();
    const std::uint64_t field = 1023 - 160 + random() % 300;  // around the single range
    bits = (bits & 0x800FFFFFFFFFFFFFull) | (field << 52);
    if (i % 4 == 0) bits &= ~((std::uint64_t{1} << 28) - 1);  // halfway and near it
    const double value = std::bit_cast<double>(bits);
    const float want = static_cast<float>(value);
    SingleValue got = store_single(value);
    if (std::isinf(want)) {
      ASSERT_EQ(got.error, RunError::overflow) << show(value);
    } else {
      ASSERT_EQ(got.error, RunError::none) << show(value);
      ASSERT_EQ(std::bit_cast<std::uint32_t>(got.value), std::bit_cast<std::uint32_t>(want))
          << show(value);
    }
  }
}

// The ball-count replies, through the item rules, the numeric value and the
// store in single precision, and the test against 255.
TEST(BallCountReply, GivesItsTextValueAndOutcome) {
  enum class Outcome { accepted, refused, overflow, type_mismatch, redo };
  struct Case {
    const char* reply;
    const char* text;
    float value;
    Outcome outcome;
  };
  using enum Outcome;
  const Case cases[] = {
      {"255", "255", 255, accepted},
      {"256", "256", 256, refused},
      {"255.5", "255.5", 255.5, refused},
      {"255.000007", "255.000007", 255, accepted},
      {"255.00001", "255.00001", 255 + 0x1p-16f, refused},
      {"", "", 0, accepted},
      {"    ", "", 0, accepted},
      {"  42  ", "42", 42, accepted},
      {"abc", "abc", 0, accepted},
      {"12abc", "12abc", 12, accepted},
      {"-5", "-5", -5, accepted},
      {"+300", "+300", 300, refused},
      {"1e3", "1e3", 1000, refused},
      {"1d2", "1d2", 100, accepted},
      {"12dollars", "12dollars", 12, accepted},
      {"2 5 6", "2 5 6", 256, refused},
      {"&HFF", "&HFF", 255, accepted},
      {"&H100", "&H100", 256, refused},
      {"&HFFFF", "&HFFFF", -1, accepted},
      {"&HFFFF&", "&HFFFF&", 65535, refused},
      {"&377", "&377", 255, accepted},
      {"100%", "100%", 100, accepted},
      {"%", "%", 0, type_mismatch},
      {"1.5%", "1.5%", 0, type_mismatch},
      {"1e39", "1e39", 0, overflow},  // a double, but beyond single precision
      {"1e309", "1e309", 0, overflow},
      {"1,000", "", 0, redo},
      {"\"1,000\"", "1,000", 1, accepted},
      {"\" 7 \"", " 7 ", 7, accepted},
      {"\"12", "12", 12, accepted},
      {"\"12\"3", "", 0, redo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    std::optional<Text> item = cut_item(c.reply);
    if (c.outcome == redo) {
      EXPECT_FALSE(item);
      continue;
    }
    ASSERT_TRUE(item);
    EXPECT_EQ(item->view(), c.text);
    NumericValue number = numeric_value(*item);
    SingleValue single = store_single(number.value);
    if (c.outcome == type_mismatch || c.outcome == overflow) {
      RunError error = number.error != RunError::none ? number.error : single.error;
      EXPECT_EQ(error, c.outcome == overflow ? RunError::overflow : RunError::type_mismatch);
      continue;
    }
    ASSERT_EQ(number.error, RunError::none);
    ASSERT_EQ(single.error, RunError::none);
    EXPECT_EQ(single.value, c.value);
    EXPECT_EQ(single.value > 255 ? refused : accepted, c.outcome);
  }
  // 1e39 is itself a good double; only its store overflows.
  EXPECT_EQ(numeric_value("1e39").value, 1e39);
}

}  // namespace
}  // namespace vballs::host
