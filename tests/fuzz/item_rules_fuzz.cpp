// Fuzz target for the item rules: any bytes as a reply. The item, or the
// refusal, must be what a plain reading of the rules gives, worked out here
// with the standard library's string searches instead of a scan.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/item_rules.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using vballs::fuzz::check;
using vballs::fuzz::ExactCopy;
using vballs::host::cut_item;
using vballs::host::kTextMax;
using vballs::host::Text;

// Spaces at the start are skipped; a double quote then opens a quoted item,
// which runs to the next double quote (or to the end) and may be followed
// by spaces only; otherwise the item runs to the end, must hold no comma,
// and loses its trailing spaces. None: the reply is refused.
std::optional<std::string> item_by_the_rules(std::string_view reply) {
  const std::size_t start = reply.find_first_not_of(' ');
  if (start == std::string_view::npos) return std::string();
  if (reply[start] == '"') {
    const std::size_t close = reply.find('"', start + 1);
    if (close == std::string_view::npos) return std::string(reply.substr(start + 1));
    if (reply.find_first_not_of(' ', close + 1) != std::string_view::npos) return std::nullopt;
    return std::string(reply.substr(start + 1, close - start - 1));
  }
  if (reply.find(',', start) != std::string_view::npos) return std::nullopt;
  std::string item(reply.substr(start));
  item.erase(item.find_last_not_of(' ') + 1);
  return item;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view reply = vballs::fuzz::text_of(data, size);
  const std::optional<Text> item = cut_item(ExactCopy(reply).view());
  const std::optional<std::string> want = item_by_the_rules(reply);

  check(item.has_value() == want.has_value(), "refused exactly when the rules refuse", reply);
  if (!item) return 0;
  check(item->size() <= kTextMax, "an item holds at most 255 characters", reply);
  // A reply holds at most 255 characters, and then so does its item, whole.
  // A longer text, which no line input delivers, keeps the item's start.
  if (reply.size() <= kTextMax) {
    check(item->view() == *want, "the item is the rules' item", reply);
  } else {
    check(item->view() == std::string_view(*want).substr(0, kTextMax),
          "a long text's item starts as the rules' item", reply);
  }

  // Cutting is a function of the text alone: spaces before a reply change
  // nothing, and an item that needs no quotes is its own item.
  if (reply.size() < kTextMax) {
    const std::string spaced = " " + std::string(reply);
    const std::optional<Text> again = cut_item(ExactCopy(spaced).view());
    check(again && *again == *item, "a space before the reply changes nothing", reply);
  }
  const std::string_view got = item->view();
  if (!got.empty() && got.front() != ' ' && got.front() != '"' && got.back() != ' ' &&
      got.find(',') == std::string_view::npos) {
    const std::optional<Text> again = cut_item(ExactCopy(got).view());
    check(again && *again == *item, "an item without comma or edge spaces is its own item", reply);
  }
  return 0;
}
