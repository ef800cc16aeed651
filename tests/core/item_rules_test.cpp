// The item rules: how a reply becomes the one item of a line input.

#include "host/item_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vballs::host {
namespace {

TEST(CutItem, TakesTheOneItemOfAReply) {
  struct Case {
    std::string reply;
    std::optional<std::string> item;  // none: "Redo from start"
  };
  const Case cases[] = {
      // Unquoted: spaces around the item go, spaces inside stay.
      {"42", "42"},
      {"  42  ", "42"},
      {"a b  c ", "a b  c"},
      {"12 ", "12"},           // Right at the end of the reply added a space
      {"", ""},                // Enter alone
      {"     ", ""},           // only spaces
      {"12\"3\"", "12\"3\""},  // a quote inside an unquoted item is a character
      {"\x01\xFF\x9D", "\x01\xFF\x9D"},
      // A comma outside quotes would start a second item.
      {"1,000", std::nullopt},
      {",", std::nullopt},
      {"12,", std::nullopt},
      {"  ,  ", std::nullopt},
      // Quoted: everything up to the closing quote, spaces and commas included.
      {"\"1,000\"", "1,000"},
      {"\" 7 \"", " 7 "},
      {"   \"12\"", "12"},
      {"\"12\"   ", "12"},  // only spaces after the closing quote
      {"\"\"", ""},
      {"\"  \"", "  "},
      {"\"a,b,\"", "a,b,"},
      // Without a closing quote the item runs to the end, commas included.
      {"\"12", "12"},
      {"\"", ""},
      {"\"a,b  ", "a,b  "},
      // Anything but spaces after the closing quote refuses the reply.
      {"\"12\"3", std::nullopt},
      {"\"12\" 3", std::nullopt},
      {"\"12\",", std::nullopt},
      {"\"12\" ,", std::nullopt},
      {"\"12\"\"", std::nullopt},
      {"\"\"x", std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<Text> got = cut_item(c.reply);
    ASSERT_EQ(got.has_value(), c.item.has_value()) << '"' << c.reply << '"';
    if (got) {
      EXPECT_EQ(got->view(), *c.item) << '"' << c.reply << '"';
    }
  }
}

TEST(CutItem, KeepsTheWholeOfTheLongestReply) {
  const std::string reply(255, '9');
  std::optional<Text> item = cut_item(reply);
  ASSERT_TRUE(item);
  EXPECT_EQ(item->view(), reply);

  const std::string quoted = "\"" + std::string(254, 'x');
  item = cut_item(quoted);
  ASSERT_TRUE(item);
  EXPECT_EQ(item->view(), quoted.substr(1));
}

}  // namespace
}  // namespace vballs::host
