/*
 * Turns one keyboard event into one editing action, by lookup alone and without any state. The
 * character code decides the route: 0 leads to a lookup by scan code, 1-31 to a lookup by control
 * code, and anything from 32 up is text to enter. A separate lookup takes the resulting action,
 * not the key, and tells whether it ends insert mode.
 */
#include "host/editing_keys.h"

#include "host/key_codes.h"

namespace vballs::host {

namespace {

// Gets codes 1-31 only, since edit_key_of takes 0 out first. A code without a case becomes text: 1
// (Ctrl+A) is entered as a character.
EditKey control_key(std::uint8_t code) {
  switch (code) {
    case keys::kCtrlB:
      return EditKey::word_left;
    case keys::kCtrlC:
      return EditKey::break_reply;
    case keys::kCtrlE:
      return EditKey::erase_to_end;
    case keys::kCtrlF:
      return EditKey::word_right;
    case keys::kBackspace:
      return EditKey::backspace;
    case keys::kTab:
      return EditKey::tab;
    case keys::kLineFeed:
      return EditKey::overwrite_only;
    case keys::kCtrlK:
      return EditKey::home;
    case keys::kEnter:
      return EditKey::enter;
    case keys::kCtrlN:
      return EditKey::end;
    case keys::kCtrlR:
      return EditKey::toggle_insert;
    case keys::kCtrlT:
      return EditKey::function_key_line;
    case keys::kCtrlU:
    case keys::kEsc:
      return EditKey::erase_reply;
    case keys::kCtrlBackslash:
      return EditKey::right;
    case keys::kCtrlRightBracket:
      return EditKey::left;
    case keys::kBell:
    case keys::kFormFeed:
    case keys::kCtrl6:
    case keys::kCtrlMinus:
      return EditKey::beep;
    default:
      // Ctrl+A, D, O, P, Q, S, V-Z: entered, shown as their glyphs.
      return EditKey::character;
  }
}

bool in(std::uint8_t scan, std::uint8_t first, std::uint8_t last) {
  return scan >= first && scan <= last;
}

EditKey extended_key(std::uint8_t scan) {
  switch (scan) {
    case keys::kHome:
      return EditKey::home;
    case keys::kEnd:
      return EditKey::end;
    case keys::kLeft:
      return EditKey::left;
    case keys::kRight:
      return EditKey::right;
    case keys::kIns:
      return EditKey::toggle_insert;
    case keys::kDel:
      return EditKey::del;
    case keys::kCtrlLeft:
      return EditKey::word_left;
    case keys::kCtrlRight:
      return EditKey::word_right;
    case keys::kCtrlEnd:
      return EditKey::erase_to_end;
    case keys::kF11:
    case keys::kF12:
      return EditKey::nothing;
    case keys::kUp:
    case keys::kDown:
    case keys::kPgUp:
    case keys::kPgDn:
    case keys::kCtrlHome:
    case keys::kCtrlPgUp:
    case keys::kCtrlPgDn:
    case keys::kShiftTab:
    case keys::kCtrl2:
      return EditKey::beep;
    default:
      break;
  }
  // The letter rows have gaps between their scan codes, so each row needs its own range: 0x1A,
  // after Alt+P and before Alt+A, ends as nothing.
  if (in(scan, keys::kAltQ, keys::kAltP) || in(scan, keys::kAltA, keys::kAltL) ||
      in(scan, keys::kAltZ, keys::kAltM)) {
    return EditKey::beep;  // Alt with a letter
  }
  if (in(scan, keys::kAlt1, keys::kAltEquals)) return EditKey::beep;  // Alt with a top-row key
  // 0x54-0x71 is 30 codes, ten keys under three modifiers.
  if (in(scan, keys::kShiftF1, keys::kAltF10) || in(scan, keys::kShiftF11, keys::kAltF12)) {
    return EditKey::beep;  // Shift, Ctrl or Alt with a function key
  }
  return EditKey::nothing;  // F1-F10 among them
}

}  // namespace

EditKey edit_key_of(platform::Key key) {
  // This test must come first: 0 is also below 32, and control_key would return character for it.
  if (key.code == 0) return extended_key(key.scan);
  if (key.code < 32) return control_key(key.code);
  return EditKey::character;
}

// Because it judges actions, Home and Ctrl+K, which both map to home, behave alike. An action
// without a case leaves the mode as it is.
bool ends_insert_mode(EditKey key) {
  switch (key) {
    case EditKey::enter:
    case EditKey::left:
    case EditKey::right:
    case EditKey::home:
    case EditKey::end:
    case EditKey::word_left:
    case EditKey::word_right:
    case EditKey::erase_to_end:
    case EditKey::erase_reply:
    case EditKey::overwrite_only:
    case EditKey::break_reply:
      return true;
    default:
      return false;
  }
}

}  // namespace vballs::host
