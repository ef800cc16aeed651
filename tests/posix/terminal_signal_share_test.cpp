#include "platform/posix/terminal/terminal_signal_share.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>

#include "platform/posix/terminal/screen_writer.h"

namespace vballs::posix {
namespace {

struct ReleaseCase {
  bool linux_console;
  std::optional<int> found_cursor_style;  // as the terminal's DECRQSS answer told
  const char* name;
};

// The handlers have a fixed room for what gives the screen back: every
// sequence the screen writer makes fits in it whole, also after another was
// set before it, and also for the widest cursor style a terminal may answer.
TEST(ReleaseSequence, HoldsEveryReleaseTheScreenWriterMakesWhole) {
  const ReleaseCase cases[] = {
      {false, std::nullopt, "no cursor style told"},
      {false, 0, "style 0"},
      {false, 6, "steady bar"},
      {false, INT_MAX, "the widest number"},
      {true, std::nullopt, "the Linux console"},
  };
  for (const ReleaseCase& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalTraits traits;
    traits.linux_console = c.linux_console;
    ScreenWriter writer(traits);
    ReleaseSequence release;
    const std::string before = writer.release_sequence();
    release.set(before);
    EXPECT_EQ(release.get(), before);
    if (c.found_cursor_style) writer.cursor_style_found(*c.found_cursor_style);
    const std::string after = writer.release_sequence();
    release.set(after);
    EXPECT_EQ(release.get(), after) << "the later one replaces the first";
    release.set(before);
    EXPECT_EQ(release.get(), before) << "and a third the second";
  }
}

}  // namespace
}  // namespace vballs::posix
