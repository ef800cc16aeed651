/*
 * Feeds typed lines to split_command_line and passes the tail it returns on to split_parameters,
 * so each row checks both steps in turn. The first step drops leading separators and keeps the
 * command's letter case and the tail as typed; the second sorts the tail's words into names and
 * switches.
 */
#include "shell/command_line.h"

#include <gtest/gtest.h>

namespace vballs::shell {
namespace {

using Words = std::vector<std::string>;

TEST(CommandLineTest, SplitsAsCommandComDoes) {
  // A switch may stand between names: in "lh vortano.exe /x  y" the y after /x is still a name.
  // ATTRIB's +r counts as a name too, as only a slash makes a switch.
  const struct {
    const char* line;
    const char* command;
    const char* tail;
    Words names;
    Words switches;
  } cases[] = {
      {"rename user.txt user.bak", "rename", " user.txt user.bak", {"user.txt", "user.bak"}, {}},
      {"  REN\tuser.txt,user.bak", "REN", "\tuser.txt,user.bak", {"user.txt", "user.bak"}, {}},
      {"del a;b=c", "del", " a;b=c", {"a", "b", "c"}, {}},  // ; and = separate too
      {"attrib/?", "attrib", "/?", {}, {"/?"}},             // a switch ends the command word
      {"attrib +r score*.dat", "attrib", " +r score*.dat", {"+r", "score*.dat"}, {}},
      {"lh vortano.exe /x  y", "lh", " vortano.exe /x  y", {"vortano.exe", "y"}, {"/x"}},
      {"erase sub\\user.txt", "erase", " sub\\user.txt", {"sub\\user.txt"}, {}},
      {"", "", "", {}, {}},
      {" ,; ", "", "", {}, {}},
  };
  for (const auto& c : cases) {
    const CommandLine line = split_command_line(c.line);
    EXPECT_EQ(line.command, c.command) << c.line;
    EXPECT_EQ(line.tail, c.tail) << c.line;
    const Parameters parameters = split_parameters(line.tail);
    EXPECT_EQ(parameters.names, c.names) << c.line;
    EXPECT_EQ(parameters.switches, c.switches) << c.line;
  }
}

}  // namespace
}  // namespace vballs::shell
