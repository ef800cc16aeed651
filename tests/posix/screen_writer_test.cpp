#include "platform/posix/terminal/screen_writer.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/posix/terminal/cp437.h"
#include "platform/posix/terminal/tty_mode.h"
#include "tests/support/vterm_screen.h"

namespace vballs::posix {
namespace {

using platform::Cell;
using platform::CursorPos;
using platform::CursorShape;
using test_support::ColourRules;
using test_support::ScreenCell;
using test_support::VtermScreen;

TerminalTraits traits(bool bce, bool utf8 = true, bool linux_console = false) {
  TerminalTraits t;
  t.back_colour_erase = bce;
  t.utf8 = utf8;
  t.linux_console = linux_console;
  return t;
}

// A writer and the emulated terminal it draws on, of any size.
struct Rig {
  explicit Rig(TerminalTraits t, int rows = 25, int columns = 80,
               ColourRules rules = ColourRules::ansi)
      : writer(t), screen(rows, columns, rules) {
    writer.set_size(rows, columns);
    writer.take();
    send();
  }
  // What the writer produced since the last call, fed to the terminal.
  std::string send() {
    writer.sync_cursor();
    std::string bytes = writer.take_output();
    screen.feed(bytes);
    return bytes;
  }
  void write_text(CursorPos at, std::string_view text, std::uint8_t attr) {
    for (char c : text) {
      writer.put_cell(at, Cell{static_cast<std::uint8_t>(c), attr});
      ++at.column;
    }
  }
  ScreenWriter writer;
  VtermScreen screen;
};

int count_sgr(std::string_view bytes) {
  int count = 0;
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
    if (bytes[i] != '\x1b' || bytes[i + 1] != '[') continue;
    std::size_t j = i + 2;
    while (j < bytes.size() && ((bytes[j] >= '0' && bytes[j] <= '9') || bytes[j] == ';')) ++j;
    if (j < bytes.size() && bytes[j] == 'm') ++count;
  }
  return count;
}

TEST(ScreenWriter, PcColoursShowAsTheirAnsiColours) {
  // ANSI numbers red 1, green 2, yellow (brown) 3, blue 4, magenta 5, cyan
  // 6, white (grey) 7, and 8-15 for the bright forms.
  struct Case {
    std::uint8_t attr;
    int fg;
    int bg;
    bool blink;
  } cases[] = {
      {0x07, 7, 0, false},   // grey on black, the colour at start
      {0x01, 4, 0, false},   // blue
      {0x02, 2, 0, false},   // green
      {0x03, 6, 0, false},   // cyan
      {0x04, 1, 0, false},   // red
      {0x05, 5, 0, false},   // magenta
      {0x06, 3, 0, false},   // brown
      {0x08, 8, 0, false},   // dark grey
      {0x09, 12, 0, false},  // light blue
      {0x0A, 10, 0, false},  // bright green
      {0x0B, 14, 0, false},  // light cyan
      {0x0C, 9, 0, false},   // bright red
      {0x0D, 13, 0, false},  // light magenta
      {0x0E, 11, 0, false},  // yellow
      {0x0F, 15, 0, false},  // white
      {0x10, 0, 4, false},   // black on blue
      {0x40, 0, 1, false},   // black on red
      {0x60, 0, 3, false},   // black on brown
      {0x8E, 11, 0, true},   // foreground 30 on background 0: blinking yellow
      {0x0E, 11, 0, false},  // blink switched off again
      {0xF0, 0, 7, true},    // blinking black on grey
      {0x1F, 15, 4, false},  // white on blue, from a blinking cell
  };
  for (bool bce : {true, false}) {
    Rig rig(traits(bce));
    int column = 1;
    for (const Case& c : cases) rig.writer.put_cell({3, column++}, Cell{'X', c.attr});
    rig.send();
    column = 1;
    for (const Case& c : cases) {
      ScreenCell shown = rig.screen.cell(3, column++);
      SCOPED_TRACE(::testing::Message() << "attr 0x" << std::hex << int{c.attr} << " bce " << bce);
      EXPECT_EQ(shown.glyph, U'X');
      EXPECT_EQ(shown.ansi_foreground, c.fg);
      EXPECT_EQ(shown.ansi_background, c.bg);
      EXPECT_EQ(shown.blink, c.blink);
      EXPECT_FALSE(shown.bold);
    }
  }
}

TEST(ScreenWriter, SendsOnlyTheColourChanges) {
  Rig rig(traits(true));
  rig.write_text({1, 1}, "ABCDEFGHIJ", 0x07);
  EXPECT_EQ(count_sgr(rig.send()), 1) << "one colour for a run of cells";

  struct Case {
    std::uint8_t from;
    std::uint8_t to;
    std::string_view sgr;
  } cases[] = {
      {0x07, 0x0E, "\x1b[93m"},  // the foreground alone
      {0x07, 0x17, "\x1b[44m"},  // the background alone
      {0x07, 0x87, "\x1b[5m"},   // blink on
      {0x87, 0x07, "\x1b[25m"},  // blink off
      {0x07, 0x07, ""},          // nothing
  };
  int row = 2;
  for (const Case& c : cases) {
    rig.writer.put_cell({row, 1}, Cell{'a', c.from});
    rig.send();
    rig.writer.put_cell({row++, 2}, Cell{'b', c.to});
    std::string bytes = rig.send();
    if (c.sgr.empty()) {
      EXPECT_EQ(count_sgr(bytes), 0);
    } else {
      EXPECT_NE(bytes.find(c.sgr), std::string::npos)
          << "from " << int{c.from} << " to " << int{c.to};
      EXPECT_EQ(count_sgr(bytes), 1);
    }
  }
}

// Every change from one colour to another, in the foreground, the
// background and the blink, shows as the PC's colour on the Linux console,
// where the bright colours are the dark ones in bold; only a dark colour
// after a bright one costs a clear of the bold.
TEST(ScreenWriter, LinuxConsoleShowsEveryColourChange) {
  std::vector<std::uint8_t> attrs;
  for (int fg = 0; fg < 16; ++fg) {
    for (int rest : {0x00, 0x40, 0x80, 0xF0}) attrs.push_back(static_cast<std::uint8_t>(fg | rest));
  }
  Rig rig(traits_of_terminal("linux", true), 25, 80, ColourRules::linux_console);
  rig.writer.put_cell({1, 1}, Cell{'#', 0x07});
  rig.send();
  int count = 0;
  for (std::uint8_t from : attrs) {
    for (std::uint8_t to : attrs) {
      // Another glyph each time, so that the cell is sent and the change
      // from `from` to `to` is the one that the second send makes.
      rig.writer.put_cell({2, 1}, Cell{static_cast<std::uint8_t>('a' + count++ % 2), from});
      rig.send();
      rig.writer.put_cell({2, 2}, Cell{'b', to});
      std::string bytes = rig.send();
      ASSERT_EQ(rig.screen.cell(2, 1).attribute(), from) << std::hex << int{from} << " " << int{to};
      ASSERT_EQ(rig.screen.cell(2, 2).attribute(), to) << std::hex << int{from} << " " << int{to};
      const bool bright_to_dark = (from & 0x08) && !(to & 0x08);
      ASSERT_EQ(bytes.find("22") != std::string::npos, bright_to_dark)
          << std::hex << int{from} << " " << int{to} << ": " << bytes;
    }
  }
}

// The bytes that xterm, VTE, kitty and tmux get have no clear of the bold:
// their bright colours are colours of their own. The Linux console's names
// get it where a dark colour follows a bright one.
TEST(ScreenWriter, ClearsTheBoldOnlyWhereBrightIsBold) {
  // The title's first rows and the version: bright green, yellow, bright
  // green, cyan, then the prompt's green on blue, blinking yellow, grey.
  const std::uint8_t colours[] = {0x0A, 0x0E, 0x0A, 0x03, 0x12, 0x8E, 0x07};
  auto bytes_for = [&](std::string_view term) {
    ScreenWriter writer(traits_of_terminal(term, true));
    writer.take();
    int column = 1;
    for (std::uint8_t attr : colours) writer.put_cell({1, column++}, Cell{'x', attr});
    return writer.take_output();
  };
  const std::string plain =
      "\0337\x1b[1;24r\0338\x1b[H\x1b[0;92;40mx\x1b[93mx\x1b[92mx\x1b[36mx\x1b[32;44mx"
      "\x1b[93;40;5mx\x1b[37;25mx";
  const std::string bold_cleared =
      "\0337\x1b[1;24r\0338\x1b[H\x1b[0;92;40mx\x1b[93mx\x1b[92mx\x1b[22;36mx\x1b[32;44mx"
      "\x1b[93;40;5mx\x1b[22;37;25mx";
  for (std::string_view term :
       {"xterm-256color", "xterm", "xterm-kitty", "tmux-256color", "screen-256color", "screen",
        "vt100", "screen.linux", "tmux.linux"}) {
    EXPECT_FALSE(traits_of_terminal(term, true).bright_is_bold) << term;
    EXPECT_EQ(bytes_for(term), plain) << term;
  }
  for (std::string_view term : {"linux", "linux-16color", "linux-basic", "linux2.6"}) {
    EXPECT_TRUE(traits_of_terminal(term, true).bright_is_bold) << term;
    EXPECT_EQ(bytes_for(term), bold_cleared) << term;
  }
}

TEST(ScreenWriter, EveryCodeShowsAsItsGlyphInItsCell) {
  Rig rig(traits(true));
  for (int code = 0; code < 256; ++code) {
    rig.writer.put_cell({1 + code / 64, 1 + code % 64},
                        Cell{static_cast<std::uint8_t>(code), 0x07});
  }
  rig.send();
  for (int code = 0; code < 256; ++code) {
    EXPECT_EQ(rig.screen.cell(1 + code / 64, 1 + code % 64).glyph,
              cp437_code_point(static_cast<std::uint8_t>(code)))
        << "code " << code;
  }
  // Nothing else moved: no code acted as a control character.
  for (int row = 5; row <= 25; ++row) EXPECT_EQ(rig.screen.row_text(row), std::string(80, ' '));
  EXPECT_EQ(rig.screen.cell(1, 65).glyph, U' ');
}

TEST(ScreenWriter, AsciiStandInsOutsideUtf8) {
  Rig rig(traits(true, /*utf8=*/false));
  for (int code = 0; code < 256; ++code) {
    rig.writer.put_cell({1 + code / 64, 1 + code % 64},
                        Cell{static_cast<std::uint8_t>(code), 0x07});
  }
  std::string bytes = rig.send();
  for (char byte : bytes) EXPECT_LT(static_cast<unsigned char>(byte), 0x80);
  for (int code = 0; code < 256; ++code) {
    EXPECT_EQ(rig.screen.cell(1 + code / 64, 1 + code % 64).glyph,
              static_cast<char32_t>(cp437_ascii(static_cast<std::uint8_t>(code))))
        << "code " << code;
  }
}

TEST(ScreenWriter, ClearFillsTheScreenWithTheBackground) {
  for (bool bce : {true, false}) {
    SCOPED_TRACE(bce ? "with bce" : "without bce");
    Rig rig(traits(bce));
    rig.screen.feed("\x1b[2;3Hold text");
    rig.writer.clear(0x1E);  // yellow on blue
    std::string bytes = rig.send();
    for (int row = 1; row <= 25; ++row) {
      for (int column = 1; column <= 80; ++column) {
        ScreenCell shown = rig.screen.cell(row, column);
        ASSERT_EQ(shown.glyph, U' ') << row << "," << column;
        ASSERT_EQ(shown.ansi_background, 4) << row << "," << column;
      }
    }
    // Without bce the terminal would erase in its default colours: every
    // cell is painted with a space of its own.
    if (bce) {
      EXPECT_LT(bytes.size(), 100u);
    } else {
      EXPECT_GE(static_cast<int>(std::count(bytes.begin(), bytes.end(), ' ')), 80 * 25);
    }
    // A cell put as the clear left it needs nothing more.
    rig.writer.put_cell({5, 5}, Cell{' ', 0x1E});
    EXPECT_EQ(rig.writer.take_output(), "");
  }
}

// The texts are centred by leading spaces written in their own colours over
// the clear's blanks: a space shows only its background, so those cost
// nothing, and a short gap inside a text goes out as spaces, not as a move.
TEST(ScreenWriter, SpacesOverBlanksOfTheirBackgroundSendNothing) {
  for (bool bce : {true, false}) {
    SCOPED_TRACE(bce ? "with bce" : "without bce");
    Rig rig(traits(bce));
    rig.writer.clear(0x07);
    rig.send();
    rig.write_text({2, 1}, std::string(26, ' '), 0x0A);
    EXPECT_EQ(rig.send(), "") << "spaces over blanks of the same background";
    rig.write_text({2, 27}, "V O", 0x0A);
    std::string bytes = rig.send();
    EXPECT_EQ(bytes.substr(0, bytes.rfind("\x1b[H")), "\x1b[2;27H\x1b[92mV O")
        << "one move, one colour, the gap a space (then the cursor home)";
    EXPECT_EQ(rig.screen.row_text(2).substr(0, 30), std::string(26, ' ') + "V O ");
    // Another background, or blinking, shows: those spaces are sent.
    rig.write_text({3, 1}, "  ", 0x17);
    rig.write_text({4, 1}, "  ", 0x8E);
    rig.send();
    EXPECT_EQ(rig.screen.cell(3, 2).ansi_background, 4);
    EXPECT_TRUE(rig.screen.cell(4, 2).blink);
    // A space over a glyph is sent, whatever its colour.
    rig.write_text({2, 29}, " ", 0x0A);
    rig.send();
    EXPECT_EQ(rig.screen.row_text(2).substr(0, 30), std::string(26, ' ') + "V   ");
  }
}

TEST(ScreenWriter, TextWindowScrollsAndRow25Stays) {
  struct Size {
    int rows;
    int columns;
  } sizes[] = {{25, 80}, {30, 100}};
  for (bool bce : {true, false}) {
    for (Size size : sizes) {
      SCOPED_TRACE(::testing::Message() << size.rows << "x" << size.columns << " bce " << bce);
      Rig rig(traits(bce), size.rows, size.columns);
      for (int row = 26; row <= size.rows; ++row) {
        rig.screen.feed("\x1b[" + std::to_string(row) + ";1Hbelow");
      }
      for (int row = 1; row <= 25; ++row) {
        rig.writer.put_cell({row, 1}, Cell{static_cast<std::uint8_t>('A' + row - 1), 0x07});
      }
      rig.writer.scroll_up(1, 24, 0x17);
      rig.send();
      for (int row = 1; row <= 23; ++row) {
        EXPECT_EQ(rig.screen.cell(row, 1).glyph, static_cast<char32_t>('A' + row)) << "row " << row;
        EXPECT_EQ(rig.writer.cell({row, 1}).code, 'A' + row);
      }
      for (int column = 1; column <= 80; ++column) {
        EXPECT_EQ(rig.screen.cell(24, column).glyph, U' ');
        EXPECT_EQ(rig.screen.cell(24, column).ansi_background, 4) << "column " << column;
      }
      EXPECT_EQ(rig.screen.cell(25, 1).glyph, U'Y');
      for (int row = 26; row <= size.rows; ++row) EXPECT_EQ(rig.screen.cell(row, 1).glyph, U'b');
    }
  }
}

TEST(ScreenWriter, ScrollOfOtherRowsLeavesTheRestAndTheWindow) {
  Rig rig(traits(true));
  for (int row = 1; row <= 25; ++row) {
    rig.writer.put_cell({row, 1}, Cell{static_cast<std::uint8_t>('A' + row - 1), 0x07});
  }
  rig.writer.scroll_up(5, 10, 0x07);
  rig.send();
  std::string column1;
  for (int row = 1; row <= 25; ++row) column1 += static_cast<char>(rig.screen.cell(row, 1).glyph);
  EXPECT_EQ(column1, "ABCDFGHIJ KLMNOPQRSTUVWXY");
  // The text window's region is in force again afterwards.
  rig.writer.scroll_up(1, 24, 0x07);
  rig.send();
  column1.clear();
  for (int row = 1; row <= 25; ++row) column1 += static_cast<char>(rig.screen.cell(row, 1).glyph);
  EXPECT_EQ(column1, "BCDFGHIJ KLMNOPQRSTUVWX Y");
}

TEST(ScreenWriter, SmallTerminalShowsTheTopLeftClipped) {
  Rig rig(traits(false), 20, 60);
  rig.screen.feed("\x1b[1;1Hkeep");
  // Cells beyond the terminal's edge are kept but not drawn; the
  // bottom-right cell draws without scrolling.
  rig.writer.put_cell({25, 80}, Cell{'Z', 0x07});
  rig.writer.put_cell({10, 61}, Cell{'Z', 0x07});
  rig.writer.put_cell({21, 1}, Cell{'Z', 0x07});
  rig.writer.put_cell({20, 60}, Cell{'E', 0x07});
  rig.send();
  EXPECT_EQ(rig.screen.row_text(1).substr(0, 4), "keep");
  EXPECT_EQ(rig.screen.cell(20, 60).glyph, U'E');
  EXPECT_EQ(rig.writer.cell({25, 80}).code, 'Z');

  // Scrolling the window brings model row 21 into the terminal's last row.
  for (int row = 1; row <= 24; ++row) {
    rig.writer.put_cell({row, 1}, Cell{static_cast<std::uint8_t>('a' + row - 1), 0x07});
  }
  rig.writer.scroll_up(1, 24, 0x07);
  rig.send();
  for (int row = 1; row <= 20; ++row) {
    EXPECT_EQ(rig.screen.cell(row, 1).glyph, static_cast<char32_t>('a' + row)) << "row " << row;
  }

  // A cursor beyond the edge stays on the terminal's last row and column.
  rig.writer.move_cursor({25, 81});
  rig.send();
  EXPECT_EQ(rig.screen.cursor().row, 20);
  EXPECT_EQ(rig.screen.cursor().column, 60);
}

TEST(ScreenWriter, CursorPositionAndShape) {
  Rig rig(traits(true));
  rig.writer.put_cell({3, 3}, Cell{'x', 0x07});
  rig.writer.move_cursor({10, 81});  // past a full row: shown in column 80
  rig.writer.set_cursor_shape(CursorShape::underline);
  std::string bytes = rig.send();
  EXPECT_EQ(rig.screen.cursor().row, 10);
  EXPECT_EQ(rig.screen.cursor().column, 80);
  EXPECT_TRUE(rig.screen.cursor_visible());
  EXPECT_EQ(rig.screen.cursor_shape(), VTERM_PROP_CURSORSHAPE_UNDERLINE);
  EXPECT_NE(bytes.find("\x1b[4 q"), std::string::npos);

  rig.writer.set_cursor_shape(CursorShape::hidden);
  rig.send();
  EXPECT_FALSE(rig.screen.cursor_visible());

  rig.writer.set_cursor_shape(CursorShape::half_block);
  bytes = rig.send();
  EXPECT_TRUE(rig.screen.cursor_visible());
  EXPECT_NE(bytes.find("\x1b[2 q"), std::string::npos);

  rig.writer.set_cursor_shape(CursorShape::normal);
  bytes = rig.send();
  EXPECT_NE(bytes.find("\x1b[0 q"), std::string::npos);
  EXPECT_EQ(rig.send(), "") << "nothing changed, nothing sent";
}

TEST(ScreenWriter, LinuxConsoleCursorCodes) {
  struct Case {
    CursorShape shape;
    std::string_view code;
  } cases[] = {
      {CursorShape::underline, "\x1b[?2c"},
      {CursorShape::half_block, "\x1b[?4c"},  // the lower half, as DOS draws it
      {CursorShape::normal, "\x1b[?0c"},
  };
  for (const Case& c : cases) {
    ScreenWriter writer(traits(true, true, /*linux_console=*/true));
    writer.set_cursor_shape(c.shape);
    writer.sync_cursor();
    std::string bytes = writer.take_output();
    EXPECT_NE(bytes.find(c.code), std::string::npos) << static_cast<int>(c.shape);
    EXPECT_EQ(bytes.find(" q"), std::string::npos) << "no DECSCUSR on the Linux console";
  }
}

TEST(ScreenWriter, RepaintDrawsTheWholeModelOnAFreshScreen) {
  Rig rig(traits(true));
  rig.writer.clear(0x07);
  rig.write_text({1, 27}, "\x02 VORTANO \x02", 0x0A);
  rig.write_text({7, 31}, "\x9D 1995 \x9D", 0x0E);
  rig.write_text({25, 1}, "row 25", 0x8E);
  rig.writer.move_cursor({12, 37});
  rig.send();

  VtermScreen fresh(25, 80);
  fresh.feed("\x1b[31;44mgarbage everywhere\x1b[1;5r");
  rig.writer.repaint();
  rig.writer.sync_cursor();
  fresh.feed(rig.writer.take_output());
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      ScreenCell want = rig.screen.cell(row, column);
      ScreenCell got = fresh.cell(row, column);
      ASSERT_EQ(got.glyph, want.glyph) << row << "," << column;
      ASSERT_EQ(got.ansi_foreground, want.ansi_foreground) << row << "," << column;
      ASSERT_EQ(got.ansi_background, want.ansi_background) << row << "," << column;
      ASSERT_EQ(got.blink, want.blink) << row << "," << column;
    }
  }
  EXPECT_EQ(fresh.cursor().row, 12);
  EXPECT_EQ(fresh.cursor().column, 37);
  // The repaint set the text window's region again.
  fresh.feed("\x1b[24;1H\n");
  EXPECT_EQ(fresh.cell(25, 1).glyph, U'r');
}

TEST(ScreenWriter, ReleaseGivesTheTerminalBack) {
  Rig rig(traits(true));
  rig.write_text({3, 1}, "colours", 0x9C);
  rig.writer.set_cursor_shape(CursorShape::hidden);
  rig.send();
  rig.writer.release({12, 5});
  rig.screen.feed(rig.writer.take_output());
  EXPECT_EQ(rig.screen.cursor().row, 12);
  EXPECT_EQ(rig.screen.cursor().column, 5);
  EXPECT_TRUE(rig.screen.cursor_visible());
  // Plain colours for what comes next; the text keeps its own.
  rig.screen.feed("p");
  EXPECT_EQ(rig.screen.cell(12, 5).ansi_foreground, -1);
  EXPECT_EQ(rig.screen.cell(12, 5).ansi_background, -1);
  EXPECT_EQ(rig.screen.cell(3, 1).ansi_foreground, 9);
  // The whole screen scrolls again: a line feed on row 25 moves row 25 up.
  rig.screen.feed("\x1b[25;1Hlast\n");
  EXPECT_EQ(rig.screen.row_text(24).substr(0, 4), "last");
}

TEST(ScreenWriter, AfterTakeNoCellIsTrusted) {
  Rig rig(traits(true));
  rig.write_text({1, 1}, "AB", 0x07);
  rig.send();
  rig.writer.put_cell({1, 1}, Cell{'A', 0x07});
  EXPECT_EQ(rig.writer.take_output(), "") << "a cell the terminal shows already";

  rig.writer.release({2, 1});
  rig.screen.feed(rig.writer.take_output());
  rig.screen.feed("\x1b[1;1H\x1b[35mXY");  // a command draws over it
  rig.writer.take();
  rig.writer.cursor_reported({1, 3});
  rig.writer.put_cell({1, 1}, Cell{'A', 0x07});
  rig.send();
  EXPECT_EQ(rig.screen.cell(1, 1).glyph, U'A');
  EXPECT_EQ(rig.screen.cell(1, 1).ansi_foreground, 7);
  EXPECT_EQ(rig.screen.cell(1, 2).glyph, U'Y')
      << "what the command drew and we did not touch stays";
}

TEST(ScreenWriter, CursorReportIsClampedToTheScreen) {
  ScreenWriter writer(traits(true));
  writer.set_size(40, 120);
  writer.cursor_reported({33, 100});
  EXPECT_EQ(writer.cursor(), (CursorPos{25, 80}));
  writer.cursor_reported({7, 12});
  EXPECT_EQ(writer.cursor(), (CursorPos{7, 12}));
}

}  // namespace
}  // namespace vballs::posix
