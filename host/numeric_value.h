#pragma once

// The numeric value of a text, read from its start as a DOS BASIC reads a
// number, and its store in single precision.

#include <string_view>

#include "platform/run_error.h"

namespace vballs::host {

struct NumericValue {
  double value = 0;
  RunError error = RunError::none;  // overflow or type_mismatch
};

struct SingleValue {
  float value = 0;
  RunError error = RunError::none;  // overflow
};

// numeric_value("12abc") is 12, ("&HFFFF") is -1, ("&HFFFF&") is 65535,
// ("1e309") is overflow, ("1.5%") is type_mismatch.
NumericValue numeric_value(std::string_view text);

// Rounds to the nearest single (ties to even); beyond the single range the
// result is overflow. store_single(255.000007) is exactly 255.
SingleValue store_single(double value);

}  // namespace vballs::host
