#pragma once

// The PC keyboard's codes as the BIOS puts them in the keyboard buffer:
// character keys give their code (Ctrl+letter gives 1-26), extended keys
// give code 0 and the scan codes below.

#include <cstdint>

namespace vballs::host::keys {

// Character codes of the control keys the line editor names.
inline constexpr std::uint8_t kCtrlB = 2;
inline constexpr std::uint8_t kCtrlC = 3;
inline constexpr std::uint8_t kCtrlE = 5;
inline constexpr std::uint8_t kCtrlF = 6;
inline constexpr std::uint8_t kBell = 7;  // Ctrl+G
inline constexpr std::uint8_t kBackspace = 8;
inline constexpr std::uint8_t kTab = 9;
inline constexpr std::uint8_t kLineFeed = 10;  // Ctrl+J, Ctrl+Enter
inline constexpr std::uint8_t kCtrlK = 11;
inline constexpr std::uint8_t kFormFeed = 12;  // Ctrl+L
inline constexpr std::uint8_t kEnter = 13;
inline constexpr std::uint8_t kCtrlN = 14;
inline constexpr std::uint8_t kCtrlR = 18;
inline constexpr std::uint8_t kCtrlT = 20;
inline constexpr std::uint8_t kCtrlU = 21;
inline constexpr std::uint8_t kEsc = 27;
inline constexpr std::uint8_t kCtrlBackslash = 28;
inline constexpr std::uint8_t kCtrlRightBracket = 29;
inline constexpr std::uint8_t kCtrl6 = 30;
inline constexpr std::uint8_t kCtrlMinus = 31;

// Scan codes of extended keys (code 0).
inline constexpr std::uint8_t kCtrl2 = 0x03;
inline constexpr std::uint8_t kShiftTab = 0x0F;
inline constexpr std::uint8_t kAltQ = 0x10;  // Alt+Q .. Alt+P: 0x10-0x19
inline constexpr std::uint8_t kAltP = 0x19;
inline constexpr std::uint8_t kAltA = 0x1E;  // Alt+A .. Alt+L: 0x1E-0x26
inline constexpr std::uint8_t kAltL = 0x26;
inline constexpr std::uint8_t kAltZ = 0x2C;  // Alt+Z .. Alt+M: 0x2C-0x32
inline constexpr std::uint8_t kAltM = 0x32;
inline constexpr std::uint8_t kF1 = 0x3B;
inline constexpr std::uint8_t kF10 = 0x44;
inline constexpr std::uint8_t kHome = 0x47;
inline constexpr std::uint8_t kUp = 0x48;
inline constexpr std::uint8_t kPgUp = 0x49;
inline constexpr std::uint8_t kLeft = 0x4B;
inline constexpr std::uint8_t kRight = 0x4D;
inline constexpr std::uint8_t kEnd = 0x4F;
inline constexpr std::uint8_t kDown = 0x50;
inline constexpr std::uint8_t kPgDn = 0x51;
inline constexpr std::uint8_t kIns = 0x52;
inline constexpr std::uint8_t kDel = 0x53;
inline constexpr std::uint8_t kShiftF1 = 0x54;  // Shift, Ctrl, Alt+F1-F10: 0x54-0x71
inline constexpr std::uint8_t kAltF10 = 0x71;
inline constexpr std::uint8_t kCtrlLeft = 0x73;
inline constexpr std::uint8_t kCtrlRight = 0x74;
inline constexpr std::uint8_t kCtrlEnd = 0x75;
inline constexpr std::uint8_t kCtrlPgDn = 0x76;
inline constexpr std::uint8_t kCtrlHome = 0x77;
inline constexpr std::uint8_t kAlt1 = 0x78;  // Alt+1 .. Alt+0, Alt+minus, Alt+equals
inline constexpr std::uint8_t kAltEquals = 0x83;
inline constexpr std::uint8_t kCtrlPgUp = 0x84;
inline constexpr std::uint8_t kF11 = 0x85;
inline constexpr std::uint8_t kF12 = 0x86;
inline constexpr std::uint8_t kShiftF11 = 0x87;  // Shift, Ctrl, Alt+F11/F12: 0x87-0x8C
inline constexpr std::uint8_t kAltF12 = 0x8C;

}  // namespace vballs::host::keys
