#include "host/item_rules.h"

#include <cstddef>

namespace vballs::host {

std::optional<Text> cut_item(std::string_view reply) {
  const std::size_t size = reply.size();
  std::size_t start = 0;
  while (start < size && reply[start] == ' ') ++start;

  if (start < size && reply[start] == '"') {
    ++start;
    std::size_t close = start;
    while (close < size && reply[close] != '"') ++close;
    // Without a closing quote the item runs to the end of the reply.
    for (std::size_t after = close + 1; after < size; ++after) {
      if (reply[after] != ' ') return std::nullopt;
    }
    return Text(std::string_view(reply.data() + start, close - start));
  }

  std::size_t end = start;
  while (end < size && reply[end] != ',') ++end;
  // A comma would start a second item, and there is only one to fill.
  if (end < size) return std::nullopt;
  while (end > start && reply[end - 1] == ' ') --end;
  return Text(std::string_view(reply.data() + start, end - start));
}

}  // namespace vballs::host
