#include "shell/messages.h"

#include <gtest/gtest.h>

namespace vballs::shell {
namespace {

TEST(MessagesTest, NamesReachTheTerminalWithoutControlBytes) {
  const struct {
    const char* bytes;
    const char* shown;
  } cases[] = {
      {"SCORE1.DAT", "SCORE1.DAT"},
      {"a\x1b[31mb", "a?[31mb"},  // ESC would start a sequence
      {"a\rb\nc\td", "a?b?c?d"},
      {"del\x7f", "del?"},
      {"caf\xc3\xa9", "caf\xc3\xa9"},  // well-formed UTF-8 passes
      {"\xe2\x82\xac", "\xe2\x82\xac"},
      {"x\xc2\x9b"
       "1m",
       "x?1m"},  // C1 CSI, encoded
      {"x\x9b"
       "1m",
       "x?1m"},                 // C1 CSI, raw
      {"\xff\xfe", "??"},       // malformed
      {"\xe2\x82", "??"},       // cut short
      {"\xc0\xaf", "??"},       // overlong
      {"\xed\xa0\x80", "???"},  // a surrogate
  };
  for (const auto& c : cases) EXPECT_EQ(shown_safely(c.bytes), c.shown) << c.bytes;
}

}  // namespace
}  // namespace vballs::shell
