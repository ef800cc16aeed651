// The line input against the fake machine: key sequences and the reply,
// cursor and screen they leave, the 255-character limit and its typed-ahead
// groups, row ends and scrolling, "Redo from start", breaks and redirected
// input.

#include "host/line_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/editing_keys.h"
#include "host/host.h"
#include "platform/fake/fake_platform.h"
#include "tests/support/fake_run.h"

namespace vballs::host {
namespace {

using fake::FakeExit;
using fake::FakePlatform;
using fake::FakeStall;
using platform::CursorPos;
using platform::CursorShape;
using platform::Key;
using test_support::exit_code_of;
using test_support::redirect;

using Keys = std::vector<Key>;

Keys k(std::string_view text) {
  Keys keys;
  for (char c : text) keys.push_back(Key{static_cast<std::uint8_t>(c), 0});
  return keys;
}
Keys operator+(Keys a, const Keys& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
Keys operator+(Keys a, Key b) {
  a.push_back(b);
  return a;
}

// Extended keys as the BIOS gives them: code 0 and the scan code.
constexpr Key kF1{0, 0x3B};
constexpr Key kF10{0, 0x44};
constexpr Key kF12{0, 0x86};
constexpr Key kHome{0, 0x47};
constexpr Key kUp{0, 0x48};
constexpr Key kLeft{0, 0x4B};
constexpr Key kRight{0, 0x4D};
constexpr Key kEnd{0, 0x4F};
constexpr Key kDown{0, 0x50};
constexpr Key kIns{0, 0x52};
constexpr Key kDel{0, 0x53};
constexpr Key kCtrlLeft{0, 0x73};
constexpr Key kCtrlRight{0, 0x74};
constexpr Key kCtrlEnd{0, 0x75};
// Character keys with the scan codes a PC keyboard gives them.
constexpr Key kEnter{13, 0x1C};
constexpr Key kBackspace{8, 0x0E};
constexpr Key kTab{9, 0x0F};
constexpr Key kEsc{27, 0x01};
constexpr Key kCtrlEnter{10, 0x1C};
constexpr Key kCtrlC{3, 0x2E};
constexpr Key kCtrlT{20, 0x14};

Key ctrl(char letter) { return Key{static_cast<std::uint8_t>(letter - 'A' + 1), 0}; }

// The ball-count prompt's place: 36 spaces and "? " on row 12, so the reply
// starts in column 39 and reaches column 80 after 42 characters.
constexpr std::string_view kPrompt = "                                    ";
constexpr int kPromptRow = 12;
constexpr int kReplyColumn = 39;

class LineInputTest : public ::testing::Test {
 protected:
  // Keys pressed one by one, a tick apart, as a player types: each waits
  // for the editor, so none is typed ahead.
  void press_one_by_one(const Keys& keys) {
    for (Key key : keys) machine.press(key, next_tick_ += 100);
  }
  // Keys already waiting in the keyboard buffer when the editor looks.
  void type_ahead(const Keys& keys) {
    for (Key key : keys) machine.press(key);
  }
  Text read_at(int row, bool question_mark, bool new_line) {
    host.console.set_cursor({row, 1});
    return host.input.read(kPrompt, question_mark, new_line);
  }
  // The reply's cells from its first column to the end of the row.
  std::string reply_row(int row = kPromptRow) const {
    return machine.row_text(row).substr(kReplyColumn - 1);
  }
  // How many beeps reached the speaker.
  std::size_t beeps() const { return machine.speaker.size(); }

  FakePlatform machine;
  Host host{machine};
  std::uint64_t next_tick_ = 0;
};

std::string padded(std::string text, std::size_t width = 80 - kReplyColumn + 1) {
  text.resize(width, ' ');
  return text;
}

TEST_F(LineInputTest, KeySequencesLeaveTheirReplyCursorAndScreen) {
  struct Case {
    const char* comment;
    Keys keys;          // Enter follows
    std::string item;   // what the line input delivers
    std::string shown;  // row 12 from column 39
    int cursor_column;  // on row 12, when Enter was pressed
  };
  const Case cases[] = {
      {"typed text", k("12"), "12", "12", 41},
      {"Enter alone", {}, "", "", 39},
      {"overwrite replaces", k("abc") + kHome + k("X"), "Xbc", "Xbc", 40},
      {"insert pushes right", k("abc") + kHome + kIns + k("X"), "Xabc", "Xabc", 40},
      {"typing keeps insert mode", k("ad") + kLeft + kIns + k("bc"), "abcd", "abcd", 42},
      {"Left ends insert mode", k("abc") + kHome + kIns + k("X") + kLeft + k("Y"), "Yabc", "Yabc",
       40},
      {"Ins twice is overwrite", k("abc") + kHome + kIns + kIns + k("X"), "Xbc", "Xbc", 40},
      {"Ctrl+J only ends insert mode", k("ab") + kHome + kIns + kCtrlEnter + k("X"), "Xb", "Xb",
       40},
      {"Backspace deletes left", k("abc") + kBackspace, "ab", "ab", 41},
      {"Backspace mid-reply", k("abc") + kLeft + kBackspace, "ac", "ac", 40},
      {"Backspace at the start deletes under the cursor", k("abc") + kHome + kBackspace, "bc", "bc",
       39},
      {"Backspace on an empty reply", Keys{kBackspace} + k("a"), "a", "a", 40},
      {"Backspace keeps insert mode", k("abc") + kHome + kIns + kBackspace + k("X"), "Xbc", "Xbc",
       40},
      {"Del under the cursor", k("abc") + kHome + kDel, "bc", "bc", 39},
      {"Del at the end does nothing", k("abc") + kDel, "abc", "abc", 42},
      {"Left at the start does nothing", Keys{kLeft} + k("a"), "a", "a", 40},
      {"Right moves over a character", k("abc") + kHome + kRight + k("X"), "aXc", "aXc", 41},
      {"Right at the end enters a space", k("ab") + kRight + k("c"), "ab c", "ab c", 43},
      {"Right at the end, space removed at the end", k("ab") + kRight, "ab", "ab ", 42},
      {"End", k("abc") + kHome + kEnd + k("d"), "abcd", "abcd", 43},
      {"Ctrl+End erases to the end", k("abcdef") + kHome + kRight + kRight + kCtrlEnd, "ab", "ab",
       41},
      {"Esc erases the reply", k("abc") + kEsc + k("d"), "d", "d", 40},
      {"Ctrl+U is Esc", k("abc") + ctrl('U') + k("d"), "d", "d", 40},
      {"Tab after 3 characters enters 5 spaces", k("abc") + kTab + k("x"), "abc     x", "abc     x",
       48},
      {"Tab after 8 characters enters 8", k("abcdefgh") + kTab + k("x"), "abcdefgh        x",
       "abcdefgh        x", 56},
      {"Tab in insert mode inserts", k("xy") + kLeft + kIns + kTab, "x       y", "x       y", 47},
      {"Tab in overwrite mode replaces", k("abcdefghij") + kHome + kRight + kTab, "a       ij",
       "a       ij", 47},
      {"Ctrl+I is Tab", k("a") + ctrl('I') + k("b"), "a       b", "a       b", 48},
      {"Ctrl+Left to the word's start", k("ab cd") + kCtrlLeft + k("X"), "ab Xd", "ab Xd", 43},
      {"Ctrl+Left twice", k("ab cd") + kCtrlLeft + kCtrlLeft + k("X"), "Xb cd", "Xb cd", 40},
      {"Ctrl+Left over separators", k("a1+b2") + kCtrlLeft + kCtrlLeft + k("X"), "X1+b2", "X1+b2",
       40},
      {"Ctrl+Left within a word", k("abcd") + kLeft + kCtrlLeft + k("X"), "Xbcd", "Xbcd", 40},
      {"Ctrl+B is Ctrl+Left", k("ab cd") + ctrl('B') + k("X"), "ab Xd", "ab Xd", 43},
      {"Ctrl+Right to the next word", k("ab cd ef") + kHome + kCtrlRight + k("X"), "ab Xd ef",
       "ab Xd ef", 43},
      {"Ctrl+Right past separators", k("a..b") + kHome + kCtrlRight + k("X"), "a..X", "a..X", 43},
      {"Ctrl+Right after the last word goes to the end",
       k("ab cd") + kHome + kCtrlRight + kCtrlRight + k("X"), "ab cdX", "ab cdX", 45},
      {"Ctrl+F is Ctrl+Right", k("ab cd") + kHome + ctrl('F') + k("X"), "ab Xd", "ab Xd", 43},
      {"Ctrl+K is Home, Ctrl+N is End", k("abc") + ctrl('K') + k("X") + ctrl('N') + k("Y"), "XbcY",
       "XbcY", 43},
      {"Ctrl+] is Left, Ctrl+\\ is Right", k("abc") + Key{29, 0} + Key{29, 0} + Key{28, 0} + k("X"),
       "abX", "abX", 42},
      {"Ctrl+R is Ins", k("abc") + kHome + ctrl('R') + k("X"), "Xabc", "Xabc", 40},
      {"Ctrl+H is Backspace", k("abc") + ctrl('H'), "ab", "ab", 41},
      {"Ctrl+E is Ctrl+End", k("abc") + kHome + ctrl('E'), "", "", 39},
      {"Enter mid-reply takes the whole reply", k("abc") + kHome, "abc", "abc", 39},
      {"control characters are entered as glyphs", Keys{ctrl('A'), ctrl('Z'), ctrl('Q')},
       "\x01\x1A\x11", "\x01\x1A\x11", 42},
      {"F1-F12 do nothing", k("a") + kF1 + kF10 + kF12 + k("b"), "ab", "ab", 41},
      {"Up and Down change nothing", k("a") + kUp + kDown + k("b"), "ab", "ab", 41},
      {"an unlisted key does nothing", k("a") + Key{0, 0x4C} + k("b"), "ab", "ab", 41},
      {"codes 128-255 are characters", k("\x9D\xE0\xFF"), "\x9D\xE0\xFF", "\x9D\xE0\xFF", 42},
      {"a comma inside quotes", k("\"1,000\""), "1,000", "\"1,000\"", 46},
  };
  for (const Case& c : cases) {
    FakePlatform local;
    Host h{local};
    std::uint64_t at = 0;
    for (Key key : c.keys + kEnter) local.press(key, at += 100);
    h.console.set_cursor({kPromptRow, 1});
    Text item = h.input.read(kPrompt, true, false);
    EXPECT_EQ(item.view(), c.item) << c.comment;
    EXPECT_EQ(local.row_text(kPromptRow), std::string(36, ' ') + "? " + padded(c.shown))
        << c.comment;
    EXPECT_EQ(h.console.cursor(), (CursorPos{kPromptRow, c.cursor_column})) << c.comment;
    EXPECT_EQ(local.cursor, h.console.cursor()) << c.comment;
  }
}

TEST_F(LineInputTest, EchoIsInTheColourInForce) {
  host.console.set_colour(2, 0);
  press_one_by_one(k("abcd") + kHome + kIns + k("X") + kEnter);
  read_at(kPromptRow, true, false);
  std::vector<std::uint8_t> attrs = machine.row_attrs(kPromptRow);
  for (int column = 1; column <= 43; ++column) EXPECT_EQ(attrs[column - 1], 0x02) << column;
  EXPECT_EQ(attrs[43], 0x07);
}

TEST_F(LineInputTest, NewLineFlagMovesBelowTheRowOfTheCursor) {
  press_one_by_one(k("42") + kEnter);
  EXPECT_EQ(read_at(kPromptRow, true, true).view(), "42");
  EXPECT_EQ(host.console.cursor(), (CursorPos{kPromptRow + 1, 1}));
}

TEST_F(LineInputTest, PromptWithoutQuestionMark) {
  press_one_by_one(k("ok") + kEnter);
  host.console.set_cursor({17, 1});
  host.input.read("                          Press <enter> to continue...", false, false);
  EXPECT_EQ(machine.row_text(17).substr(26, 30), "Press <enter> to continue...ok");
  EXPECT_EQ(host.console.cursor(), (CursorPos{17, 57}));
}

TEST_F(LineInputTest, RepliesRunOverRowEnds) {
  std::string row_full(42, 'a');  // columns 39-80
  press_one_by_one(k(row_full));
  press_one_by_one(k("bc") + kHome + kIns + k("X") + kEnd + kLeft + kLeft + kLeft + kLeft + k("Y") +
                   kEnter);
  Text item = read_at(kPromptRow, true, false);
  // The inserted X pushed the last a of row 12 to row 13; Left crossed back
  // to column 80.
  EXPECT_EQ(item.view(), "X" + std::string(40, 'a') + "Yabc");
  EXPECT_EQ(reply_row(), "X" + std::string(40, 'a') + "Y");
  EXPECT_EQ(machine.row_text(13).substr(0, 4), "abc ");
  EXPECT_EQ(machine.row_text(12)[79], 'Y');
  EXPECT_EQ(host.console.cursor(), (CursorPos{13, 1}));
}

TEST_F(LineInputTest, FullRowPutsTheCursorOnTheNextRow) {
  press_one_by_one(k(std::string(42, 'a')) + kEnter);
  read_at(kPromptRow, true, false);
  EXPECT_EQ(host.console.cursor(), (CursorPos{13, 1}));
}

TEST_F(LineInputTest, DeletingPullsTheNextRowBack) {
  press_one_by_one(k(std::string(41, 'a') + "bc") + kHome + kDel + kDel + kEnter);
  read_at(kPromptRow, true, false);
  EXPECT_EQ(reply_row(), std::string(39, 'a') + "bc ");
  EXPECT_EQ(machine.row_text(13), std::string(80, ' '));
}

TEST_F(LineInputTest, ReplyOnTheLastRowScrollsTheWindowAndMovesUp) {
  host.console.set_colour(2, 1);
  press_one_by_one(k(std::string(42, 'a') + "bc") + kHome + kBackspace + kEnd + kEnter);
  Text item = read_at(24, true, true);
  EXPECT_EQ(item.view(), std::string(41, 'a') + "bc");
  // The prompt's row went up to 22: once when the reply reached the row
  // end, once for the new line after Enter.
  EXPECT_EQ(machine.row_text(22), std::string(36, ' ') + "? " + std::string(41, 'a') + "b");
  EXPECT_EQ(machine.row_text(23).substr(0, 2), "c ");
  EXPECT_EQ(machine.row_text(24), std::string(80, ' '));
  EXPECT_EQ(machine.row_attrs(24)[0], 0x12);  // scrolled in with the colour in force
  EXPECT_EQ(host.console.cursor(), (CursorPos{24, 1}));
}

TEST_F(LineInputTest, PromptEndingAtTheRowEndStartsTheReplyOnTheNextRow) {
  press_one_by_one(k("z") + kEnter);
  host.console.set_cursor({24, 1});
  host.input.read(std::string(78, 'p'), true, false);
  EXPECT_EQ(machine.row_text(23), std::string(78, 'p') + "? ");
  EXPECT_EQ(machine.row_text(24).substr(0, 2), "z ");
  EXPECT_EQ(host.console.cursor(), (CursorPos{24, 2}));
}

TEST_F(LineInputTest, The256thCharacterIsRefused) {
  std::string full(255, '7');
  type_ahead(k(full));  // groups of 16, the last of 15
  press_one_by_one(k("8") + kRight + kTab + kEnter);
  Text item = read_at(kPromptRow, true, false);
  EXPECT_EQ(item.view(), full);
  // 255 characters from column 39: over three row ends.
  EXPECT_EQ(machine.row_text(15), std::string(53, '7') + std::string(27, ' '));
  EXPECT_EQ(host.console.cursor(), (CursorPos{15, 54}));
}

TEST_F(LineInputTest, TheLimitCountsOnlyWhatLengthensTheReply) {
  std::string full(255, '7');
  type_ahead(k(full));
  press_one_by_one(Keys{kLeft, kLeft, kLeft});
  press_one_by_one(k("ABC"));                    // overwrites: accepted
  press_one_by_one(Keys{kHome, kIns} + k("x"));  // inserting: refused
  press_one_by_one(Keys{kEnter});
  EXPECT_EQ(read_at(kPromptRow, false, false).view(), full.substr(0, 252) + "ABC");
}

TEST_F(LineInputTest, TypedAheadGroupPassingTheLimitIsRefusedWhole) {
  std::string almost(250, 'a');
  type_ahead(k(almost));
  machine.type_at(1000, std::string(16, 'b'));  // 266: refused as one group
  machine.type_at(2000, "cdefg");               // 255: accepted
  machine.type_at(3000, "\r");
  EXPECT_EQ(read_at(kPromptRow, false, false).view(), almost + "cdefg");
}

TEST_F(LineInputTest, TypedAheadGroupsAreOfSixteen) {
  // 240 characters, then a group of 16 that would make 256, then a group
  // of 4: the limit applies to each group as a whole.
  std::string keys(240, 'a');
  keys += std::string(16, 'b') + "cdef\r";
  type_ahead(k(keys));
  EXPECT_EQ(read_at(kPromptRow, false, false).view(), std::string(240, 'a') + "cdef");
}

TEST_F(LineInputTest, GroupEndsAtAnEditingKey) {
  type_ahead(k(std::string(254, 'a')) + kBackspace + k("xy\r"));
  EXPECT_EQ(read_at(kPromptRow, false, false).view(), std::string(253, 'a') + "xy");
}

TEST_F(LineInputTest, TabPassingTheLimitIsRefused) {
  type_ahead(k(std::string(250, 'a')));
  press_one_by_one(Keys{kTab} + k("bcdef") + kEnter);
  EXPECT_EQ(read_at(kPromptRow, false, false).view(), std::string(250, 'a') + "bcdef");
}

TEST_F(LineInputTest, RedoFromStartWithTheNewLineFlag) {
  press_one_by_one(k("1,000") + kEnter + k("7") + kEnter);
  Text item = read_at(kPromptRow, true, true);
  EXPECT_EQ(item.view(), "7");
  EXPECT_EQ(reply_row(12), padded("1,000"));
  EXPECT_EQ(machine.row_text(13), std::string(80, ' '));  // the empty row
  EXPECT_EQ(machine.row_text(14), "Redo from start" + std::string(65, ' '));
  EXPECT_EQ(machine.row_text(15), std::string(36, ' ') + "? 7" + std::string(41, ' '));
  EXPECT_EQ(host.console.cursor(), (CursorPos{16, 1}));
}

TEST_F(LineInputTest, RedoFromStartWithoutTheNewLineFlag) {
  press_one_by_one(k("a,b") + kEnter + k("\"12\"3") + kEnter + kEnter);
  host.console.set_cursor({17, 1});
  Text item = host.input.read("Press", false, false);
  EXPECT_EQ(item.view(), "");
  EXPECT_EQ(machine.row_text(17).substr(0, 9), "Pressa,b ");
  EXPECT_EQ(machine.row_text(18).substr(0, 16), "Redo from start ");
  EXPECT_EQ(machine.row_text(19).substr(0, 11), "Press\"12\"3 ");
  EXPECT_EQ(machine.row_text(20).substr(0, 16), "Redo from start ");
  EXPECT_EQ(machine.row_text(21).substr(0, 6), "Press ");  // no question mark
  EXPECT_EQ(host.console.cursor(), (CursorPos{21, 6}));
}

TEST_F(LineInputTest, RedoFromStartStartsAnEmptyReplyInOverwriteMode) {
  press_one_by_one(k("1,") + kIns + kEnter + k("ab") + kHome + k("X") + kEnter);
  EXPECT_EQ(read_at(kPromptRow, true, false).view(), "Xb");
}

TEST_F(LineInputTest, CtrlTSwitchesTheFunctionKeyLine) {
  host.console.set_colour(3, 0);
  press_one_by_one(k("ab") + kLeft + kIns + kCtrlT + k("X"));
  press_one_by_one(Keys{kEnter});
  EXPECT_EQ(read_at(kPromptRow, true, false).view(), "aXb");  // insert mode survived
  EXPECT_TRUE(host.console.function_key_line());
  EXPECT_EQ(machine.row_text(25).substr(0, 10), "1       2 ");
  EXPECT_EQ(machine.row_attrs(25)[0], 0x03);
  EXPECT_EQ(host.console.cursor(), (CursorPos{kPromptRow, 41}));

  press_one_by_one(Keys{kCtrlT, kEnter});
  read_at(kPromptRow + 1, true, false);
  EXPECT_FALSE(host.console.function_key_line());
  EXPECT_EQ(machine.row_text(25), std::string(80, ' '));
}

TEST_F(LineInputTest, CtrlCBreaksWithTheCursorAtTheEnd) {
  press_one_by_one(k("123") + kHome + kCtrlC);
  machine.type_at(1'000'000, " ");  // the key that ends the run's key wait
  const std::optional<int> code = exit_code_of([&] { read_at(kPromptRow, true, true); });
  ASSERT_TRUE(code.has_value()) << "Ctrl+C did not end the run";
  EXPECT_EQ(*code, 0);
  EXPECT_EQ(reply_row(), padded("123*Break*"));
  EXPECT_EQ(machine.row_text(13).substr(0, 32), "Hit any key to return to system ");
}

TEST_F(LineInputTest, CtrlBreakBreaksWhereTheCursorStands) {
  press_one_by_one(k("12") + kLeft);
  machine.note(platform::KeyboardNote::ctrl_break, machine.now_ticks() + 1000);
  redirect(machine);
  machine.console_input = true;  // keys from the keyboard; the report on standard output
  EXPECT_THROW(read_at(kPromptRow, true, true), FakeExit);
  EXPECT_EQ(machine.output, "*Break*");
  EXPECT_EQ(host.console.cursor(), (CursorPos{kPromptRow, 40}));
}

TEST_F(LineInputTest, WaitsBlockAndShowTheCursorOfTheMode) {
  struct Recorder : FakePlatform {
    void wait(std::uint64_t deadline, platform::Wake wake) override {
      shapes.push_back(cursor_shape);
      wakes.push_back(wake);
      FakePlatform::wait(deadline, wake);
    }
    std::vector<CursorShape> shapes;
    std::vector<platform::Wake> wakes;
  } recorder;
  Host h{recorder};
  std::uint64_t at = 0;
  for (Key key : k("a") + kIns + k("b") + kEnter) recorder.press(key, at += 100);
  h.input.read("", false, false);
  EXPECT_EQ(recorder.shapes,
            (std::vector<CursorShape>{CursorShape::underline, CursorShape::underline,
                                      CursorShape::half_block, CursorShape::half_block}));
  for (std::uint64_t deadline : recorder.waits) EXPECT_EQ(deadline, platform::kNoDeadline);
  for (platform::Wake wake : recorder.wakes) EXPECT_EQ(wake, platform::Wake::keys_and_notes);
  EXPECT_EQ(recorder.cursor_shape, CursorShape::hidden);  // no key awaited now
}

TEST_F(LineInputTest, NothingToReadIsAStallNotASpin) {
  EXPECT_THROW(read_at(kPromptRow, true, true), FakeStall);
  EXPECT_EQ(machine.waits.size(), 1u);
}

TEST_F(LineInputTest, RedirectedInputActsAsKeysShownAsTyped) {
  redirect(machine);
  machine.type(
      "1\n2\x1B"
      "34\x08"
      "5\r");
  EXPECT_EQ(read_at(kPromptRow, true, true).view(), "35");
  EXPECT_EQ(reply_row(), padded("35"));
  EXPECT_EQ(host.console.cursor(), (CursorPos{kPromptRow + 1, 1}));
}

TEST_F(LineInputTest, RedirectedByte3IsABreak) {
  redirect(machine);
  machine.type("12\x03");
  EXPECT_THROW(read_at(kPromptRow, true, true), FakeExit);
  EXPECT_EQ(machine.output, "*Break*");
  EXPECT_EQ(reply_row(), padded("12"));
}

TEST_F(LineInputTest, ExhaustedRedirectedInputIsInputPastEndOfFile) {
  redirect(machine);
  machine.type("12");
  EXPECT_THROW(read_at(kPromptRow, true, true), FakeExit);
  EXPECT_EQ(machine.output.rfind("\nInput past end of file in line ", 0), 0u) << machine.output;
}

TEST_F(LineInputTest, PrinterEchoGetsThePromptAndTheFinishedReply) {
  host.console.toggle_printer_echo();
  press_one_by_one(k("ab") + kBackspace + k("c") + kEnter);
  host.console.set_cursor({3, 1});
  host.input.read("N", true, true);
  EXPECT_EQ(machine.printed, "N? ac\r\n");
}

TEST_F(LineInputTest, BeepsForRefusedKeysOnly) {
  struct Case {
    const char* comment;
    Keys keys;
    bool beeps;
  };
  const Case cases[] = {
      {"Up", Keys{kUp}, true},
      {"Down", Keys{kDown}, true},
      {"PgUp", Keys{Key{0, 0x49}}, true},
      {"Ctrl+Home", Keys{Key{0, 0x77}}, true},
      {"Shift+Tab", Keys{Key{0, 0x0F}}, true},
      {"Ctrl+G", Keys{ctrl('G')}, true},
      {"Ctrl+L", Keys{ctrl('L')}, true},
      {"Ctrl+6", Keys{Key{30, 0x07}}, true},
      {"Ctrl+2", Keys{Key{0, 0x03}}, true},
      {"Alt+A", Keys{Key{0, 0x1E}}, true},
      {"Alt+1", Keys{Key{0, 0x78}}, true},
      {"Shift+F1", Keys{Key{0, 0x54}}, true},
      {"Alt+F12", Keys{Key{0, 0x8C}}, true},
      {"F1", Keys{kF1}, false},
      {"F12", Keys{kF12}, false},
      {"Ctrl+J", Keys{kCtrlEnter}, false},
      {"a character", k("x"), false},
      {"a key without a meaning", Keys{Key{0, 0x4C}}, false},
  };
  for (const Case& c : cases) {
    FakePlatform local;
    Host h{local};
    std::uint64_t at = 0;
    for (Key key : c.keys + kEnter) local.press(key, at += 100);
    h.input.read("", false, false);
    EXPECT_EQ(!local.speaker.empty(), c.beeps) << c.comment;
  }
}

TEST_F(LineInputTest, BeepForTheCharacterPastTheLimit) {
  type_ahead(k(std::string(255, 'a')));
  press_one_by_one(Keys{kEnter});
  read_at(kPromptRow, false, false);
  EXPECT_EQ(beeps(), 0u);
  press_one_by_one(k(std::string(255, 'a')));
  press_one_by_one(k("b") + kEnter);
  read_at(kPromptRow, false, false);
  EXPECT_GT(beeps(), 0u);
}

TEST(EditKeys, KeysOfTheTable) {
  struct Case {
    Key key;
    EditKey action;
  };
  const Case cases[] = {
      {{'a', 0x1E}, EditKey::character},
      {{' ', 0x39}, EditKey::character},
      {{0xFF, 0}, EditKey::character},
      {{1, 0x1E}, EditKey::character},    // Ctrl+A
      {{26, 0x2C}, EditKey::character},   // Ctrl+Z
      {{127, 0x0E}, EditKey::character},  // Ctrl+Backspace gives a code of its own
      {{13, 0x1C}, EditKey::enter},
      {{10, 0x1C}, EditKey::overwrite_only},  // Ctrl+Enter
      {{8, 0x0E}, EditKey::backspace},
      {{0, 0x53}, EditKey::del},
      {{0, 0x4B}, EditKey::left},
      {{29, 0x1B}, EditKey::left},  // Ctrl+]
      {{0, 0x4D}, EditKey::right},
      {{28, 0x2B}, EditKey::right},  // Ctrl+backslash
      {{0, 0x47}, EditKey::home},
      {{11, 0x25}, EditKey::home},  // Ctrl+K
      {{0, 0x4F}, EditKey::end},
      {{14, 0x31}, EditKey::end},  // Ctrl+N
      {{0, 0x73}, EditKey::word_left},
      {{0, 0x74}, EditKey::word_right},
      {{0, 0x75}, EditKey::erase_to_end},
      {{5, 0x12}, EditKey::erase_to_end},  // Ctrl+E
      {{27, 0x01}, EditKey::erase_reply},
      {{0, 0x52}, EditKey::toggle_insert},
      {{18, 0x13}, EditKey::toggle_insert},  // Ctrl+R
      {{9, 0x0F}, EditKey::tab},
      {{3, 0x2E}, EditKey::break_reply},
      {{20, 0x14}, EditKey::function_key_line},
      {{0, 0x3B}, EditKey::nothing},  // F1
      {{0, 0x44}, EditKey::nothing},  // F10
      {{0, 0x85}, EditKey::nothing},  // F11
      {{0, 0x86}, EditKey::nothing},  // F12
      {{0, 0x48}, EditKey::beep},     // Up
      {{0, 0x50}, EditKey::beep},     // Down
      {{0, 0x49}, EditKey::beep},     // PgUp
      {{0, 0x51}, EditKey::beep},     // PgDn
      {{0, 0x77}, EditKey::beep},     // Ctrl+Home
      {{0, 0x84}, EditKey::beep},     // Ctrl+PgUp
      {{0, 0x76}, EditKey::beep},     // Ctrl+PgDn
      {{0, 0x0F}, EditKey::beep},     // Shift+Tab
      {{0, 0x03}, EditKey::beep},     // Ctrl+2
      {{7, 0x22}, EditKey::beep},     // Ctrl+G
      {{12, 0x26}, EditKey::beep},    // Ctrl+L
      {{30, 0x07}, EditKey::beep},    // Ctrl+6
      {{31, 0x0C}, EditKey::beep},    // Ctrl+minus
      {{0, 0x10}, EditKey::beep},     // Alt+Q
      {{0, 0x19}, EditKey::beep},     // Alt+P
      {{0, 0x1E}, EditKey::beep},     // Alt+A
      {{0, 0x26}, EditKey::beep},     // Alt+L
      {{0, 0x2C}, EditKey::beep},     // Alt+Z
      {{0, 0x32}, EditKey::beep},     // Alt+M
      {{0, 0x78}, EditKey::beep},     // Alt+1
      {{0, 0x82}, EditKey::beep},     // Alt+minus
      {{0, 0x83}, EditKey::beep},     // Alt+equals
      {{0, 0x54}, EditKey::beep},     // Shift+F1
      {{0, 0x5E}, EditKey::beep},     // Ctrl+F1
      {{0, 0x71}, EditKey::beep},     // Alt+F10
      {{0, 0x87}, EditKey::beep},     // Shift+F11
      {{0, 0x8C}, EditKey::beep},     // Alt+F12
      {{0, 0x1A}, EditKey::nothing},  // Alt+[ is no letter
      {{0, 0x1C}, EditKey::nothing},  // Alt+Enter
      {{0, 0x4C}, EditKey::nothing},  // keypad 5
      {{0, 0x01}, EditKey::nothing},  // Alt+Esc
      {{0, 0x00}, EditKey::nothing},  // a byte 0
  };
  for (const Case& c : cases) {
    EXPECT_EQ(edit_key_of(c.key), c.action)
        << "code " << int{c.key.code} << " scan " << int{c.key.scan};
  }
}

}  // namespace
}  // namespace vballs::host
