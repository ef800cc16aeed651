#include "platform/posix/terminal.h"

namespace vballs::posix {

// Stub, to be replaced by the terminal's implementation.
void Terminal::open() {}
void Terminal::restore() {}
void Terminal::put_cell(platform::CursorPos, platform::Cell) {}
void Terminal::scroll_up(int, int, std::uint8_t) {}
void Terminal::clear_screen(std::uint8_t) {}
void Terminal::move_cursor(platform::CursorPos) {}
void Terminal::set_cursor_shape(platform::CursorShape) {}
void Terminal::flush() {}
std::optional<platform::Key> Terminal::take_key() { return std::nullopt; }
bool Terminal::input_ended() { return true; }
platform::KeyboardNote Terminal::take_note() { return platform::KeyboardNote::none; }
void Terminal::flush_keys() {}
bool Terminal::input_is_console() const { return false; }
bool Terminal::output_is_console() const { return false; }
bool Terminal::wait_input(std::optional<std::chrono::nanoseconds>, platform::Wake) { return true; }
void Terminal::hand_over(platform::CursorPos) {}
std::optional<platform::CursorPos> Terminal::take_back() { return std::nullopt; }

Terminal& terminal() {
  static Terminal t;
  return t;
}

}  // namespace vballs::posix
