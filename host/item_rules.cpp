#include "host/item_rules.h"

namespace vballs::host {

// Stub, to be replaced by the item rules.
std::optional<Text> cut_item(std::string_view reply) { return Text(reply); }

}  // namespace vballs::host
