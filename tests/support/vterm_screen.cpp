#include "tests/support/vterm_screen.h"

#include <vterm.h>

#include <array>
#include <cstdio>
#include <string>

namespace vballs::test_support {

namespace {

// The VGA text palette, by PC colour number.
constexpr std::array<std::array<int, 3>, 16> kVgaPalette = {{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};

// An xterm 256-colour index above 15 as RGB: the 6x6x6 cube, then the greys.
std::array<int, 3> rgb_of_xterm_index(int index) {
  if (index >= 232) {
    int level = 8 + 10 * (index - 232);
    return {level, level, level};
  }
  int n = index - 16;
  auto level = [](int step) { return step == 0 ? 0 : 55 + 40 * step; };
  return {level(n / 36), level((n / 6) % 6), level(n % 6)};
}

// The PC colour a libvterm colour stands for.
int pc_colour_of(const VTermColor& colour, bool is_foreground) {
  if (is_foreground && VTERM_COLOR_IS_DEFAULT_FG(&colour)) return 7;
  if (!is_foreground && VTERM_COLOR_IS_DEFAULT_BG(&colour)) return 0;
  if (VTERM_COLOR_IS_INDEXED(&colour)) {
    int index = colour.indexed.idx;
    if (index < 16) return pc_colour_of_ansi(index);
    std::array<int, 3> rgb = rgb_of_xterm_index(index);
    return pc_colour_nearest(static_cast<std::uint8_t>(rgb[0]), static_cast<std::uint8_t>(rgb[1]),
                             static_cast<std::uint8_t>(rgb[2]));
  }
  return pc_colour_nearest(colour.rgb.red, colour.rgb.green, colour.rgb.blue);
}

// The colour as it was sent: its ANSI index, -1 the default, -2 RGB.
int ansi_colour_of(const VTermColor& colour, bool is_foreground) {
  if (is_foreground && VTERM_COLOR_IS_DEFAULT_FG(&colour)) return -1;
  if (!is_foreground && VTERM_COLOR_IS_DEFAULT_BG(&colour)) return -1;
  if (VTERM_COLOR_IS_INDEXED(&colour)) return colour.indexed.idx;
  return -2;
}

}  // namespace

struct VtermCallbacks {
  static int settermprop(VTermProp prop, VTermValue* value, void* user) {
    auto* self = static_cast<VtermScreen*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible_ = value->boolean != 0;
    if (prop == VTERM_PROP_CURSORSHAPE) self->cursor_shape_ = value->number;
    if (prop == VTERM_PROP_CURSORBLINK) self->cursor_blinking_ = value->boolean != 0;
    return 1;
  }
  static int bell(void* user) {
    ++static_cast<VtermScreen*>(user)->bells_;
    return 1;
  }
  static void output(const char* bytes, std::size_t length, void* user) {
    auto* self = static_cast<VtermScreen*>(user);
    if (self->reply_sink_) self->reply_sink_(std::string_view(bytes, length));
  }
};

namespace {

const VTermScreenCallbacks kScreenCallbacks = {
    nullptr,                       // damage
    nullptr,                       // moverect
    nullptr,                       // movecursor
    &VtermCallbacks::settermprop,  // settermprop
    &VtermCallbacks::bell,         // bell
    nullptr,                       // resize
    nullptr,                       // sb_pushline
    nullptr,                       // sb_popline
};

}  // namespace

int pc_colour_of_ansi(int ansi_index) {
  return (ansi_index & 0x0A) | ((ansi_index & 1) << 2) | ((ansi_index & 4) >> 2);
}

int pc_colour_nearest(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  int best = 0;
  long best_distance = -1;
  for (int i = 0; i < 16; ++i) {
    long dr = red - kVgaPalette[i][0];
    long dg = green - kVgaPalette[i][1];
    long db = blue - kVgaPalette[i][2];
    long distance = dr * dr + dg * dg + db * db;
    if (best_distance < 0 || distance < best_distance) {
      best = i;
      best_distance = distance;
    }
  }
  return best;
}

std::string utf8_of(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

VtermScreen::VtermScreen(int rows, int columns, ColourRules rules)
    : rows_(rows), columns_(columns) {
  if (rules == ColourRules::linux_console) console_.emplace();
  vt_ = vterm_new(rows, columns);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, &VtermCallbacks::output, this);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_set_callbacks(screen_, &kScreenCallbacks, this);
  vterm_screen_reset(screen_, 1);
}

VtermScreen::~VtermScreen() { vterm_free(vt_); }

void VtermScreen::set_reply_sink(std::function<void(std::string_view)> sink) {
  reply_sink_ = std::move(sink);
}

void VtermScreen::feed(std::string_view bytes) {
  if (console_) {
    const std::string told = console_->translate(bytes);
    vterm_input_write(vt_, told.data(), told.size());
  } else {
    vterm_input_write(vt_, bytes.data(), bytes.size());
  }
  vterm_screen_flush_damage(screen_);
}

void VtermScreen::resize(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
  vterm_set_size(vt_, rows, columns);
  vterm_screen_flush_damage(screen_);
}

void VtermScreen::press(TerminalKey key) {
  VTermKey code = VTERM_KEY_NONE;
  switch (key) {
    case TerminalKey::up:
      code = VTERM_KEY_UP;
      break;
    case TerminalKey::down:
      code = VTERM_KEY_DOWN;
      break;
    case TerminalKey::left:
      code = VTERM_KEY_LEFT;
      break;
    case TerminalKey::right:
      code = VTERM_KEY_RIGHT;
      break;
    case TerminalKey::home:
      code = VTERM_KEY_HOME;
      break;
    case TerminalKey::end:
      code = VTERM_KEY_END;
      break;
    case TerminalKey::insert:
      code = VTERM_KEY_INS;
      break;
    case TerminalKey::del:
      code = VTERM_KEY_DEL;
      break;
    case TerminalKey::backspace:
      code = VTERM_KEY_BACKSPACE;
      break;
    case TerminalKey::escape:
      code = VTERM_KEY_ESCAPE;
      break;
    case TerminalKey::f1:
      code = static_cast<VTermKey>(VTERM_KEY_FUNCTION(1));
      break;
  }
  vterm_keyboard_key(vt_, code, VTERM_MOD_NONE);
}

ScreenCell VtermScreen::cell(int row, int column) const {
  VTermScreenCell raw{};
  ScreenCell out;
  if (vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &raw) == 0) return out;
  out.glyph = raw.chars[0] == 0 ? U' ' : static_cast<char32_t>(raw.chars[0]);
  out.foreground = pc_colour_of(raw.fg, true);
  out.background = pc_colour_of(raw.bg, false);
  out.ansi_foreground = ansi_colour_of(raw.fg, true);
  out.ansi_background = ansi_colour_of(raw.bg, false);
  if (raw.attrs.reverse) std::swap(out.foreground, out.background);
  out.blink = raw.attrs.blink != 0;
  out.bold = raw.attrs.bold != 0;
  return out;
}

std::string VtermScreen::text(int row, int from_column, int to_column) const {
  std::string out;
  for (int column = from_column; column <= to_column; ++column) {
    out += utf8_of(cell(row, column).glyph);
  }
  return out;
}

std::string VtermScreen::trimmed_row(int row) const {
  std::string text = row_text(row);
  std::size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

bool VtermScreen::row_is_blank(int row) const { return trimmed_row(row).empty(); }

int VtermScreen::find_row(std::string_view needle) const {
  for (int row = 1; row <= rows_; ++row) {
    if (row_text(row).find(needle) != std::string::npos) return row;
  }
  return 0;
}

ScreenPos VtermScreen::cursor() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return {pos.row + 1, pos.col + 1};
}

bool VtermScreen::scrolls_whole_screen() {
  // Row 1 gets a mark; a line feed on the last row moves it away only when
  // that row lies inside the scroll region, that is when the region is the
  // screen.
  feed("\x1b[1;1H\x1b[0m#scroll-probe#\x1b[" + std::to_string(rows_) + ";1H\n");
  return row_text(1).find("#scroll-probe#") == std::string::npos;
}

std::string VtermScreen::dump() const {
  std::string out;
  char label[48];
  for (int row = 1; row <= rows_; ++row) {
    std::snprintf(label, sizeof label, "%2d|", row);
    out += label;
    out += row_text(row);
    out += "|";
    std::uint8_t last = 0xFF;
    for (int column = 1; column <= columns_; ++column) {
      ScreenCell c = cell(row, column);
      if (c.glyph == U' ' || c.attribute() == last) continue;
      last = c.attribute();
      std::snprintf(label, sizeof label, " %d:%02X", column, last);
      out += label;
    }
    out += "\n";
  }
  ScreenPos at = cursor();
  std::snprintf(label, sizeof label, "cursor %d,%d %s shape %d\n", at.row, at.column,
                cursor_visible_ ? "visible" : "hidden", cursor_shape_);
  out += label;
  return out;
}

}  // namespace vballs::test_support
