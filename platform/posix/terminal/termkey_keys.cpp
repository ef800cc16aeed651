/*
 * Turns one key decoded by libtermkey into a KeyPress. key_press_of chooses a translation by the
 * key's type: characters, function key numbers and key symbols each go through a function of their
 * own, helped by two constant tables. Each of these returns an empty optional for a key it has no
 * press for, and that result reaches the caller unchanged. Modifiers are added last, to whatever
 * press was found, so the tables list keys without them. No state is kept between calls.
 */
#include "platform/posix/terminal/termkey_keys.h"

namespace vballs::posix {
namespace {

constexpr KeyPress named(NamedKey key) { return {.key = key}; }
// The character goes along with keypad_character, so that a keypad 5 stays distinct from a typed
// 5, for which character_key sets the character alone.
constexpr KeyPress keypad(char c) {
  return {.key = NamedKey::keypad_character, .character = static_cast<char32_t>(c)};
}

struct KittyKey {
  long code;
  KeyPress press;
};

// The kitty protocol's codes for keys without a character.
constexpr KittyKey kKittyKeys[] = {
    {57359, named(NamedKey::scroll_lock)},
    {57360, named(NamedKey::num_lock)},
    {57361, named(NamedKey::print_screen)},
    {57362, named(NamedKey::pause)},
    {57399, keypad('0')},
    {57400, keypad('1')},
    {57401, keypad('2')},
    {57402, keypad('3')},
    {57403, keypad('4')},
    {57404, keypad('5')},
    {57405, keypad('6')},
    {57406, keypad('7')},
    {57407, keypad('8')},
    {57408, keypad('9')},
    {57409, keypad('.')},
    {57410, named(NamedKey::kp_divide)},
    {57411, named(NamedKey::kp_multiply)},
    {57412, named(NamedKey::kp_minus)},
    {57413, named(NamedKey::kp_plus)},
    {57414, named(NamedKey::kp_enter)},
    {57415, keypad('=')},
    {57416, keypad(',')},
    {57417, named(NamedKey::left)},
    {57418, named(NamedKey::right)},
    {57419, named(NamedKey::up)},
    {57420, named(NamedKey::down)},
    {57421, named(NamedKey::page_up)},
    {57422, named(NamedKey::page_down)},
    {57423, named(NamedKey::home)},
    {57424, named(NamedKey::end)},
    {57425, named(NamedKey::insert)},
    {57426, named(NamedKey::del)},
    {57427, named(NamedKey::centre)},
};

struct SymKey {
  TermKeySym sym;
  KeyPress press;
};

// Several symbols may share a press, but each symbol should stand here once: symbol_key takes the
// first match, so a second entry for it would never be reached.
constexpr SymKey kSymKeys[] = {
    {TERMKEY_SYM_BACKSPACE, named(NamedKey::backspace)},
    {TERMKEY_SYM_DEL, named(NamedKey::backspace)},  // the byte 0x7F, not the Del key
    {TERMKEY_SYM_TAB, named(NamedKey::tab)},
    {TERMKEY_SYM_ENTER, named(NamedKey::enter)},
    {TERMKEY_SYM_ESCAPE, named(NamedKey::escape)},
    {TERMKEY_SYM_SPACE, {.character = ' '}},
    {TERMKEY_SYM_UP, named(NamedKey::up)},
    {TERMKEY_SYM_DOWN, named(NamedKey::down)},
    {TERMKEY_SYM_LEFT, named(NamedKey::left)},
    {TERMKEY_SYM_RIGHT, named(NamedKey::right)},
    {TERMKEY_SYM_BEGIN, named(NamedKey::centre)},
    // CSI 1~ and CSI 4~ are Find and Select on a VT220, Home and End on the
    // Linux console and in tmux and screen.
    {TERMKEY_SYM_FIND, named(NamedKey::home)},
    {TERMKEY_SYM_SELECT, named(NamedKey::end)},
    {TERMKEY_SYM_HOME, named(NamedKey::home)},
    {TERMKEY_SYM_END, named(NamedKey::end)},
    {TERMKEY_SYM_INSERT, named(NamedKey::insert)},
    {TERMKEY_SYM_DELETE, named(NamedKey::del)},
    {TERMKEY_SYM_PAGEUP, named(NamedKey::page_up)},
    {TERMKEY_SYM_PAGEDOWN, named(NamedKey::page_down)},
    {TERMKEY_SYM_KP0, keypad('0')},
    {TERMKEY_SYM_KP1, keypad('1')},
    {TERMKEY_SYM_KP2, keypad('2')},
    {TERMKEY_SYM_KP3, keypad('3')},
    {TERMKEY_SYM_KP4, keypad('4')},
    {TERMKEY_SYM_KP5, keypad('5')},
    {TERMKEY_SYM_KP6, keypad('6')},
    {TERMKEY_SYM_KP7, keypad('7')},
    {TERMKEY_SYM_KP8, keypad('8')},
    {TERMKEY_SYM_KP9, keypad('9')},
    {TERMKEY_SYM_KPENTER, named(NamedKey::kp_enter)},
    {TERMKEY_SYM_KPPLUS, named(NamedKey::kp_plus)},
    {TERMKEY_SYM_KPMINUS, named(NamedKey::kp_minus)},
    {TERMKEY_SYM_KPMULT, named(NamedKey::kp_multiply)},
    {TERMKEY_SYM_KPDIV, named(NamedKey::kp_divide)},
    {TERMKEY_SYM_KPCOMMA, keypad(',')},
    {TERMKEY_SYM_KPPERIOD, keypad('.')},
    {TERMKEY_SYM_KPEQUALS, keypad('=')},
};

// Codes from U+E000 to U+F8FF are keys, not text, and give a press only when kKittyKeys lists
// them: 57404 becomes the keypad's 5, while 57358 has no entry and gives none instead of being
// passed on as a character.
std::optional<KeyPress> character_key(long codepoint) {
  if (codepoint >= 57344 && codepoint <= 63743) {  // the Private Use Area
    for (const KittyKey& k : kKittyKeys) {
      if (k.code == codepoint) return k.press;
    }
    return std::nullopt;
  }
  // The cast below would turn a negative value into a huge character code.
  if (codepoint < 0) return std::nullopt;
  return KeyPress{.character = static_cast<char32_t>(codepoint)};
}

std::optional<KeyPress> symbol_key(TermKeySym sym) {
  for (const SymKey& k : kSymKeys) {
    if (k.sym == sym) return k.press;
  }
  return std::nullopt;
}

// Numbers 13 to 20 lose 10 and gain Shift: 13 becomes Shift+F3 and 20 becomes Shift+F10. Zero,
// negative numbers and 21 upwards give none.
std::optional<KeyPress> function_key(int number) {
  if (number >= 1 && number <= 12) return KeyPress{.key = NamedKey::function, .function = number};
  // CSI 25~ to CSI 34~, the VT220's F13-F20, are what the Linux console
  // (and rxvt) send for Shift+F3 to Shift+F10.
  if (number >= 13 && number <= 20) {
    return KeyPress{.key = NamedKey::function, .function = number - 10, .shift = true};
  }
  return std::nullopt;
}

}  // namespace

std::optional<KeyPress> key_press_of(const TermKeyKey& key) {
  std::optional<KeyPress> p;
  switch (key.type) {
    case TERMKEY_TYPE_UNICODE:
      p = character_key(key.code.codepoint);
      break;
    case TERMKEY_TYPE_FUNCTION:
      p = function_key(key.code.number);
      break;
    case TERMKEY_TYPE_KEYSYM:
      p = symbol_key(key.code.sym);
      break;
    // Other types, mouse reports among them, leave p empty, and their modifiers are then not
    // looked at.
    default:
      break;
  }
  if (p) {
    // Only Shift, Alt and Ctrl exist on the PC; the kitty protocol's Super,
    // Hyper, Meta and lock states are dropped.
    p->shift = p->shift || (key.modifiers & TERMKEY_KEYMOD_SHIFT) != 0;
    // Shift is or-ed in above because function_key may have set it already: for number 13 the
    // modifier bits can be clear, and a plain assignment would turn Shift+F3 into F3. No table or
    // function sets Alt or Ctrl, so these are simply assigned.
    p->alt = (key.modifiers & TERMKEY_KEYMOD_ALT) != 0;
    p->ctrl = (key.modifiers & TERMKEY_KEYMOD_CTRL) != 0;
  }
  return p;
}

}  // namespace vballs::posix
