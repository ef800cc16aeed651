#include "platform/posix/terminal/key_decoder.h"

#include <termkey.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "platform/posix/terminal/csi_sequence.h"
#include "platform/posix/terminal/parmrk_filter.h"
#include "platform/posix/terminal/pc_keys.h"
#include "platform/posix/terminal/termkey_keys.h"
#include "platform/posix/terminal/tty_mode.h"

namespace vballs::posix {
namespace {

constexpr InputUnit kEsc = 0x1B;
// No key or reply we read is longer; a longer run without a final byte is
// no sequence.
constexpr std::size_t kLongestSequence = 64;

// xterm's terminfo (and tmux's) names the modified function keys F13-F63:
// Shift+F1 is kf13 = CSI 1;2P, Ctrl+F3 is kf27 = CSI 1;5R. Decoded by their
// form instead, those sequences keep the modifiers the PC codes need.
const char* plain_function_keys_only(const char* name, const char* value, void*) {
  if (name != nullptr && std::strncmp(name, "key_f", 5) == 0 &&
      std::isdigit(static_cast<unsigned char>(name[5])) && std::atoi(name + 5) > 12) {
    return nullptr;
  }
  return value;
}

// Null when libtermkey cannot start.
TermKey* open_termkey(std::string_view term) {
  // Raw bytes: characters 128-255 are code page 437 codes, never UTF-8.
  const std::string name(term);
  TermKey* tk = termkey_new_abstract(name.c_str(), TERMKEY_FLAG_RAW | TERMKEY_FLAG_NOSTART);
  if (tk == nullptr) tk = termkey_new_abstract("", TERMKEY_FLAG_RAW | TERMKEY_FLAG_NOSTART);
  if (tk == nullptr) return nullptr;
  termkey_hook_terminfo_getstr(tk, &plain_function_keys_only, nullptr);
  termkey_start(tk);
  return tk;
}

// Where a sequence introduced by ESC ends.
struct SequenceExtent {
  enum class Status : std::uint8_t { complete, incomplete, none };
  Status status = Status::none;
  std::size_t length = 0;
};

KeyEvent key_event(platform::Key key) {
  KeyEvent e;
  e.kind = KeyEvent::Kind::key;
  e.key = key;
  return e;
}

KeyEvent note_event(platform::KeyboardNote note) {
  KeyEvent e;
  e.kind = KeyEvent::Kind::note;
  e.note = note;
  return e;
}

KeyEvent cursor_report_event(int row, int column) {
  KeyEvent e;
  e.kind = KeyEvent::Kind::cursor_report;
  e.position = platform::CursorPos{row, column};
  return e;
}

}  // namespace

struct KeyDecoder::State {
  State(std::string_view term, bool parmrk)
      : tk(open_termkey(term)), linux_console(is_linux_console_name(term)), marks(parmrk) {}
  ~State() {
    if (tk != nullptr) termkey_destroy(tk);
  }
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  TermKey* tk;
  bool linux_console;
  bool expect_cursor_report = false;
  ParmrkFilter marks;
  std::deque<InputUnit> units;  // input not yet decoded
  std::deque<KeyEvent> events;  // decoded, not yet taken

  bool decode_one(bool force);
  SequenceExtent sequence_at(std::size_t at) const;
  SequenceExtent status_reply_at(std::size_t at) const;
  void decode_status_reply(std::string_view text);
  void take_sequence(std::size_t at, std::size_t length, bool alt);
  void decode_csi(const std::string& sequence, bool alt);
  void decode_by_termkey(std::string_view bytes, bool alt);
  void press(KeyPress press, bool alt);
  void take(std::size_t count) { units.erase(units.begin(), units.begin() + count); }
};

// Decodes the key or reply at the start of the input. False when there is
// nothing to decode, or (without `force`) what is there may be the start
// of a longer sequence.
bool KeyDecoder::State::decode_one(bool force) {
  if (units.empty()) return false;
  const InputUnit first = units.front();
  if (first == kBreakUnit) {
    take(1);
    events.push_back(note_event(platform::KeyboardNote::ctrl_break));
    return true;
  }
  if (first >= 0x80) {
    // Never handed to libtermkey, which reads 0x9B as CSI and 0x8F as SS3.
    take(1);
    events.push_back(key_event({static_cast<std::uint8_t>(first), 0}));
    return true;
  }
  if (first == 0x00) {
    // NUL is what Ctrl+2 (Ctrl+@, Ctrl+Space) types.
    take(1);
    press({.character = '2', .ctrl = true}, false);
    return true;
  }
  if (first != kEsc) {
    take(1);
    decode_by_termkey(std::string(1, static_cast<char>(first)), false);
    return true;
  }

  const SequenceExtent sequence = sequence_at(0);
  if (sequence.status == SequenceExtent::Status::complete) {
    take_sequence(0, sequence.length, false);
    return true;
  }
  if (sequence.status == SequenceExtent::Status::incomplete && !force) return false;

  // No sequence starts here, or the rest of one never came: ESC is the Esc
  // key, or Alt with the key after it.
  if (units.size() == 1) {
    take(1);
    press({.key = NamedKey::escape}, false);
    return true;
  }
  const InputUnit second = units[1];
  if (second == kEsc) {
    // ESC ESC [ A is Alt+Up; ESC ESC with anything else is Esc twice.
    const SequenceExtent inner = sequence_at(1);
    if (inner.status == SequenceExtent::Status::complete) {
      take_sequence(1, inner.length, true);
      return true;
    }
    if (inner.status == SequenceExtent::Status::incomplete && !force) return false;
    take(1);
    press({.key = NamedKey::escape}, false);
    return true;
  }
  if (second >= 0x80) {  // a character, or a BREAK: no Alt key made that
    take(1);
    press({.key = NamedKey::escape}, false);
    return true;
  }
  take(2);
  if (second == '[' || second == 'O' || second == 0x00) {
    // Alt+[ and Alt+O when nothing (or nothing well formed) follows them.
    press({.character = second == 0x00 ? U'2' : static_cast<char32_t>(second),
           .ctrl = second == 0x00},
          true);
  } else {
    decode_by_termkey(std::string(1, static_cast<char>(second)), true);
  }
  return true;
}

// The extent of the sequence at `at`, where ESC stands: CSI (ESC [, up to
// a final byte 0x40-0x7E), the Linux console's ESC [ [ A to ESC [ [ E, SS3
// (ESC O and one byte), or a DECRQSS reply (below).
SequenceExtent KeyDecoder::State::sequence_at(std::size_t at) const {
  using Status = SequenceExtent::Status;
  if (at + 1 >= units.size()) return {Status::incomplete, 0};
  const InputUnit introducer = units[at + 1];
  if (introducer == 'P') return status_reply_at(at);
  if (introducer == '[') {
    for (std::size_t i = at + 2;; ++i) {
      if (i - at >= kLongestSequence) return {Status::none, 0};
      if (i >= units.size()) return {Status::incomplete, 0};
      const InputUnit c = units[i];
      if (c >= 0x40 && c <= 0x7E) {
        if (c == '[' && i == at + 2) {
          if (i + 1 >= units.size()) return {Status::incomplete, 0};
          const InputUnit letter = units[i + 1];
          if (letter >= 'A' && letter <= 'E') return {Status::complete, 4};
          return {Status::none, 0};
        }
        return {Status::complete, i + 1 - at};
      }
      if (c < 0x20 || c > 0x3F) return {Status::none, 0};
    }
  }
  if (introducer == 'O') {
    if (at + 2 >= units.size()) return {Status::incomplete, 0};
    const InputUnit c = units[at + 2];
    if (c >= 0x40 && c <= 0x7E) return {Status::complete, 3};
  }
  return {Status::none, 0};
}

// DCS Ps $ r ... ST, a DECRQSS reply: only that shape, so that Alt+P
// (ESC P) and what is typed after it stay keys. Its digit is 1 for a
// request the terminal knows (old xterms say 0 for it, and give no text
// for one they do not know).
SequenceExtent KeyDecoder::State::status_reply_at(std::size_t at) const {
  using Status = SequenceExtent::Status;
  constexpr std::string_view kPrefix = "P?$r";  // '?': the digit
  for (std::size_t i = 1; i <= kPrefix.size(); ++i) {
    if (at + i >= units.size()) return {Status::incomplete, 0};
    const InputUnit c = units[at + i];
    const bool fits = kPrefix[i - 1] == '?' ? (c == '0' || c == '1') : c == kPrefix[i - 1];
    if (!fits) return {Status::none, 0};
  }
  for (std::size_t i = at + 1 + kPrefix.size();; ++i) {
    if (i - at >= kLongestSequence) return {Status::none, 0};
    if (i + 1 >= units.size()) return {Status::incomplete, 0};
    if (units[i] == kEsc)
      return units[i + 1] == '\\' ? SequenceExtent{Status::complete, i + 2 - at}
                                  : SequenceExtent{Status::none, 0};
    if (units[i] < 0x20 || units[i] > 0x7E) return {Status::none, 0};
  }
}

// What the text of a DECRQSS reply says: "2 q" is DECSCUSR 2.
void KeyDecoder::State::decode_status_reply(std::string_view text) {
  if (!text.ends_with(" q")) return;
  const std::string_view number = text.substr(0, text.size() - 2);
  if (number.empty() || number.size() > 2) return;
  int style = 0;
  for (char c : number) {
    if (c < '0' || c > '9') return;
    style = style * 10 + (c - '0');
  }
  KeyEvent e;
  e.kind = KeyEvent::Kind::cursor_style;
  e.flags = style;
  events.push_back(e);
}

// Takes the input up to the end of the sequence at `at` and decodes the
// sequence; `alt` when an ESC before it stands for Alt.
void KeyDecoder::State::take_sequence(std::size_t at, std::size_t length, bool alt) {
  std::string sequence;
  for (std::size_t i = at; i < at + length; ++i) sequence += static_cast<char>(units[i]);
  take(at + length);
  if (sequence[1] == 'P') {
    // ESC P d $ r, the text, ESC backslash.
    decode_status_reply(std::string_view(sequence).substr(5, sequence.size() - 7));
  } else if (sequence[1] == 'O') {
    decode_by_termkey(sequence, alt);
  } else if (sequence.size() == 4 && sequence[2] == '[') {
    press({.key = NamedKey::function, .function = sequence[3] - 'A' + 1}, alt);
  } else {
    decode_csi(sequence, alt);
  }
}

void KeyDecoder::State::decode_csi(const std::string& sequence, bool alt) {
  const std::optional<CsiSequence> csi = parse_csi(sequence);
  if (!csi) return;
  const char final_byte = csi->final_byte;
  if (csi->marker != 0 || csi->intermediates) {
    // Replies to our queries. Other marked sequences are replies no one
    // asked for, or mouse reports: never keys.
    if (csi->marker != '?' || csi->intermediates) return;
    if (final_byte == 'u') {
      KeyEvent e;
      e.kind = KeyEvent::Kind::keyboard_flags;
      e.flags = csi->param(0, 0);
      events.push_back(e);
    } else if (final_byte == 'c') {
      KeyEvent e;
      e.kind = KeyEvent::Kind::device_attributes;
      events.push_back(e);
    } else if (final_byte == 'R' && csi->count >= 2) {
      events.push_back(cursor_report_event(csi->param(0, 1), csi->param(1, 1)));
    }
    return;
  }
  // No key has more parameters; a key's release is no key press.
  if (csi->count > CsiSequence::kMaxParams || csi->event_type == 3) return;
  // CSI row;col R. xterm's modified F3 has the same shape: row 1 and a
  // modifier code from 1 to 16, which only a report awaited can override.
  const bool modified_f3 = csi->param(0, 1) == 1 && csi->param(1, 1) >= 1 && csi->param(1, 1) <= 16;
  if (final_byte == 'R' && csi->count == 2 && (expect_cursor_report || !modified_f3)) {
    events.push_back(cursor_report_event(csi->param(0, 1), csi->param(1, 1)));
    return;
  }
  // The Linux console's Pause; under the kitty protocol CSI P is F1.
  if (final_byte == 'P' && csi->count == 0 && linux_console) {
    events.push_back(note_event(platform::KeyboardNote::pause));
    return;
  }
  // The kitty protocol's CSI code;mod u always names its key. Without a
  // code libtermkey makes one up: a Space, or a key read from before the
  // start of its table of control codes.
  if (final_byte == 'u' && csi->param(0, -1) < 0) return;
  // xterm's CSI 27;mod;code~ needs all three numbers.
  if (final_byte == '~' && csi->param(0, 0) == 27 &&
      (csi->count != 3 || csi->param(1, -1) < 0 || csi->param(2, -1) < 0)) {
    return;
  }
  decode_by_termkey(plain_csi(*csi), alt);
}

// Hands one whole key's bytes to libtermkey, which never holds any of them
// back: the sequence is complete, so nothing is left to wait for.
void KeyDecoder::State::decode_by_termkey(std::string_view bytes, bool alt) {
  if (tk == nullptr) return;
  termkey_push_bytes(tk, bytes.data(), bytes.size());
  TermKeyKey key;
  while (termkey_getkey_force(tk, &key) == TERMKEY_RES_KEY) {
    if (key.type == TERMKEY_TYPE_POSITION) {
      int row = 0;
      int column = 0;
      termkey_interpret_position(tk, &key, &row, &column);
      events.push_back(cursor_report_event(row, column));
    } else if (std::optional<KeyPress> p = key_press_of(key)) {
      press(*p, alt);
    }
  }
}

void KeyDecoder::State::press(KeyPress key, bool alt) {
  key.alt = key.alt || alt;
  const PcKeyboardEvent pc = pc_key(key);
  if (pc.key) {
    events.push_back(key_event(*pc.key));
  } else if (pc.note != platform::KeyboardNote::none) {
    events.push_back(note_event(pc.note));
  }
}

KeyDecoder::KeyDecoder(std::string_view term, bool parmrk)
    : state_(std::make_unique<State>(term, parmrk)) {}

KeyDecoder::~KeyDecoder() = default;

bool KeyDecoder::started() const { return state_->tk != nullptr; }

void KeyDecoder::expect_cursor_report(bool expect) { state_->expect_cursor_report = expect; }

void KeyDecoder::push(std::span<const std::uint8_t> bytes) {
  state_->marks.feed(bytes, state_->units);
}

std::optional<KeyEvent> KeyDecoder::next(bool force) {
  State& s = *state_;
  if (force) s.marks.flush(s.units);
  while (s.events.empty() && s.decode_one(force)) {
  }
  if (s.events.empty()) return std::nullopt;
  const KeyEvent e = s.events.front();
  s.events.pop_front();
  return e;
}

bool KeyDecoder::holding() const { return !state_->units.empty() || state_->marks.holding(); }

}  // namespace vballs::posix
