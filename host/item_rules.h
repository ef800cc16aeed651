#pragma once

// The item rules: how a reply becomes the one text item of a line input.

#include <optional>
#include <string_view>

#include "host/text.h"

namespace vballs::host {

// The item of a reply, or none when the reply must be refused ("Redo from
// start"): a comma outside double quotes, or anything but spaces after a
// closing double quote. cut_item("  42  ") is "42"; cut_item("\"1,000\"")
// is "1,000"; cut_item("1,000") is none.
std::optional<Text> cut_item(std::string_view reply);

}  // namespace vballs::host
