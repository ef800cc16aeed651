#include "platform/dos/break_keys.h"

namespace vballs::dos {
namespace {

constexpr std::uint8_t kExtended = 0xE0;
constexpr std::uint8_t kPausePrefix = 0xE1;
constexpr std::uint8_t kNumLock = 0x45;
constexpr std::uint8_t kScrollLock = 0x46;  // Break with Ctrl
constexpr std::uint8_t kPrtSc = 0x37;       // the keypad * on a 101-key keyboard without E0
constexpr std::uint8_t kIns = 0x52;
constexpr std::uint8_t kReleased = 0x80;

// Whether a key going down puts a key into the BIOS's buffer: not Shift,
// Ctrl, Alt, the lock keys, PrtSc (E0 37, the BIOS prints the screen) or
// SysRq.
bool fills_buffer(std::uint8_t make, bool extended) {
  switch (make) {
    case 0x00:  // the keyboard's overrun code
    case 0x1D:  // Ctrl (E0 1D: the right one)
    case 0x2A:  // left Shift (E0 2A: a gray key's fake Shift)
    case 0x36:  // right Shift
    case 0x38:  // Alt (E0 38: the right one)
    case 0x3A:  // CapsLock
    case kNumLock:
    case kScrollLock:
    case 0x54:  // SysRq
      return false;
    case kPrtSc:
      return !extended;  // the keypad's * on a 101-key keyboard
    default:
      return true;
  }
}

}  // namespace

platform::KeyboardNote BreakKeys::noted(platform::KeyboardNote note) {
  if (note == platform::KeyboardNote::pause) paused_ = !paused_;
  if (note == platform::KeyboardNote::ctrl_break) paused_ = false;
  return note;
}

KeyVerdict BreakKeys::on_byte(std::uint8_t byte, bool ctrl_held, bool enhanced) {
  using platform::KeyboardNote;
  if (pause_bytes_left_ > 0) {
    // 1D 45 after E1 is the key going down, 9D C5 the key coming up.
    --pause_bytes_left_;
    KeyVerdict verdict{true, false, KeyboardNote::none};
    if (pause_bytes_left_ == 0 && byte == kNumLock) {
      verdict.note = noted(ctrl_held ? KeyboardNote::ctrl_break : KeyboardNote::pause);
    }
    return verdict;
  }
  if (byte == kPausePrefix) {
    pause_bytes_left_ = 2;
    after_e0_ = false;
    return KeyVerdict{true, false, KeyboardNote::none};
  }
  if (byte == kExtended) {
    // The BIOS sees the prefix; what follows decides.
    after_e0_ = true;
    return KeyVerdict{};
  }
  bool extended = after_e0_;
  after_e0_ = false;
  if (ctrl_held) {
    if (byte == kScrollLock) return KeyVerdict{true, extended, noted(KeyboardNote::ctrl_break)};
    if (byte == kPrtSc && (extended || !enhanced)) {
      return KeyVerdict{true, extended, KeyboardNote::printer_echo};
    }
    if (byte == kNumLock && !extended) return KeyVerdict{true, false, noted(KeyboardNote::pause)};
  }
  if (!paused_ || (byte & kReleased) != 0 || !fills_buffer(byte, extended)) return KeyVerdict{};
  if (byte == kIns) return KeyVerdict{true, extended, KeyboardNote::none};
  paused_ = false;
  return KeyVerdict{true, extended, KeyboardNote::pause_released};
}

}  // namespace vballs::dos
