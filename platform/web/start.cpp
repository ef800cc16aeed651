// The module's entry points for the page: the run itself, the place where
// Asyncify keeps a suspended run's stack, and the PC's key table and code
// page, which the page looks up as keys arrive and cells are drawn.

#include <cstdint>

#include "platform/posix/terminal/cp437.h"
#include "platform/posix/terminal/pc_keys.h"

extern "C" void __wasm_call_ctors();

// Freestanding, main is an ordinary function, called here like any other.
int main(int argc, char** argv);

namespace {

// A suspended run's call stack, as Asyncify saves it: a header of two
// addresses (where saving goes on, where the space ends), then the space.
// The deepest wait of the run, a tone's inside a stage, saves well under a
// kilobyte.
constexpr std::size_t kSuspendSpace = 16384;
struct SuspendData {
  std::uint32_t at = 0;
  std::uint32_t end = 0;
  alignas(8) std::uint8_t space[kSuspendSpace] = {};
};
SuspendData suspend_data;

constexpr int kShift = 1;
constexpr int kCtrl = 2;
constexpr int kAlt = 4;

}  // namespace

extern "C" {

// The run, from the first beep to its end (which the page's process.exit
// makes: this never returns).
__attribute__((export_name("vballs_run"))) void vballs_run() {
  __wasm_call_ctors();
  main(0, nullptr);
}

// The suspend space's header, laid fresh for each suspension by the page.
__attribute__((export_name("vballs_suspend_data"))) std::uint32_t vballs_suspend_data() {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(&suspend_data));
}
__attribute__((export_name("vballs_suspend_data_size"))) std::uint32_t vballs_suspend_data_size() {
  return sizeof suspend_data;
}

// What a key press gives on the PC (platform/posix/terminal/pc_keys.h): bit 16 set with the
// key in bits 0-15 (code | scan << 8) for the keyboard buffer, and the
// keyboard handler's note in bits 24-31. `named` is a NamedKey, `modifiers`
// Shift 1, Ctrl 2, Alt 4.
__attribute__((export_name("vballs_pc_key"))) std::uint32_t vballs_pc_key(int named,
                                                                          std::uint32_t character,
                                                                          int function,
                                                                          int modifiers) {
  using vballs::posix::KeyPress;
  using vballs::posix::NamedKey;
  KeyPress press;
  press.key = static_cast<NamedKey>(named);
  press.character = static_cast<char32_t>(character);
  press.function = function;
  press.shift = (modifiers & kShift) != 0;
  press.ctrl = (modifiers & kCtrl) != 0;
  press.alt = (modifiers & kAlt) != 0;
  const vballs::posix::PcKeyboardEvent event = vballs::posix::pc_key(press);
  std::uint32_t packed = static_cast<std::uint32_t>(event.note) << 24;
  if (event.key) packed |= 0x10000u | event.key->code | (std::uint32_t{event.key->scan} << 8);
  return packed;
}

// The Unicode character of a code page 437 glyph.
__attribute__((export_name("vballs_cp437"))) std::uint32_t vballs_cp437(int code) {
  return vballs::posix::cp437_code_point(static_cast<std::uint8_t>(code));
}

}  // extern "C"
