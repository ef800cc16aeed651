/*
 * Feeds raw terminal bytes to a KeyDecoder and compares the events that come out, turned into
 * short strings, with the expected ones. Bytes go in by push and events are taken by next until it
 * has none left, so their order is checked as well as their content. One table holds what
 * different terminals send, and its rows run both whole and byte by byte; a second table holds
 * input with the marks a serial line setting adds. The separate tests cover what depends on
 * earlier calls: bytes held back until forced, and whether a cursor report is awaited. Many tests
 * end by asking holding(), so bytes stuck in the decoder fail them too.
 */
#include "platform/posix/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace vballs::posix {
namespace {

using namespace std::literals;
using platform::KeyboardNote;

// Events as text, so that a failing row shows what came instead.
std::string describe(const KeyEvent& e) {
  // Large enough for any two int values: "key ", 11 characters, a slash, 8 hex digits and the
  // closing NUL make 25.
  char text[32];
  switch (e.kind) {
    case KeyEvent::Kind::key:
      // Code 0 marks an extended key, which is told apart by its scan code alone. A NUL byte from
      // the terminal therefore shows as "ext 03", not as a character with code 0.
      if (e.key.code == 0) {
        std::snprintf(text, sizeof text, "ext %02X", e.key.scan);
      } else {
        // The scan code is printed for character keys too. The tables expect "key 97/00" for the
        // letter a, so a decoder that began to fill in real scan codes would fail those rows.
        std::snprintf(text, sizeof text, "key %d/%02X", e.key.code, e.key.scan);
      }
      return text;
    case KeyEvent::Kind::note:
      switch (e.note) {
        case KeyboardNote::ctrl_break:
          return "ctrl_break";
        case KeyboardNote::pause:
          return "pause";
        case KeyboardNote::printer_echo:
          return "printer_echo";
        case KeyboardNote::pause_released:
          return "pause_released";
        case KeyboardNote::none:
          return "note none";
      }
      // Reached only by a value that matches no case above. Without a default label, a compiler
      // can still warn when a new enumerator has no case here.
      return "note ?";
    case KeyEvent::Kind::cursor_report:
      // Must give the same text as report() below, row first: ESC [ 12;40R becomes "report 12;40".
      return "report " + std::to_string(e.position.row) + ";" + std::to_string(e.position.column);
    case KeyEvent::Kind::keyboard_flags:
      return "flags " + std::to_string(e.flags);
    case KeyEvent::Kind::device_attributes:
      // The parameters of the reply are not shown, so the rows with ?62;22c and ?64;1;2;... both
      // expect plain "attributes".
      return "attributes";
    case KeyEvent::Kind::cursor_style:
      // The style number travels in flags, the field the keyboard flags event uses as well; only
      // kind tells the two apart.
      return "cursor style " + std::to_string(e.flags);
  }
  return "?";
}

// A character key: its code, scan 0.
std::string chr(int code) {
  // Byte values give at most "key 255/00", 10 characters and the NUL. The fixed "/00" is what
  // describe() prints for a key with scan code 0.
  char text[16];
  std::snprintf(text, sizeof text, "key %d/00", code);
  return text;
}
// An extended key: code 0 and the scan code.
std::string ext(int scan) {
  // Two upper-case hex digits, as in describe(): 0x3B becomes "ext 3B". A change to one format
  // needs the same change in the other, or rows fail although the decoder is right.
  char text[16];
  std::snprintf(text, sizeof text, "ext %02X", scan);
  return text;
}
// These strings are copied into the tables below while the tables are initialized. Initialization
// within a file runs from top to bottom, so they have to stay above both tables.
const std::string kCtrlBreak = "ctrl_break";
const std::string kPause = "pause";
const std::string kPrinterEcho = "printer_echo";
std::string report(int row, int column) {
  return "report " + std::to_string(row) + ";" + std::to_string(column);
}

// A view, not a copy: the text must outlive the span. The length comes from the string_view, so
// NUL bytes inside the text are passed on.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Asks for events until next() returns none. Without force that also happens at an unfinished
// sequence, whose bytes stay in the decoder for a later push. With force, which goes into each
// call, the held bytes come out as keys one after another, as ESC [ 1 ; does in
// ForcedPartialSequences.
std::vector<std::string> drain(KeyDecoder& decoder, bool force = false) {
  std::vector<std::string> out;
  while (std::optional<KeyEvent> e = decoder.next(force)) out.push_back(describe(*e));
  return out;
}

// Never forces, so the result holds just the events that are certain by now. Bytes left from an
// earlier call still count: after a lone ESC has returned nothing, decoding "[A" on the same
// decoder returns Up.
std::vector<std::string> decode(KeyDecoder& decoder, std::string_view input) {
  decoder.push(bytes_of(input));
  return drain(decoder);
}

using Events = std::vector<std::string>;

// One row: the bytes sent and the exact list of events they must give. An empty list means that
// the bytes are swallowed without an event, not that the row is unchecked.
struct Case {
  // Passed to the decoder's constructor. The same bytes can mean different keys: ESC [ P is Pause
  // for "linux" but F1 for "xterm-kitty".
  const char* term;
  // Made from a plain literal, the view ends at the first NUL. A row with a NUL in its input needs
  // the sv suffix, as the one for Ctrl+2 has.
  std::string_view input;
  Events events;
  const char* what;
};

const char* const kXterm = "xterm-256color";  // xterm, and VTE terminals
const char* const kTmux = "tmux-256color";
const char* const kLinux = "linux";
const char* const kKitty = "xterm-kitty";  // kitty protocol, flag 1 pushed

// ESC is written \033: a hex escape would swallow the letter after it.
const Case kCases[] = {
    // Characters and control keys, the same on every terminal.
    {kXterm, "a", {chr('a')}, "a letter"},
    {kXterm, "Z9~", {chr('Z'), chr('9'), chr('~')}, "printable characters, one key each"},
    {kXterm, " ", {chr(' ')}, "space"},
    {kXterm, "\r", {chr(13)}, "Enter"},
    {kXterm, "\n", {chr(10)}, "Ctrl+J"},
    {kXterm, "\t", {chr(9)}, "Tab"},
    {kXterm, "\x7f", {chr(8)}, "Backspace as DEL"},
    {kXterm, "\x08", {chr(8)}, "Backspace as ^H (Ctrl+H, Ctrl+Backspace)"},
    {kTmux, "\x7f\x08", {chr(8), chr(8)}, "tmux: both Backspace bytes"},
    {kLinux, "\x7f", {chr(8)}, "Linux console: Backspace"},
    {kXterm, "\x03", {chr(3)}, "Ctrl+C arrives as itself"},
    {kXterm,
     "\x01\x04\x0b\x0e\x11\x13\x14\x1a",
     {chr(1), chr(4), chr(11), chr(14), chr(17), chr(19), chr(20), chr(26)},
     "Ctrl+A, D, K, N, Q, S, T, Z"},
    {kXterm,
     "\x1c\x1d\x1e\x1f",
     {chr(28), chr(29), chr(30), chr(31)},
     "Ctrl+\\, Ctrl+], Ctrl+6, Ctrl+minus"},
    {kXterm, "\0"sv, {ext(0x03)}, "NUL is Ctrl+2"},
    {kXterm,
     "\xe9\x9b\x8f\xff",
     {chr(0xE9), chr(0x9B), chr(0x8F), chr(0xFF)},
     "bytes 128-255 are code page 437 characters, 0x9B and 0x8F no CSI or SS3"},
    {kXterm, "\xc3\xa9", {chr(0xC3), chr(0xA9)}, "a UTF-8 character gives its bytes"},

    // xterm and VTE (gnome-terminal): SS3 F1-F4, CSI ~ keys, CSI 1;m modifiers.
    {kXterm,
     "\033OP\033OQ\033OR\033OS",
     {ext(0x3B), ext(0x3C), ext(0x3D), ext(0x3E)},
     "xterm: F1-F4"},
    {kXterm,
     "\033[15~\033[17~\033[18~\033[19~\033[20~\033[21~",
     {ext(0x3F), ext(0x40), ext(0x41), ext(0x42), ext(0x43), ext(0x44)},
     "xterm: F5-F10"},
    {kXterm, "\033[23~\033[24~", {ext(0x85), ext(0x86)}, "xterm: F11, F12"},
    {kXterm,
     "\033[1;2P\033[1;2S\033[21;2~",
     {ext(0x54), ext(0x57), ext(0x5D)},
     "xterm: Shift+F1, Shift+F4, Shift+F10"},
    {kXterm,
     "\033[1;5P\033[1;5Q\033[15;5~\033[21;5~",
     {ext(0x5E), ext(0x5F), ext(0x62), ext(0x67)},
     "xterm: Ctrl+F1, Ctrl+F2, Ctrl+F5, Ctrl+F10"},
    {kXterm, "\033[1;5R", {ext(0x60)}, "xterm: Ctrl+F3 (no cursor report awaited)"},
    {kXterm, "\033[1;3P\033[21;3~", {ext(0x68), ext(0x71)}, "xterm: Alt+F1, Alt+F10"},
    {kXterm,
     "\033[23;2~\033[24;2~\033[23;5~\033[24;5~\033[23;3~\033[24;3~",
     {ext(0x87), ext(0x88), ext(0x89), ext(0x8A), ext(0x8B), ext(0x8C)},
     "xterm: Shift, Ctrl and Alt with F11 and F12"},
    {kXterm, "\033[1;6P", {ext(0x5E)}, "xterm: Ctrl+Shift+F1 is Ctrl+F1"},
    {kXterm,
     "\033[A\033[B\033[C\033[D",
     {ext(0x48), ext(0x50), ext(0x4D), ext(0x4B)},
     "xterm: Up, Down, Right, Left"},
    {kXterm, "\033OA\033OD", {ext(0x48), ext(0x4B)}, "xterm: cursor keys in application mode"},
    {kXterm,
     "\033[H\033[F\033OH\033OF",
     {ext(0x47), ext(0x4F), ext(0x47), ext(0x4F)},
     "xterm: Home and End, both modes"},
    {kXterm,
     "\033[2~\033[3~\033[5~\033[6~",
     {ext(0x52), ext(0x53), ext(0x49), ext(0x51)},
     "xterm: Ins, Del, PgUp, PgDn"},
    {kXterm,
     "\033[1;5D\033[1;5C\033[1;5F\033[6;5~\033[1;5H\033[5;5~",
     {ext(0x73), ext(0x74), ext(0x75), ext(0x76), ext(0x77), ext(0x84)},
     "xterm: Ctrl+Left, Ctrl+Right, Ctrl+End, Ctrl+PgDn, Ctrl+Home, Ctrl+PgUp"},
    {kXterm,
     "\033[1;2A\033[1;2H",
     {ext(0x48), ext(0x47)},
     "xterm: Shift does not change cursor keys"},
    {kXterm, "\033[Z", {ext(0x0F)}, "xterm: Shift+Tab"},
    {kXterm,
     "\033q\033p\033a\033l\033z\033m",
     {ext(0x10), ext(0x19), ext(0x1E), ext(0x26), ext(0x2C), ext(0x32)},
     "xterm meta-sends-escape: Alt+Q, P, A, L, Z, M"},
    {kXterm, "\033Q", {ext(0x10)}, "Alt+Shift+Q is Alt+Q"},
    {kXterm,
     "\0331\0339\0330\033-\033=",
     {ext(0x78), ext(0x80), ext(0x81), ext(0x82), ext(0x83)},
     "Alt+1, Alt+9, Alt+0, Alt+minus, Alt+equals"},
    {kXterm, "\033!", {}, "Alt with a shifted symbol: no PC code"},
    {kXterm,
     "\033[1;5A\033[1;5B\033[2;5~\033[3;5~",
     {ext(0x8D), ext(0x91), ext(0x92), ext(0x93)},
     "VTE: Ctrl+Up, Ctrl+Down, Ctrl+Ins, Ctrl+Del (enhanced keyboard codes)"},
    {kXterm, "\033[1;3D\033[1;3H", {ext(0x9B), ext(0x97)}, "VTE: Alt+Left, Alt+Home"},
    {kXterm, "\033\x7f\033\r", {ext(0x0E), ext(0x1C)}, "VTE: Alt+Backspace, Alt+Enter"},
    {kXterm, "\033[27;5;13~", {chr(10)}, "xterm modifyOtherKeys: Ctrl+Enter"},
    {kXterm, "\033[1;3Q", {ext(0x69)}, "Alt+F2 from the modified form"},
    {kXterm, "\033[200~x\033[201~", {chr('x')}, "bracketed paste marks are no keys"},

    // tmux and screen: Home and End as CSI 1~ and CSI 4~.
    {kTmux, "\033[1~\033[4~", {ext(0x47), ext(0x4F)}, "tmux: Home, End"},
    {"screen", "\033[1~\033[4~", {ext(0x47), ext(0x4F)}, "screen: Home, End"},
    {"screen.xterm-new",
     "\033[1~\033[4~",
     {ext(0x47), ext(0x4F)},
     "a TERM without terminfo: Home, End by their form"},
    {kTmux,
     "\033OP\033[1;5P\033[1;5D",
     {ext(0x3B), ext(0x5E), ext(0x73)},
     "tmux: F1, Ctrl+F1, Ctrl+Left"},
    {kTmux, "\033[1;5R", {ext(0x60)}, "tmux: Ctrl+F3"},

    // The Linux console.
    {kLinux,
     "\033[[A\033[[B\033[[C\033[[D\033[[E",
     {ext(0x3B), ext(0x3C), ext(0x3D), ext(0x3E), ext(0x3F)},
     "Linux console: F1-F5"},
    {kLinux, "\033[17~\033[24~", {ext(0x40), ext(0x86)}, "Linux console: F6, F12"},
    {kLinux, "\033[25~\033[34~", {ext(0x56), ext(0x5D)}, "Linux console: Shift+F3, Shift+F10"},
    {kLinux,
     "\033[1~\033[4~\033[2~\033[3~",
     {ext(0x47), ext(0x4F), ext(0x52), ext(0x53)},
     "Linux console: Home, End, Ins, Del"},
    {kLinux, "\033[D\033[C", {ext(0x4B), ext(0x4D)}, "Linux console: Left, Right (Ctrl too)"},
    {kLinux, "\033[P", {kPause}, "Linux console: Pause"},
    {kLinux, "\033a", {ext(0x1E)}, "Linux console: Alt+A"},

    // The kitty protocol with flag 1 (disambiguate escape codes).
    {kKitty, "\033[27u", {chr(27)}, "kitty: Esc"},
    {kKitty, "\033[57362u", {kPause}, "kitty: Pause"},
    {kKitty, "\033[57362;5u", {kCtrlBreak}, "kitty: Ctrl+Pause is Ctrl+Break"},
    {kKitty, "\033[57362;133u", {kCtrlBreak}, "kitty: Ctrl+Pause with NumLock on"},
    {kKitty, "\033[57361;5u", {kPrinterEcho}, "kitty: Ctrl+PrtSc"},
    {kKitty, "\033[57361u", {}, "kitty: PrtSc alone is nothing here"},
    {kKitty, "\033[57360;5u", {kPause}, "kitty: Ctrl+NumLock is Pause"},
    {kKitty, "\033[99;5u", {chr(3)}, "kitty: Ctrl+C"},
    {kKitty, "\033[97;6u", {chr(1)}, "kitty: Ctrl+Shift+A is Ctrl+A"},
    {kKitty, "\033[105;5u\t", {chr(9), chr(9)}, "kitty: Ctrl+I, then Tab as a byte"},
    {kKitty, "\033[106;5u\033[13;5u", {chr(10), chr(10)}, "kitty: Ctrl+J, Ctrl+Enter"},
    {kKitty, "\r\x7f", {chr(13), chr(8)}, "kitty: Enter and Backspace keep their bytes"},
    {kKitty, "\033[9;5u", {ext(0x94)}, "kitty: Ctrl+Tab"},
    {kKitty, "\033[9;2u\033[Z", {ext(0x0F), ext(0x0F)}, "kitty: Shift+Tab, both forms"},
    {kKitty,
     "\033[50;5u\033[54;5u\033[45;5u",
     {ext(0x03), chr(30), chr(31)},
     "kitty: Ctrl+2, Ctrl+6, Ctrl+minus"},
    {kKitty,
     "\033[91;5u\033[92;5u\033[93;5u",
     {chr(27), chr(28), chr(29)},
     "kitty: Ctrl+[, Ctrl+\\, Ctrl+]"},
    {kKitty, "\033[32;5u", {chr(' ')}, "kitty: Ctrl+Space"},
    {kKitty,
     "\033[113;3u\033[109;3u\033[49;3u\033[61;3u",
     {ext(0x10), ext(0x32), ext(0x78), ext(0x83)},
     "kitty: Alt+Q, Alt+M, Alt+1, Alt+equals"},
    {kKitty, "\033[99;7u", {ext(0x2E)}, "kitty: Ctrl+Alt+C is Alt+C"},
    {kKitty, "\033[49;5u", {}, "kitty: Ctrl+1 has no PC code"},
    {kKitty, "\033[27;3u\033[127;3u", {ext(0x01), ext(0x0E)}, "kitty: Alt+Esc, Alt+Backspace"},
    {kKitty,
     "\033[P\033[Q\033[13~\033[S",
     {ext(0x3B), ext(0x3C), ext(0x3D), ext(0x3E)},
     "kitty: F1-F4 (F3 as CSI 13~)"},
    {kKitty, "\033[1;5P\033[13;2~", {ext(0x5E), ext(0x56)}, "kitty: Ctrl+F1, Shift+F3"},
    {kKitty,
     "\033[H\033[F\033[1;5H",
     {ext(0x47), ext(0x4F), ext(0x77)},
     "kitty: Home, End, Ctrl+Home"},
    {kKitty,
     "\033[57399u\033[57408u\033[57409u\033[57413u\033[57414u",
     {chr('0'), chr('9'), chr('.'), chr('+'), chr(13)},
     "kitty: keypad 0, 9, point, plus, Enter"},
    {kKitty,
     "\033[57417u\033[57423u\033[57426u\033[57417;5u",
     {ext(0x4B), ext(0x47), ext(0x53), ext(0x73)},
     "kitty: keypad Left, Home, Del, Ctrl+Left"},
    {kKitty,
     "\033[57376u\033[57441u\033[57358u\033[57428u",
     {},
     "kitty: F13, Left Shift, CapsLock, Play: no PC code"},
    {kKitty, "\033[99;5:3u", {}, "kitty: a key release is no key"},
    {kKitty, "\033[1;1A", {ext(0x48)}, "kitty: Up with an explicit no-modifier field"},

    // Replies to the terminal queries.
    {kKitty, "\033[?1u\033[?62;22c", {"flags 1", "attributes"}, "kitty protocol query, then DA1"},
    {kXterm, "\033[?64;1;2;6;9;15;18;21;22c", {"attributes"}, "DA1 alone: no kitty protocol"},
    {kKitty, "\033[?u", {"flags 0"}, "flags reply without a number"},
    {kXterm, "\033[12;40R", {report(12, 40)}, "a cursor report off row 1 is never a key"},
    {kXterm, "\033[?5;10R", {report(5, 10)}, "DECXCPR: a cursor report by its marker"},
    {kXterm, "a\033[?1ub", {chr('a'), "flags 1", chr('b')}, "replies keep their place among keys"},
    {kXterm, "\033[>1;10;0c", {}, "DA2 was not asked for"},
    {kXterm, "\033P1$r2 q\033\\", {"cursor style 2"}, "DECRQSS: the cursor a steady block"},
    {kXterm, "\033P0$r1 q\033\\", {"cursor style 1"}, "old xterms mark a known request 0"},
    {kXterm, "\033P0$r\033\\x", {chr('x')}, "DECRQSS for a setting the terminal lacks"},
    {kXterm, "\033P1$r0;1\"p\033\\", {}, "another setting's reply is no cursor style"},
    {kXterm,
     "\033Px\033P1x",
     {ext(0x19), chr('x'), ext(0x19), chr('1'), chr('x')},
     "Alt+P and what follows it are keys"},
    {kXterm, "\033[<0;10;5M\033[I", {}, "mouse and focus reports are no keys"},

    // Sequences no terminal sends as a key.
    {kXterm, "\033[99999999999u", {}, "a number too long for any key"},
    {kXterm, "\033[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18A", {}, "too many parameters"},
    {kXterm, "\033[27;5~", {}, "modifyOtherKeys without its character"},
    {kKitty,
     "\033[u\033[;5u\033[:3ux",
     {chr('x')},
     "kitty CSI u without a key code: no key (no Space, no read out of libtermkey's table)"},
    {kXterm, "\033[99~x", {chr('x')}, "an unknown CSI key is dropped, the next key kept"},
    {kXterm,
     "\033[1\033[A",
     {ext(0x1A), chr('1'), ext(0x48)},
     "a broken CSI: Alt+[, its bytes, then the next key"},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case.
// Failing rows are then named by their description instead of a dump of the object's bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.what; }

class KeyDecoderTable : public testing::TestWithParam<Case> {};

TEST_P(KeyDecoderTable, WholeInputGivesTheEvents) {
  const Case& c = GetParam();
  // With false, FF is an ordinary byte. The row ending in \xff relies on it: a decoder that reads
  // marks would hold that last byte and give no event for it.
  KeyDecoder decoder(c.term, false);
  EXPECT_EQ(decode(decoder, c.input), c.events) << c.what;
  // Matters most for rows without events: it separates a sequence that was recognized and dropped
  // from one the decoder is still waiting to complete.
  EXPECT_FALSE(decoder.holding()) << c.what;
}

// A terminal's bytes may arrive in any pieces: byte by byte they give the
// same events, none before its last byte.
TEST_P(KeyDecoderTable, ByteByByteGivesTheSameEvents) {
  const Case& c = GetParam();
  KeyDecoder decoder(c.term, false);
  Events events;
  // For ESC [1;5D this makes six pushes: the first five leave the sequence unfinished and the D
  // completes it as "ext 73". A NUL in the input is a piece of length one like any other byte.
  for (std::size_t i = 0; i < c.input.size(); ++i) {
    // The decoder is drained after each byte but not forced, so an ESC at the start of a sequence
    // is held and does not turn into the Esc key. The loop keeps the returned vector alive, which
    // lets its strings be moved out.
    for (std::string& e : decode(decoder, c.input.substr(i, 1))) events.push_back(std::move(e));
  }
  EXPECT_EQ(events, c.events) << c.what;
  EXPECT_FALSE(decoder.holding()) << c.what;
}

// Runs both tests above once for each row. The instances are numbered by position, so a row
// inserted in the middle shifts the numbers after it; the description is the steadier way to find
// a row.
INSTANTIATE_TEST_SUITE_P(TerminalFamilies, KeyDecoderTable, testing::ValuesIn(kCases));

TEST(KeyDecoder, SequenceWaitsForItsLastByte) {
  KeyDecoder decoder(kXterm, false);
  // None of these prefixes may give an event early: ESC could be the Esc key and ESC [ could be
  // Alt+[, but both readings have to wait while a longer sequence is possible.
  for (const std::string_view piece : {"\033"sv, "["sv, "1"sv, ";"sv, "5"sv}) {
    EXPECT_EQ(decode(decoder, piece), Events{});
    EXPECT_TRUE(decoder.holding());
  }
  EXPECT_EQ(decode(decoder, "D"), Events{ext(0x73)});
  EXPECT_FALSE(decoder.holding());
}

// The bytes alone cannot tell the Esc key from the start of a sequence. The decoder keeps the ESC
// until its caller passes force, so the decision that nothing more is coming lies with the caller.
TEST(KeyDecoder, LoneEscWaitsThenResolvesWhenForced) {
  KeyDecoder decoder(kXterm, false);
  EXPECT_EQ(decode(decoder, "\033"), Events{});
  EXPECT_TRUE(decoder.holding());
  EXPECT_EQ(drain(decoder), Events{});  // asking again without force changes nothing
  EXPECT_EQ(drain(decoder, true), Events{chr(27)});
  EXPECT_FALSE(decoder.holding());
}

// The counterpart of the forced case: the held ESC joins whatever the next push brings. The second
// pair uses the same decoder, which shows that a finished sequence leaves nothing behind that
// would change the next one.
TEST(KeyDecoder, EscFollowedInTimeIsASequence) {
  KeyDecoder decoder(kXterm, false);
  EXPECT_EQ(decode(decoder, "\033"), Events{});
  EXPECT_EQ(decode(decoder, "[A"), Events{ext(0x48)});
  EXPECT_EQ(decode(decoder, "\033"), Events{});
  EXPECT_EQ(decode(decoder, "x"), Events{ext(0x2D)});  // Alt+X
}

TEST(KeyDecoder, ForcedPartialSequences) {
  struct Forced {
    std::string_view input;
    Events events;
    const char* what;
  };
  // A forced sequence is not thrown away. ESC and the byte after it become an Alt key, and the
  // rest become characters: ESC [ 1 ; gives Alt+[, then 1, then a semicolon. Two ESC bytes are the
  // exception and give Esc twice.
  const Forced cases[] = {
      {"\033\033", {chr(27), chr(27)}, "Esc twice"},
      {"\033[", {ext(0x1A)}, "ESC [ alone: Alt+["},
      {"\033[1;", {ext(0x1A), chr('1'), chr(';')}, "an unfinished CSI: Alt+[ and its bytes"},
      {"\033O", {ext(0x18)}, "ESC O alone: Alt+O"},
      {"\033[[", {ext(0x1A), chr('[')}, "the start of a Linux F-key"},
      {"a\033", {chr('a'), chr(27)}, "a key, then a lone Esc"},
  };
  for (const Forced& c : cases) {
    // The Linux console is used because ESC [ [ begins its F1 to F5.
    KeyDecoder decoder(kLinux, false);
    decoder.push(bytes_of(c.input));
    // First come the events that are already certain, then those that need force. For "a" and ESC,
    // this drain gives the letter and the forced one gives Esc; the joined list keeps them in
    // input order.
    Events events = drain(decoder);
    for (std::string& e : drain(decoder, true)) events.push_back(std::move(e));
    EXPECT_EQ(events, c.events) << c.what;
    EXPECT_FALSE(decoder.holding()) << c.what;
  }
}

// No force is used here, since the following bytes settle the matter. E9 cannot continue an ESC,
// so Esc comes out immediately. In ESC ESC [A the first ESC means Alt and the whole is one key. In
// ESC ESC a the second ESC belongs to the letter, as Alt+A, which leaves the first as Esc.
TEST(KeyDecoder, EscBeforeWhatNoSequenceHoldsIsEscAtOnce) {
  KeyDecoder decoder(kXterm, false);
  EXPECT_EQ(decode(decoder, "\033\xe9"), (Events{chr(27), chr(0xE9)}));
  EXPECT_EQ(decode(decoder, "\033\033[A"), Events{ext(0x98)});  // Alt+Up
  EXPECT_EQ(decode(decoder, "\033\033a"), (Events{chr(27), ext(0x1E)}));
  EXPECT_FALSE(decoder.holding());
}

// Three decoders get the same three bytes and differ just in the terminal name. A parameter
// removes the ambiguity: ESC [1;5P is Ctrl+F1 on the Linux console too.
TEST(KeyDecoder, CsiPIsPauseOnlyOnTheLinuxConsole) {
  KeyDecoder linux_console(kLinux, false);
  KeyDecoder kitty(kKitty, false);
  KeyDecoder xterm(kXterm, false);
  EXPECT_EQ(decode(linux_console, "\033[P"), Events{kPause});
  EXPECT_EQ(decode(kitty, "\033[P"), Events{ext(0x3B)});
  EXPECT_EQ(decode(xterm, "\033[P"), Events{ext(0x3B)});
  EXPECT_EQ(decode(linux_console, "\033[1;5P"), Events{ext(0x5E)});  // only the bare form
}

// ESC [1;5R has two meanings: F3 with modifier 5, which is Ctrl, or the cursor at row 1, column 5.
// The bytes are the same, so the caller has to announce with expect_cursor_report that it has
// asked for a position, and to withdraw that afterwards, or Ctrl+F3 would be taken for a report.
TEST(KeyDecoder, Row1CursorReportWhileOneIsAwaited) {
  KeyDecoder decoder(kXterm, false);
  EXPECT_EQ(decode(decoder, "\033[1;5R"), Events{ext(0x60)});  // Ctrl+F3
  decoder.expect_cursor_report(true);
  EXPECT_EQ(decode(decoder, "\033[1;5R"), Events{report(1, 5)});
  EXPECT_EQ(decode(decoder, "\033[25;80R"), Events{report(25, 80)});
  // Awaiting a report does not claim the form without numbers, so F3 still works meanwhile.
  EXPECT_EQ(decode(decoder, "\033[R"), Events{ext(0x3D)});  // no position: F3
  decoder.expect_cursor_report(false);
  EXPECT_EQ(decode(decoder, "\033[1;5R"), Events{ext(0x60)});
  EXPECT_EQ(decode(decoder, "\033[1;80R"), Events{report(1, 80)});  // no xterm modifier code
}

struct MarkedCase {
  // Tells the decoder whether the input carries the marks of the terminal setting PARMRK. If so,
  // FF begins a mark or a doubled FF, and up to three bytes are needed to know which; if not, FF
  // 00 00 is three keys.
  bool parmrk;
  // Pushed separately, with a drain after each, so that a mark can be cut at any point, as it may
  // be between two reads.
  std::vector<std::string_view> pieces;  // pushed one after another
  Events events;
  const char* what;
};

// The literals here that contain NUL bytes carry the sv suffix; without it the view would end
// before the first NUL and the mark would never reach the decoder.
const MarkedCase kMarkedCases[] = {
    {true, {"\xff\0\0"sv}, {kCtrlBreak}, "a tty BREAK (Linux console Ctrl+Pause)"},
    {true, {"\xff\xff"sv}, {chr(0xFF)}, "a real FF byte"},
    {true,
     {"a\xff\0\0"
      "b"sv},
     {chr('a'), kCtrlBreak, chr('b')},
     "a BREAK among keys"},
    {true, {"\xff"sv, "\0"sv, "\0"sv}, {kCtrlBreak}, "a BREAK split over three reads"},
    {true, {"\xff"sv, "\xff"sv}, {chr(0xFF)}, "FF FF split over two reads"},
    {true, {"\xff\xff\xff\0\0"sv}, {chr(0xFF), kCtrlBreak}, "FF, then a BREAK"},
    {true,
     {"\xff\0"
      "X"
      "y"sv},
     {chr('y')},
     "a byte the line damaged is no key"},
    {true, {"\033\xff\0\0"sv}, {chr(27), kCtrlBreak}, "Esc, then a BREAK: the Esc at once"},
    {true,
     {"\033[1;"sv, "\xff\0\0"sv},
     {ext(0x1A), chr('1'), chr(';'), kCtrlBreak},
     "a BREAK cuts a sequence short"},
    {false, {"\xff"sv}, {chr(0xFF)}, "without PARMRK FF is a byte"},
    {false, {"\xff\0\0"sv}, {chr(0xFF), ext(0x03), ext(0x03)}, "without PARMRK no mark is read"},
};

void PrintTo(const MarkedCase& c, std::ostream* out) { *out << c.what; }

class KeyDecoderMarks : public testing::TestWithParam<MarkedCase> {};

TEST_P(KeyDecoderMarks, MarksGiveTheEvents) {
  const MarkedCase& c = GetParam();
  KeyDecoder decoder(kLinux, c.parmrk);
  Events events;
  // Nothing is forced between pieces, yet a BREAK releases what was held: after "ESC [1;" has
  // given nothing, FF 00 00 brings out Alt+[, 1 and the semicolon as keys, and then the break
  // itself.
  for (const std::string_view piece : c.pieces) {
    for (std::string& e : decode(decoder, piece)) events.push_back(std::move(e));
  }
  EXPECT_EQ(events, c.events) << c.what;
  EXPECT_FALSE(decoder.holding()) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Parmrk, KeyDecoderMarks, testing::ValuesIn(kMarkedCases));

// With marks on, a final FF is incomplete, because 00 or another FF may follow. The x before it is
// not delayed. Forced, the FF counts as character 255 and not as half a mark.
TEST(KeyDecoder, HeldFfIsAByteWhenForced) {
  KeyDecoder decoder(kLinux, true);
  EXPECT_EQ(decode(decoder, "x\xff"), Events{chr('x')});
  EXPECT_TRUE(decoder.holding());
  EXPECT_EQ(drain(decoder, true), Events{chr(0xFF)});
  EXPECT_FALSE(decoder.holding());
}

// Whatever arrives, in whatever pieces, the decoder neither breaks nor keeps
// bytes once forced.
TEST(KeyDecoder, AnyBytesInAnyPiecesEndWithNothingHeld) {
  // A fixed seed makes each run use the same input, so a failure can be repeated. Taking
  // remainders of the raw numbers keeps this true across standard libraries, whose distributions
  // may differ.
  std::mt19937 random(2024);
  // Chosen from bytes that begin, continue or end sequences, so that random pieces often form
  // nearly valid ones. The sv suffix keeps the NUL and what follows it, and the z can follow \x8f
  // because it is no hex digit.
  const std::string_view alphabet = "\033[O;?1257~uRPA\x7f\x00\xff\x9b\x8fz"sv;
  for (const bool parmrk : {false, true}) {
    // One decoder serves all 2000 rounds: bytes held after one piece meet the next, which a fresh
    // decoder for each round would not test.
    KeyDecoder decoder(kLinux, parmrk);
    for (int round = 0; round < 2000; ++round) {
      // From 0 to 11 bytes, so empty pushes occur as well.
      std::string piece(random() % 12, ' ');
      for (char& b : piece) b = alphabet[random() % alphabet.size()];
      // May change while a sequence is half read, so the decoder has to cope with the switch at
      // any moment.
      decoder.expect_cursor_report(random() % 2 == 0);
      decoder.push(bytes_of(piece));
      // Forced in about one round of four. The events are discarded, since random input has no
      // expected list; what counts is that draining ends and does not loop forever.
      drain(decoder, random() % 4 == 0);
    }
    // A single forced drain has to empty the decoder, whatever the last round left in it.
    drain(decoder, true);
    EXPECT_FALSE(decoder.holding());
  }
}

}  // namespace
}  // namespace vballs::posix
