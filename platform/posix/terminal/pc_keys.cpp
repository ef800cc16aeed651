#include "platform/posix/terminal/pc_keys.h"

#include <string_view>

namespace vballs::posix {
namespace {

using platform::Key;
using platform::KeyboardNote;

PcKeyboardEvent code(std::uint8_t c) { return {Key{c, 0}, KeyboardNote::none}; }
PcKeyboardEvent extended(std::uint8_t scan_code) { return {Key{0, scan_code}, KeyboardNote::none}; }
PcKeyboardEvent note(KeyboardNote n) { return {std::nullopt, n}; }
PcKeyboardEvent nothing() { return {}; }

// The character rows of the US layout, unshifted, with the scan code of
// each row's first key.
struct KeyRow {
  std::string_view keys;
  std::uint8_t first_scan;
};
constexpr KeyRow kRows[] = {
    {"qwertyuiop[]", 0x10},
    {"asdfghjkl;'`", 0x1E},
    {"\\zxcvbnm,./", 0x2B},
};

char32_t lower(char32_t c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }
bool is_letter(char32_t c) { return lower(c) >= 'a' && lower(c) <= 'z'; }

// Alt with a character key: the key's scan code. Only the unshifted
// characters name their key; Alt with a shifted symbol is left alone, since
// which key types it depends on the layout.
PcKeyboardEvent alt_character(char32_t c) {
  if (c >= '1' && c <= '9') return extended(static_cast<std::uint8_t>(scan::kAlt1 + (c - '1')));
  if (c == '0') return extended(scan::kAlt1 + 9);
  if (c == '-') return extended(scan::kAltMinus);
  if (c == '=') return extended(scan::kAltEquals);
  if (c == ' ') return code(' ');  // the BIOS gives Alt+Space as a space
  const char32_t key = lower(c);
  for (const KeyRow& row : kRows) {
    for (std::size_t i = 0; i < row.keys.size(); ++i) {
      if (static_cast<char32_t>(row.keys[i]) == key) {
        return extended(static_cast<std::uint8_t>(row.first_scan + i));
      }
    }
  }
  return nothing();
}

// Ctrl with a character key. The shifted forms (^, _, @) stand for their
// keys too, since terminals report Ctrl+Shift+6 as Ctrl+^.
PcKeyboardEvent ctrl_character(char32_t c) {
  if (is_letter(c)) return code(static_cast<std::uint8_t>(lower(c) - 'a' + 1));
  switch (c) {
    case '[':
      return code(27);
    case '\\':
      return code(28);
    case ']':
      return code(29);
    case '6':
    case '^':
      return code(30);
    case '-':
    case '_':
      return code(31);
    case '2':
    case '@':
      return extended(scan::kCtrl2);
    case ' ':
      return code(' ');
    default:
      return nothing();
  }
}

PcKeyboardEvent character(const KeyPress& press) {
  if (press.alt) return alt_character(press.character);
  if (press.ctrl) return ctrl_character(press.character);
  char32_t c = press.character;
  if (press.shift && c >= 'a' && c <= 'z') c = c - 'a' + 'A';
  if (c == 0 || c > 0xFF) return nothing();
  return code(static_cast<std::uint8_t>(c));
}

struct ModifiedScans {
  std::uint8_t plain, ctrl, alt;  // 0: no code
};

PcKeyboardEvent by_modifier(const KeyPress& press, ModifiedScans scans) {
  const std::uint8_t s = press.alt ? scans.alt : press.ctrl ? scans.ctrl : scans.plain;
  return s == 0 ? nothing() : extended(s);
}

// The signs of the keypad: their character, and Ctrl or Alt with them.
struct KeypadSign {
  std::uint8_t character, ctrl, alt;
};

PcKeyboardEvent keypad_sign(const KeyPress& press, KeypadSign sign) {
  if (press.alt) return extended(sign.alt);
  if (press.ctrl) return extended(sign.ctrl);
  return code(sign.character);
}

PcKeyboardEvent function_key(const KeyPress& press) {
  const int n = press.function;
  if (n >= 1 && n <= 10) {
    const std::uint8_t first = press.alt     ? scan::kAltF1
                               : press.ctrl  ? scan::kCtrlF1
                               : press.shift ? scan::kShiftF1
                                             : scan::kF1;
    return extended(static_cast<std::uint8_t>(first + (n - 1)));
  }
  if (n == 11 || n == 12) {
    const bool f12 = n == 12;
    if (press.alt) return extended(f12 ? scan::kAltF12 : scan::kAltF11);
    if (press.ctrl) return extended(f12 ? scan::kCtrlF12 : scan::kCtrlF11);
    if (press.shift) return extended(f12 ? scan::kShiftF12 : scan::kShiftF11);
    return extended(f12 ? scan::kF12 : scan::kF11);
  }
  return nothing();
}

}  // namespace

PcKeyboardEvent pc_key(const KeyPress& press) {
  switch (press.key) {
    case NamedKey::character:
      return character(press);
    case NamedKey::keypad_character:
      // Alt with keypad digits types a code by number on the PC, which needs
      // the Alt release no terminal reports.
      if (press.alt || press.ctrl || press.character == 0 || press.character > 0x7F) {
        return nothing();
      }
      return code(static_cast<std::uint8_t>(press.character));
    case NamedKey::escape:
      return press.alt ? extended(scan::kAltEsc) : code(27);
    case NamedKey::enter:
      return press.alt ? extended(scan::kAltEnter) : code(press.ctrl ? 10 : 13);
    case NamedKey::kp_enter:
      return press.alt ? extended(scan::kAltKpEnter) : code(press.ctrl ? 10 : 13);
    case NamedKey::tab:
      if (press.alt) return extended(scan::kAltTab);
      if (press.ctrl) return extended(scan::kCtrlTab);
      return press.shift ? extended(scan::kShiftTab) : code(9);
    case NamedKey::backspace:
      return press.alt ? extended(scan::kAltBackspace) : code(press.ctrl ? 127 : 8);
    case NamedKey::insert:
      return by_modifier(press, {scan::kIns, scan::kCtrlIns, scan::kAltIns});
    case NamedKey::del:
      return by_modifier(press, {scan::kDel, scan::kCtrlDel, scan::kAltDel});
    case NamedKey::home:
      return by_modifier(press, {scan::kHome, scan::kCtrlHome, scan::kAltHome});
    case NamedKey::end:
      return by_modifier(press, {scan::kEnd, scan::kCtrlEnd, scan::kAltEnd});
    case NamedKey::page_up:
      return by_modifier(press, {scan::kPgUp, scan::kCtrlPgUp, scan::kAltPgUp});
    case NamedKey::page_down:
      return by_modifier(press, {scan::kPgDn, scan::kCtrlPgDn, scan::kAltPgDn});
    case NamedKey::up:
      return by_modifier(press, {scan::kUp, scan::kCtrlUp, scan::kAltUp});
    case NamedKey::down:
      return by_modifier(press, {scan::kDown, scan::kCtrlDown, scan::kAltDown});
    case NamedKey::left:
      return by_modifier(press, {scan::kLeft, scan::kCtrlLeft, scan::kAltLeft});
    case NamedKey::right:
      return by_modifier(press, {scan::kRight, scan::kCtrlRight, scan::kAltRight});
    case NamedKey::centre:
      return by_modifier(press, {scan::kCentre, scan::kCtrlCentre, 0});
    case NamedKey::function:
      return function_key(press);
    case NamedKey::kp_divide:
      return keypad_sign(press, {'/', scan::kCtrlKpDivide, scan::kAltKpDivide});
    case NamedKey::kp_multiply:
      return keypad_sign(press, {'*', scan::kCtrlKpMultiply, scan::kAltKpMultiply});
    case NamedKey::kp_minus:
      return keypad_sign(press, {'-', scan::kCtrlKpMinus, scan::kAltKpMinus});
    case NamedKey::kp_plus:
      return keypad_sign(press, {'+', scan::kCtrlKpPlus, scan::kAltKpPlus});
    // The keys the keyboard handler notes instead of buffering. Ctrl+NumLock
    // is the PC's pause and Ctrl+ScrollLock its break, as Pause and Ctrl+Pause.
    case NamedKey::print_screen:
      return press.ctrl && !press.alt ? note(KeyboardNote::printer_echo) : nothing();
    case NamedKey::pause:
      return note(press.ctrl ? KeyboardNote::ctrl_break : KeyboardNote::pause);
    case NamedKey::scroll_lock:
      return press.ctrl ? note(KeyboardNote::ctrl_break) : nothing();
    case NamedKey::num_lock:
      return press.ctrl ? note(KeyboardNote::pause) : nothing();
  }
  return nothing();
}

}  // namespace vballs::posix
