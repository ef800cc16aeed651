#include "platform/dos/keyboard.h"

#include "platform/dos/bios_key.h"
#include "platform/dos/dos_calls.h"
#include "platform/dos/interrupt_call.h"
#include "platform/dos/machine.h"

namespace vballs::dos {
namespace {

constexpr std::uint16_t kKeyboardFlags3 = 0x96;
constexpr std::uint8_t kEnhancedKeyboard = 0x10;

// AH=01h/11h: whether a key waits (ZF clear), without taking it.
bool bios_key_waiting(bool enhanced) {
  std::uint16_t ax = enhanced ? 0x1100 : 0x0100;
  bool none;
  asm volatile("int $0x16" : "+a"(ax), "=@ccz"(none) : : "cc");
  return !none;
}

std::uint16_t bios_read_key(bool enhanced) {
  Registers r;
  r.ax = enhanced ? 0x1000 : 0x0000;
  interrupt<0x16>(r);
  return r.ax;
}

}  // namespace

void Keyboard::open(bool input_is_console) {
  console_ = input_is_console;
  enhanced_ = (peek<std::uint8_t>(kBiosData, kKeyboardFlags3) & kEnhancedKeyboard) != 0;
}

std::optional<platform::Key> Keyboard::take_key() {
  if (!console_) {
    if (ended_) return std::nullopt;
    std::uint8_t byte = 0;
    Result read = read_handle(kStandardInput, std::span<std::uint8_t>(&byte, 1));
    // A failed read ends the input as its end does.
    if (!read.ok() || read.value == 0) {
      ended_ = true;
      return std::nullopt;
    }
    return platform::Key{byte, 0};
  }
  if (!bios_key_waiting(enhanced_)) return std::nullopt;
  return key_of_bios_word(bios_read_key(enhanced_));
}

bool Keyboard::key_ready() { return !console_ || bios_key_waiting(enhanced_); }

void Keyboard::flush() {
  while (bios_key_waiting(enhanced_)) bios_read_key(enhanced_);
}

}  // namespace vballs::dos
