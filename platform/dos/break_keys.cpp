#include "platform/dos/break_keys.h"

namespace vballs::dos {
namespace {

constexpr std::uint8_t kExtended = 0xE0;
constexpr std::uint8_t kPausePrefix = 0xE1;
constexpr std::uint8_t kNumLock = 0x45;
constexpr std::uint8_t kScrollLock = 0x46;  // Break with Ctrl
constexpr std::uint8_t kPrtSc = 0x37;       // the keypad * on a 101-key keyboard without E0

}  // namespace

KeyVerdict BreakKeys::on_byte(std::uint8_t byte, bool ctrl_held, bool enhanced) {
  using platform::KeyboardNote;
  if (pause_bytes_left_ > 0) {
    // 1D 45 after E1 is the key going down, 9D C5 the key coming up.
    --pause_bytes_left_;
    KeyVerdict verdict{true, false, KeyboardNote::none};
    if (pause_bytes_left_ == 0 && byte == kNumLock) {
      verdict.note = ctrl_held ? KeyboardNote::ctrl_break : KeyboardNote::pause;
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
  if (!ctrl_held) return KeyVerdict{};
  if (byte == kScrollLock) return KeyVerdict{true, extended, KeyboardNote::ctrl_break};
  if (byte == kPrtSc && (extended || !enhanced)) {
    return KeyVerdict{true, extended, KeyboardNote::printer_echo};
  }
  if (byte == kNumLock && !extended) return KeyVerdict{true, false, KeyboardNote::pause};
  return KeyVerdict{};
}

}  // namespace vballs::dos
