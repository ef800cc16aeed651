#include "host/numeric_value.h"

namespace vballs::host {

// Stub, to be replaced by the numeric value.
NumericValue numeric_value(std::string_view) { return {}; }
SingleValue store_single(double value) { return {static_cast<float>(value), RunError::none}; }

}  // namespace vballs::host
