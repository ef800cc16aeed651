#include "host/console.h"

#include "host/run.h"
#include "host/tone_player.h"

namespace vballs::host {

// Stub, to be replaced by the console's implementation.
Console::Console(platform::Platform& platform, Run& run, TonePlayer& tones)
    : platform_(platform), run_(run), tones_(tones) {
  (void)platform_; (void)run_; (void)tones_;
  for (auto& row : cells_) row.fill(platform::Cell{' ', 0x07});
}
void Console::clear() {}
void Console::select_text_mode_0() {}
void Console::set_colour(int foreground, std::optional<int> background) {
  foreground_ = foreground;
  if (background) background_ = *background;
}
void Console::write(std::string_view, bool) {}
void Console::new_line() {}
void Console::put_glyph(std::uint8_t) {}
void Console::write_keeping_colours(std::string_view) {}
void Console::bell() {}
FixedText<2> Console::poll_key() { return {}; }
void Console::wait_for_key() {}
void Console::set_function_key_line(bool on) { function_key_line_ = on; }
void Console::set_cursor(platform::CursorPos at) { cursor_ = at; }
void Console::show_cursor(platform::CursorShape) {}
void Console::put(platform::CursorPos, platform::Cell) {}
void Console::scroll_window() {}
void Console::draw_function_key_line() {}
void Console::echo_to_printer(std::uint8_t) {}

}  // namespace vballs::host
