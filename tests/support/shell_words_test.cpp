// What shell_quoted makes of a word, /bin/sh gives back to the letter.

#include "tests/support/shell_words.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace vballs::test_support {
namespace {

// What `sh -c "printf %s WORD"` prints.
std::string printed_by_shell(const std::string& word) {
  const std::string line = "printf %s " + word;
  FILE* pipe = ::popen(line.c_str(), "r");
  if (pipe == nullptr) return "(no shell)";
  std::string out;
  char buffer[256];
  while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, got);
  ::pclose(pipe);
  return out;
}

TEST(ShellQuoted, TheShellTakesTheWordLiterally) {
  for (const std::string text :
       {"", "plain", "two words", "it's", "''", "'\\''", "$HOME `id` $(id)", "a\\b\"c", "*?[x]",
        "semi; colon & amp | bar", "line\nbreak"}) {
    EXPECT_EQ(printed_by_shell(shell_quoted(text)), text) << shell_quoted(text);
  }
}

}  // namespace
}  // namespace vballs::test_support
