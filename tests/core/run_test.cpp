// Break and error reports against the fake machine.

#include "host/run.h"

#include <gtest/gtest.h>

#include "host/host.h"
#include "platform/fake/fake_platform.h"

namespace vballs::host {
namespace {

using fake::FakeExit;
using fake::FakePlatform;

TEST(ErrorMessage, NumbersHaveTheirMessages) {
  struct Case {
    RunError error;
    std::string_view message;
  };
  const Case cases[] = {
      {RunError::illegal_function_call, "Illegal function call"},
      {RunError::file_not_found, "File not found"},
      {RunError::input_past_end, "Input past end of file"},
      {RunError::path_file_access_error, "Path/File access error"},
      {RunError::disk_media_error, "Disk-media error"},
      {static_cast<RunError>(99), "Unprintable error"},  // a number without a message
  };
  for (const Case& c : cases) EXPECT_EQ(error_message(c.error), c.message);
}

TEST(CodeSegment, DependsOnTheBaseNameOnly) {
  EXPECT_EQ(code_segment_of("/a/b/settings_rewrite.cpp"), code_segment_of("settings_rewrite.cpp"));
  EXPECT_NE(code_segment_of("settings_rewrite.cpp"), code_segment_of("title_screen.cpp"));
}

class RedirectedRun : public ::testing::Test {
 protected:
  RedirectedRun() {
    machine.console_output = false;
    machine.console_input = false;
  }
  FakePlatform machine;
  Host host{machine};
};

TEST_F(RedirectedRun, ErrorReportNamesLabelModuleAndAddress) {
  host.run.set_line_label(100);
  host.run.step(0x2A, "settings_rewrite.cpp");
  try {
    host.run.raise(RunError::file_not_found);
    FAIL();
  } catch (const FakeExit& e) {
    EXPECT_EQ(e.code, 0);
  }
  char address[10];
  std::snprintf(address, sizeof address, "%04X:002A", code_segment_of("settings_rewrite.cpp"));
  EXPECT_EQ(machine.output, "\nFile not found in line 100 of module VBALLS   at address " +
                                std::string(address) + "\n");
}

TEST_F(RedirectedRun, BreakNoteAtATestTakesTheBreakPathWithoutKeyWait) {
  machine.note(platform::KeyboardNote::ctrl_break);
  EXPECT_THROW(host.run.step(), FakeExit);
  EXPECT_EQ(machine.output, "*Break*");
}

TEST_F(RedirectedRun, PauseHoldsUntilAKeyWhichIsSwallowed) {
  machine.console_input = true;
  machine.note(platform::KeyboardNote::pause);
  machine.type_at(5000, "x");
  machine.type_at(6000, "y");
  host.run.break_test();
  EXPECT_EQ(machine.now_ticks(), 5000u);
  EXPECT_EQ(machine.take_key(), std::nullopt);  // x was swallowed, y not yet typed
}

}  // namespace
}  // namespace vballs::host
