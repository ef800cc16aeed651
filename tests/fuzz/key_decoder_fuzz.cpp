// Fuzz target for the terminal's key decoder: any bytes from the terminal,
// arriving in pieces that the input chooses, some of them followed by a
// pause as long as the Esc timeout.
//
// The input: one byte of settings (the terminal, PARMRK, whether a cursor
// report is awaited), the terminal's bytes, then the pieces, read from the
// end of the input: the last byte is how many pieces are cut (0 to 15),
// and before it each piece's byte gives the piece's length (0 to 127) and,
// in its top bit, whether the timeout passes after it. What is left after
// the last cut arrives as one last piece, and the timeout passes after it.
//
// The terminal reads whatever has arrived, hands it to the decoder and
// takes every event it gives; when the timeout passes with bytes held, it
// takes the events again with force. The invariant held: between two
// timeouts the bytes give the same events in any pieces as in one, and a
// timeout leaves nothing behind, so the events of the whole are those of
// each stretch between timeouts decoded by a new decoder. Beyond that: no
// more events than bytes, no key without a code or a scan code, no note
// without a kind, nothing held after the forced drain, and, where no Esc
// can start a sequence, each byte is a key on its own.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/posix/terminal/key_decoder.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using vballs::fuzz::check;
using vballs::fuzz::ExactCopy;
using vballs::platform::KeyboardNote;
using vballs::posix::KeyDecoder;
using vballs::posix::KeyEvent;

// $TERM as the decoder may meet it: the families it is written for, one
// that may have no terminfo entry (xterm-kitty), one without keys (dumb).
constexpr const char* kTerms[] = {"xterm-256color", "xterm",        "linux",       "tmux-256color",
                                  "screen",         "rxvt-unicode", "xterm-kitty", "dumb"};

struct Settings {
  const char* term;
  bool parmrk;
  bool expect_cursor_report;
};

bool same(const KeyEvent& a, const KeyEvent& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case KeyEvent::Kind::key:
      return a.key == b.key;
    case KeyEvent::Kind::note:
      return a.note == b.note;
    case KeyEvent::Kind::cursor_report:
      return a.position == b.position;
    case KeyEvent::Kind::keyboard_flags:
    case KeyEvent::Kind::cursor_style:
      return a.flags == b.flags;
    case KeyEvent::Kind::device_attributes:
      return true;
  }
  return false;
}

bool same(const std::vector<KeyEvent>& a, const std::vector<KeyEvent>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!same(a[i], b[i])) return false;
  }
  return true;
}

void take_events(KeyDecoder& decoder, bool force, std::vector<KeyEvent>& into) {
  while (std::optional<KeyEvent> e = decoder.next(force)) into.push_back(*e);
}

// The events of bytes that arrive at once, the timeout after them.
std::vector<KeyEvent> decoded_whole(const Settings& settings, std::string_view bytes,
                                    std::string_view input) {
  KeyDecoder decoder(settings.term, settings.parmrk);
  decoder.expect_cursor_report(settings.expect_cursor_report);
  decoder.push(ExactCopy(bytes).bytes());
  std::vector<KeyEvent> events;
  take_events(decoder, false, events);
  take_events(decoder, true, events);
  check(!decoder.holding(), "nothing is held after the forced drain", input);
  return events;
}

struct Piece {
  std::size_t length;
  bool timeout_after;
};

void check_events(const std::vector<KeyEvent>& events, std::size_t bytes, std::string_view input) {
  check(events.size() <= bytes, "no more events than bytes", input);
  for (const KeyEvent& e : events) {
    if (e.kind == KeyEvent::Kind::key) {
      check(e.key.code != 0 || e.key.scan != 0, "a key has a code or a scan code", input);
    } else if (e.kind == KeyEvent::Kind::note) {
      check(e.note != KeyboardNote::none, "a note has a kind", input);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = vballs::fuzz::text_of(data, size);
  if (input.empty()) return 0;
  const auto flags = static_cast<unsigned char>(input[0]);
  const Settings settings{kTerms[flags & 7], (flags & 8) != 0, (flags & 16) != 0};
  std::string_view rest = input.substr(1);

  std::vector<Piece> pieces;
  if (!rest.empty()) {
    std::size_t cuts = static_cast<unsigned char>(rest.back()) % 16;
    rest.remove_suffix(1);
    for (; cuts > 0 && !rest.empty(); --cuts) {
      const auto cut = static_cast<unsigned char>(rest.back());
      rest.remove_suffix(1);
      pieces.push_back({static_cast<std::size_t>(cut & 0x7F), (cut & 0x80) != 0});
    }
  }
  const std::string_view bytes = rest;

  // As the terminal gets them.
  KeyDecoder decoder(settings.term, settings.parmrk);
  decoder.expect_cursor_report(settings.expect_cursor_report);
  std::vector<KeyEvent> events;
  // As one new decoder for each stretch between timeouts gets them.
  std::vector<KeyEvent> want;
  std::size_t at = 0;
  std::size_t stretch = 0;  // where the stretch since the last timeout began
  auto arrive = [&](std::size_t length, bool timeout_after) {
    const std::string_view piece = bytes.substr(at, length);
    at += piece.size();
    decoder.push(ExactCopy(piece).bytes());
    take_events(decoder, false, events);
    if (!timeout_after) return;
    take_events(decoder, true, events);
    check(!decoder.holding(), "nothing is held after a timeout", input);
    for (const KeyEvent& e : decoded_whole(settings, bytes.substr(stretch, at - stretch), input)) {
      want.push_back(e);
    }
    stretch = at;
  };
  for (const Piece& piece : pieces) arrive(piece.length, piece.timeout_after);
  arrive(bytes.size() - at, true);

  check(same(events, want), "pieces give the events of the whole", input);
  check_events(events, bytes.size(), input);

  // Without an Esc nothing is a sequence, and without an FF (or without
  // PARMRK) nothing is a mark: each byte stands alone. Printable characters
  // and the bytes from 128 on (code page 437 characters) are keys of their
  // own code.
  const bool no_marks = !settings.parmrk || bytes.find('\xFF') == std::string_view::npos;
  if (no_marks && bytes.find('\x1B') == std::string_view::npos) {
    // One decoder serves for every byte: a timeout leaves nothing behind.
    KeyDecoder alone_decoder(settings.term, settings.parmrk);
    alone_decoder.expect_cursor_report(settings.expect_cursor_report);
    std::vector<KeyEvent> one_by_one;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      std::vector<KeyEvent> alone;
      alone_decoder.push(ExactCopy(bytes.substr(i, 1)).bytes());
      take_events(alone_decoder, false, alone);
      take_events(alone_decoder, true, alone);
      check(alone.size() <= 1, "a byte without Esc is one key at most", input);
      const auto byte = static_cast<unsigned char>(bytes[i]);
      if (byte >= 0x20 && byte != 0x7F) {
        check(alone.size() == 1 && alone[0].kind == KeyEvent::Kind::key &&
                  alone[0].key.code == byte && alone[0].key.scan == 0,
              "a character byte is the key of its code", input);
      }
      one_by_one.insert(one_by_one.end(), alone.begin(), alone.end());
    }
    check(same(events, one_by_one), "without Esc each byte is decoded on its own", input);
  }
  return 0;
}
