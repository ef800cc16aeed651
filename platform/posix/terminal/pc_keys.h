#pragma once

// The PC keyboard's side of key decoding: a key press as a terminal reports
// it (a character or a named key, with Shift, Alt and Ctrl) turned into what
// the BIOS of an enhanced keyboard puts in the keyboard buffer, or into what
// the keyboard handler notes (Ctrl+Break, Pause, Ctrl+PrtSc).

#include <cstdint>
#include <optional>

#include "platform/platform.h"

namespace vballs::posix {

enum class NamedKey : std::uint8_t {
  character,         // `character` holds the code point
  keypad_character,  // a digit or sign of the keypad: `character` holds it
  escape,
  enter,
  tab,
  backspace,
  insert,
  del,
  home,
  end,
  page_up,
  page_down,
  up,
  down,
  left,
  right,
  centre,    // the keypad's 5 without NumLock
  function,  // F1-F12: `function` holds the number
  kp_enter,
  kp_divide,
  kp_multiply,
  kp_minus,
  kp_plus,
  print_screen,
  pause,
  scroll_lock,
  num_lock,
};

struct KeyPress {
  NamedKey key = NamedKey::character;
  char32_t character = 0;
  int function = 0;
  bool shift = false;
  bool alt = false;
  bool ctrl = false;
};

// What one key press gives: a key for the buffer, a note for the Ctrl+Break
// test, or neither (a key the PC has no code for).
struct PcKeyboardEvent {
  std::optional<platform::Key> key;
  platform::KeyboardNote note = platform::KeyboardNote::none;
};

// Character keys carry scan 0: a terminal does not say which key made a
// character, and the keyboard buffer's reader takes them by their code.
// Extended keys give code 0 and their scan code. As on the PC, Alt takes
// precedence over Ctrl and Ctrl over Shift, and Shift does not change the
// cursor keys. pc_key({.character = 'c', .ctrl = true}) is {3, 0};
// pc_key({.key = NamedKey::left, .ctrl = true}) is {0, 0x73}.
PcKeyboardEvent pc_key(const KeyPress& press);

// Scan codes of the extended keys, as the enhanced keyboard's BIOS reports
// them with code 0.
namespace scan {
inline constexpr std::uint8_t kAltEsc = 0x01;
inline constexpr std::uint8_t kCtrl2 = 0x03;
inline constexpr std::uint8_t kAltBackspace = 0x0E;
inline constexpr std::uint8_t kShiftTab = 0x0F;
inline constexpr std::uint8_t kAltEnter = 0x1C;
inline constexpr std::uint8_t kAltKpMultiply = 0x37;
inline constexpr std::uint8_t kF1 = 0x3B;  // F1-F10: 0x3B-0x44
inline constexpr std::uint8_t kHome = 0x47;
inline constexpr std::uint8_t kUp = 0x48;
inline constexpr std::uint8_t kPgUp = 0x49;
inline constexpr std::uint8_t kAltKpMinus = 0x4A;
inline constexpr std::uint8_t kLeft = 0x4B;
inline constexpr std::uint8_t kCentre = 0x4C;
inline constexpr std::uint8_t kRight = 0x4D;
inline constexpr std::uint8_t kAltKpPlus = 0x4E;
inline constexpr std::uint8_t kEnd = 0x4F;
inline constexpr std::uint8_t kDown = 0x50;
inline constexpr std::uint8_t kPgDn = 0x51;
inline constexpr std::uint8_t kIns = 0x52;
inline constexpr std::uint8_t kDel = 0x53;
inline constexpr std::uint8_t kShiftF1 = 0x54;  // Shift+F1-F10: 0x54-0x5D
inline constexpr std::uint8_t kCtrlF1 = 0x5E;   // Ctrl+F1-F10: 0x5E-0x67
inline constexpr std::uint8_t kAltF1 = 0x68;    // Alt+F1-F10: 0x68-0x71
inline constexpr std::uint8_t kCtrlLeft = 0x73;
inline constexpr std::uint8_t kCtrlRight = 0x74;
inline constexpr std::uint8_t kCtrlEnd = 0x75;
inline constexpr std::uint8_t kCtrlPgDn = 0x76;
inline constexpr std::uint8_t kCtrlHome = 0x77;
inline constexpr std::uint8_t kAlt1 = 0x78;  // Alt+1-Alt+9, Alt+0: 0x78-0x81
inline constexpr std::uint8_t kAltMinus = 0x82;
inline constexpr std::uint8_t kAltEquals = 0x83;
inline constexpr std::uint8_t kCtrlPgUp = 0x84;
inline constexpr std::uint8_t kF11 = 0x85;
inline constexpr std::uint8_t kF12 = 0x86;
inline constexpr std::uint8_t kShiftF11 = 0x87;
inline constexpr std::uint8_t kShiftF12 = 0x88;
inline constexpr std::uint8_t kCtrlF11 = 0x89;
inline constexpr std::uint8_t kCtrlF12 = 0x8A;
inline constexpr std::uint8_t kAltF11 = 0x8B;
inline constexpr std::uint8_t kAltF12 = 0x8C;
inline constexpr std::uint8_t kCtrlUp = 0x8D;
inline constexpr std::uint8_t kCtrlKpMinus = 0x8E;
inline constexpr std::uint8_t kCtrlCentre = 0x8F;
inline constexpr std::uint8_t kCtrlKpPlus = 0x90;
inline constexpr std::uint8_t kCtrlDown = 0x91;
inline constexpr std::uint8_t kCtrlIns = 0x92;
inline constexpr std::uint8_t kCtrlDel = 0x93;
inline constexpr std::uint8_t kCtrlTab = 0x94;
inline constexpr std::uint8_t kCtrlKpDivide = 0x95;
inline constexpr std::uint8_t kCtrlKpMultiply = 0x96;
inline constexpr std::uint8_t kAltHome = 0x97;
inline constexpr std::uint8_t kAltUp = 0x98;
inline constexpr std::uint8_t kAltPgUp = 0x99;
inline constexpr std::uint8_t kAltLeft = 0x9B;
inline constexpr std::uint8_t kAltRight = 0x9D;
inline constexpr std::uint8_t kAltEnd = 0x9F;
inline constexpr std::uint8_t kAltDown = 0xA0;
inline constexpr std::uint8_t kAltPgDn = 0xA1;
inline constexpr std::uint8_t kAltIns = 0xA2;
inline constexpr std::uint8_t kAltDel = 0xA3;
inline constexpr std::uint8_t kAltKpDivide = 0xA4;
inline constexpr std::uint8_t kAltTab = 0xA5;
inline constexpr std::uint8_t kAltKpEnter = 0xA6;
}  // namespace scan

}  // namespace vballs::posix
