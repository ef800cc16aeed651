// A reply of 255 characters holding every byte value that enters a reply as
// a character: it is the ball count text, and reaches user.txt byte for
// byte. A redirected standard input gives the launcher every byte as the
// key of that code; a terminal types the control bytes and the bytes above
// 127 of an 8-bit character set as they are, but no DEL (that is its
// Backspace) and no ESC (the start of its sequences).

#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/game_road.h"
#include "tests/e2e/launcher_checks.h"

namespace vballs::e2e {
namespace {

constexpr std::size_t kReplyMax = 255;

// Codes below 32 that the line input enters as characters: Ctrl+A, D, O,
// P, Q, S and V to Z.
constexpr unsigned char kEnteredControls[] = {1, 4, 15, 16, 17, 19, 22, 23, 24, 25, 26};

// Every code that is entered, ascending, but for the comma, which would
// ask for a second item; then letters up to 255 characters. It begins with
// no digit, so its value is 0 and the count is taken.
std::string every_entered_byte(bool with_del) {
  std::string reply;
  for (unsigned char code : kEnteredControls) reply += static_cast<char>(code);
  for (int code = 32; code <= 255; ++code) {
    if (code == ',' || (code == 127 && !with_del)) continue;
    reply += static_cast<char>(code);
  }
  for (char letter = 'A'; reply.size() < kReplyMax; ++letter) reply += letter;
  return reply;
}

struct ReplyCase {
  const char* name;
  InputKind input;
  std::string reply;
};

void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

const ReplyCase kReplies[] = {
    {"RedirectedInput", InputKind::pipe, every_entered_byte(true)},
    {"Terminal", InputKind::terminal, every_entered_byte(false)},
};

class EveryByteReply : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(EveryByteReply, IsTheBallCountTextByteForByte) {
  const ReplyCase& c = GetParam();
  ASSERT_EQ(c.reply.size(), kReplyMax);
  GameRoad road(c.input);
  PtySession& session = road.session();
  ASSERT_TRUE(session.start()) << session.describe();
  if (c.input == InputKind::terminal) {
    ASSERT_TRUE(session.wait_until(shows_title_and_prompt)) << session.describe();
    session.type(c.reply + "\r");
    ASSERT_TRUE(session.wait_for_text(kKeyGate)) << session.describe();
    session.type(" ");
  } else {
    // The byte after the reply is the key at the gate.
    session.type(c.reply + "\r ");
    session.close_input();
  }
  expect_the_whole_road(road, c.reply);
  EXPECT_EQ(session.screen().find_row("Redo from start"), 0) << session.describe();
  EXPECT_TRUE(terminal_given_back(session)) << session.describe();
}

INSTANTIATE_TEST_SUITE_P(Prompt, EveryByteReply, ::testing::ValuesIn(kReplies),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vballs::e2e
