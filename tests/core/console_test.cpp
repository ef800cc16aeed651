// The text console against the fake machine: the cell model, its mirror on
// the display, colours, the function-key line, the printer echo and the key
// poll.

#include "host/console.h"

#include <gtest/gtest.h>

#include <string>

#include "host/host.h"
#include "platform/fake/fake_platform.h"
#include "tests/support/fake_run.h"

namespace vballs::host {
namespace {

using fake::FakeExit;
using fake::FakePlatform;
using fake::FakeStall;
using platform::Cell;
using platform::CursorPos;
using platform::Key;
using test_support::exit_code_of;
using test_support::redirect;

class ConsoleTest : public ::testing::Test {
 protected:
  // The model and the display must agree cell for cell and on the cursor.
  void expect_mirrored() {
    for (int row = 1; row <= platform::kRows; ++row) {
      for (int column = 1; column <= platform::kColumns; ++column) {
        ASSERT_EQ(host.console.cell({row, column}), machine.screen[row - 1][column - 1])
            << "row " << row << " column " << column;
      }
    }
    EXPECT_EQ(host.console.cursor(), machine.cursor);
  }

  FakePlatform machine;
  Host host{machine};
};

std::string blank_row() { return std::string(80, ' '); }

TEST_F(ConsoleTest, WritesAtTheCursorInTheColourInForce) {
  host.console.set_colour(14, 1);
  host.console.write("Hello", false);
  host.console.write(" you", true);
  EXPECT_EQ(machine.row_text(1), "Hello you" + std::string(71, ' '));
  EXPECT_EQ(machine.row_attrs(1)[0], 0x1E);
  EXPECT_EQ(machine.row_attrs(1)[8], 0x1E);
  EXPECT_EQ(machine.row_attrs(1)[9], 0x07);  // untouched
  EXPECT_EQ(host.console.cursor(), (CursorPos{2, 1}));
  expect_mirrored();
}

TEST_F(ConsoleTest, EmptyTextWithNewLineOnlyMovesToTheNextRow) {
  host.console.set_cursor({3, 17});
  host.console.write("", true);
  EXPECT_EQ(host.console.cursor(), (CursorPos{4, 1}));
  EXPECT_EQ(machine.row_text(3), blank_row());
  expect_mirrored();
}

TEST_F(ConsoleTest, EightyCharactersLeaveTheCursorPastColumn80AndThe81stWraps) {
  std::string row(80, 'a');
  host.console.write(row, false);
  EXPECT_EQ(host.console.cursor(), (CursorPos{1, 81}));
  EXPECT_EQ(machine.row_text(2), blank_row());  // nothing has moved yet
  host.console.write("b", false);
  EXPECT_EQ(machine.row_text(1), row);
  EXPECT_EQ(machine.row_text(2), "b" + std::string(79, ' '));
  EXPECT_EQ(host.console.cursor(), (CursorPos{2, 2}));
  expect_mirrored();
}

TEST_F(ConsoleTest, EightyCharactersAndANewLineTakeOneRow) {
  host.console.write(std::string(80, 'a'), true);
  EXPECT_EQ(host.console.cursor(), (CursorPos{2, 1}));
}

TEST_F(ConsoleTest, NewLineOnRow24ScrollsTheWindowInTheColourInForce) {
  for (int row = 1; row <= 24; ++row) {
    host.console.set_cursor({row, 1});
    host.console.write(std::string(1, static_cast<char>('A' + row - 1)), false);
  }
  host.console.set_function_key_line(true);
  host.console.set_colour(2, 4);
  host.console.write("x", true);
  EXPECT_EQ(machine.row_text(1)[0], 'B');
  EXPECT_EQ(machine.row_text(22)[0], 'W');
  EXPECT_EQ(machine.row_text(23), "Xx" + std::string(78, ' '));
  EXPECT_EQ(machine.row_text(24), blank_row());
  EXPECT_EQ(machine.row_attrs(24), std::vector<std::uint8_t>(80, 0x42));
  EXPECT_EQ(machine.row_text(25).substr(0, 2), "1 ");  // row 25 does not scroll
  EXPECT_EQ(host.console.cursor(), (CursorPos{24, 1}));
  expect_mirrored();
}

TEST_F(ConsoleTest, WrapOnRow24Scrolls) {
  host.console.set_cursor({24, 75});
  host.console.write("0123456789", false);
  EXPECT_EQ(machine.row_text(23).substr(74), "012345");
  EXPECT_EQ(machine.row_text(24), "6789" + std::string(76, ' '));
  EXPECT_EQ(host.console.cursor(), (CursorPos{24, 5}));
  expect_mirrored();
}

TEST_F(ConsoleTest, ClearFillsEveryRowWithTheBackgroundInForce) {
  host.console.write("text", false);
  host.console.set_cursor({25, 3});
  host.console.write("row 25", false);
  host.console.set_colour(14, 1);
  host.console.clear();
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(machine.row_text(row), blank_row()) << row;
    EXPECT_EQ(machine.row_attrs(row), std::vector<std::uint8_t>(80, 0x1E)) << row;
  }
  EXPECT_EQ(host.console.cursor(), (CursorPos{1, 1}));
  expect_mirrored();
}

TEST_F(ConsoleTest, AttributeByteOfTheColours) {
  struct Case {
    int foreground;
    std::optional<int> background;
    std::uint8_t attr;
  };
  const Case cases[] = {
      {7, 0, 0x07},              // the colour at the start
      {30, 0, 0x8E},             // blinking yellow on black
      {12, std::nullopt, 0x0C},  // foreground alone: background 0 stays, no blink
      {3, 6, 0x63},              // cyan on brown
      {12, std::nullopt, 0x6C},  // foreground alone keeps the background 6
      {15, 9, 0x1F},             // only background modulo 8 shows
      {16, 15, 0xF0},            // 16 is black, blinking
      {31, 7, 0xFF},
      {0, 8, 0x00},
  };
  for (const Case& c : cases) {
    host.console.set_colour(c.foreground, c.background);
    host.console.write("z", false);
    CursorPos at = host.console.cursor();
    EXPECT_EQ(machine.screen[at.row - 1][at.column - 2].attr, c.attr)
        << c.foreground << " on " << c.background.value_or(-1);
  }
  EXPECT_EQ(attribute_of(30, 0), 0x8E);
}

TEST_F(ConsoleTest, ColourOutOfRangeIsAnIllegalFunctionCall) {
  struct Case {
    int foreground;
    std::optional<int> background;
  };
  const Case cases[] = {{32, 0}, {7, 16}, {-1, 0}, {7, -1}, {32, std::nullopt}};
  for (const Case& c : cases) {
    FakePlatform local;
    redirect(local);
    Host h{local};
    EXPECT_THROW(h.console.set_colour(c.foreground, c.background), FakeExit);
    EXPECT_NE(local.output.find("Illegal function call"), std::string::npos) << local.output;
  }
  host.console.set_colour(31, 15);  // the largest numbers are in range
  EXPECT_EQ(host.console.attribute(), 0xFF);
}

TEST_F(ConsoleTest, GlyphCodesAreShownAsGlyphs) {
  host.console.write("\x02\x9D\x01\x7F\x1B\x08", false);
  EXPECT_EQ(machine.row_text(1).substr(0, 6), "\x02\x9D\x01\x7F\x1B\x08");
  EXPECT_EQ(host.console.cursor(), (CursorPos{1, 7}));
  host.console.put_glyph(7);  // put_glyph shows control codes too
  host.console.put_glyph(13);
  EXPECT_EQ(machine.row_text(1).substr(6, 2), "\x07\x0D");
  EXPECT_EQ(host.console.cursor(), (CursorPos{1, 9}));
  expect_mirrored();
}

TEST_F(ConsoleTest, ControlCodesActAsPrintDoes) {
  struct Case {
    const char* comment;
    CursorPos from;
    std::string text;
    CursorPos to;
  };
  const Case cases[] = {
      {"tab from column 1 goes to column 9", {5, 1}, "\t", {5, 9}},
      {"tab from column 4", {5, 4}, "\t", {5, 9}},
      {"tab from a stop goes to the next", {5, 9}, "\t", {5, 17}},
      {"tab near the end stops past column 80", {5, 75}, "\t", {5, 81}},
      {"carriage return is a new line", {5, 30}, "\r", {6, 1}},
      {"line feed is a new line", {5, 30}, "\n", {6, 1}},
      {"11 goes home", {5, 30}, "\x0B", {1, 1}},
      {"28 moves right", {5, 30}, "\x1C", {5, 31}},
      {"28 at column 80 goes to the next row", {5, 80}, "\x1C", {6, 1}},
      {"29 moves left", {5, 30}, "\x1D", {5, 29}},
      {"29 at column 1 goes to the row above", {5, 1}, "\x1D", {4, 80}},
      {"29 at home stays", {1, 1}, "\x1D", {1, 1}},
      {"30 moves up", {5, 30}, "\x1E", {4, 30}},
      {"30 on row 1 stays", {1, 30}, "\x1E", {1, 30}},
      {"31 moves down", {5, 30}, "\x1F", {6, 30}},
      {"31 on row 24 stays", {24, 30}, "\x1F", {24, 30}},
      {"bell moves nothing", {5, 30}, "\x07", {5, 30}},
  };
  for (const Case& c : cases) {
    host.console.set_cursor(c.from);
    host.console.write(c.text, false);
    EXPECT_EQ(host.console.cursor(), c.to) << c.comment;
    EXPECT_EQ(machine.cursor, c.to) << c.comment;
  }
}

TEST_F(ConsoleTest, TabWritesSpacesInTheColourInForce) {
  host.console.write("abc", false);
  host.console.set_colour(7, 1);
  host.console.write("\tX", false);
  EXPECT_EQ(machine.row_text(1).substr(0, 10), "abc     X ");
  EXPECT_EQ(machine.row_attrs(1)[3], 0x17);
  EXPECT_EQ(machine.row_attrs(1)[8], 0x17);
}

TEST_F(ConsoleTest, FormFeedClearsTheScreen) {
  host.console.write("old", true);
  host.console.set_colour(7, 2);
  host.console.write("\x0Cnew", false);
  EXPECT_EQ(machine.row_text(1), "new" + std::string(77, ' '));
  EXPECT_EQ(machine.row_text(2), blank_row());
  EXPECT_EQ(machine.row_attrs(2)[0], 0x27);
  EXPECT_EQ(host.console.cursor(), (CursorPos{1, 4}));
}

TEST_F(ConsoleTest, FunctionKeyLineShowsKeyNumbersEvery8Columns) {
  std::string keys =
      "1       2       3       4       5       6       7       8       9       10      ";
  host.console.set_colour(3, 0);
  host.console.set_cursor({7, 12});
  host.console.set_function_key_line(true);
  EXPECT_EQ(machine.row_text(25), keys);
  EXPECT_EQ(machine.row_attrs(25), std::vector<std::uint8_t>(80, 0x03));
  EXPECT_EQ(host.console.cursor(), (CursorPos{7, 12}));

  // A clear while the line is on draws it again, in the colour in force.
  host.console.set_colour(14, 1);
  host.console.clear();
  EXPECT_EQ(machine.row_text(25), keys);
  EXPECT_EQ(machine.row_attrs(25), std::vector<std::uint8_t>(80, 0x1E));
  EXPECT_EQ(machine.row_text(24), blank_row());

  host.console.set_colour(2, 4);
  host.console.set_function_key_line(false);
  EXPECT_EQ(machine.row_text(25), blank_row());
  EXPECT_EQ(machine.row_attrs(25), std::vector<std::uint8_t>(80, 0x42));
  host.console.clear();
  EXPECT_EQ(machine.row_text(25), blank_row());
  expect_mirrored();
}

TEST_F(ConsoleTest, WritingKeepingColoursUsesTheCellsColours) {
  host.console.set_colour(14, 1);
  host.console.write("abcd", false);
  host.console.set_colour(7, 0);
  host.console.set_cursor({1, 3});
  host.console.write_keeping_colours("*Break*");
  EXPECT_EQ(machine.row_text(1).substr(0, 10), "ab*Break* ");
  EXPECT_EQ(machine.row_attrs(1)[2], 0x1E);  // over the old text
  EXPECT_EQ(machine.row_attrs(1)[3], 0x1E);
  EXPECT_EQ(machine.row_attrs(1)[4], 0x07);  // past it: the cells' own grey
  EXPECT_EQ(host.console.cursor(), (CursorPos{1, 10}));

  host.console.set_cursor({24, 78});
  host.console.write_keeping_colours("wrap");  // wraps and scrolls like a write
  EXPECT_EQ(machine.row_text(23).substr(77), "wra");
  EXPECT_EQ(machine.row_text(24).substr(0, 2), "p ");
  EXPECT_EQ(host.console.cursor(), (CursorPos{24, 2}));
  expect_mirrored();
}

TEST_F(ConsoleTest, PrinterEchoCopiesWhatIsWritten) {
  host.console.write("off", true);
  host.console.toggle_printer_echo();
  host.console.write("on", true);
  host.console.write("a\tb", false);
  host.console.put_glyph('c');
  host.console.new_line();  // a move of the reports: not echoed
  host.console.write_keeping_colours("report");
  host.console.toggle_printer_echo();
  host.console.write("off again", false);
  EXPECT_EQ(machine.printed, "on\r\na" + std::string(7, ' ') + "bc");
}

TEST_F(ConsoleTest, RefusedPrinterByteIsADeviceIoError) {
  redirect(machine);
  machine.printer_refuses = true;
  host.console.toggle_printer_echo();
  EXPECT_THROW(host.console.write("x", false), FakeExit);
  EXPECT_NE(machine.output.find("Device I/O error"), std::string::npos) << machine.output;
  EXPECT_FALSE(host.console.printer_echo());
}

TEST_F(ConsoleTest, PollTakesOneKeyAtATime) {
  EXPECT_EQ(host.console.poll_key().view(), "");  // nothing waiting: at once
  machine.type("a");
  machine.press(Key{0, 0x3B});  // F1
  machine.type("\x03");         // Ctrl+C is an ordinary key here
  machine.press(Key{0xE0, 0x48});
  EXPECT_EQ(host.console.poll_key().view(), "a");
  EXPECT_EQ(host.console.poll_key().view(), std::string_view("\0\x3B", 2));
  EXPECT_EQ(host.console.poll_key().view(), "\x03");
  EXPECT_EQ(host.console.poll_key().view(), "\xE0");
  EXPECT_EQ(host.console.poll_key().view(), "");
  EXPECT_TRUE(machine.waits.empty());  // a poll never waits
}

TEST_F(ConsoleTest, RedirectedInputGivesBytesAndEndsTheRunWhenExhausted) {
  redirect(machine);
  machine.type(std::string_view("x\0", 2));
  EXPECT_EQ(host.console.poll_key().view(), "x");
  EXPECT_EQ(host.console.poll_key().view(), std::string_view("\0", 1));
  const std::optional<int> code = exit_code_of([&] { host.console.poll_key(); });
  ASSERT_TRUE(code.has_value()) << "the poll returned after the input ended";
  EXPECT_EQ(*code, 0);
  EXPECT_EQ(machine.output, "");  // the ordinary end: no report
}

TEST_F(ConsoleTest, WaitForKeyBlocksUntilAKeyArrives) {
  machine.type_at(5000, "k");
  host.console.wait_for_key();
  EXPECT_EQ(machine.now_ticks(), 5000u);
  ASSERT_EQ(machine.waits.size(), 1u);
  EXPECT_EQ(machine.waits[0], platform::kNoDeadline);
  EXPECT_EQ(host.console.poll_key().view(), "k");
  EXPECT_THROW(host.console.wait_for_key(), FakeStall);  // nothing more will come
}

TEST_F(ConsoleTest, CursorFromOutsideIsKeptOnTheScreen) {
  host.console.set_cursor({30, 90});  // as a command might leave it
  EXPECT_EQ(host.console.cursor(), (CursorPos{25, 81}));
  host.console.write("x", false);  // row 25 is outside the window: the wrap scrolls rows 1-24
  EXPECT_EQ(machine.row_text(24).substr(0, 2), "x ");
  host.console.set_cursor({0, 0});
  EXPECT_EQ(host.console.cursor(), (CursorPos{1, 1}));
}

TEST_F(ConsoleTest, CursorIsHiddenUntilAKeyIsAwaited) {
  EXPECT_EQ(machine.cursor_shape, platform::CursorShape::hidden);
}

}  // namespace
}  // namespace vballs::host
