/*
 * Reads one text item from the keyboard: read prints the prompt, has edit_reply collect a line,
 * and starts over until cut_item accepts it. Inside edit_reply a key becomes an action,
 * ReplyEditor changes the text, and the changed cells and the cursor are redrawn. Screen positions
 * count from origin_, the cell of the reply's first character, which moves up whenever the window
 * scrolls, so room is made before a position is computed.
 */
#include "host/line_input.h"

#include "host/console.h"
#include "host/editing_keys.h"
#include "host/item_rules.h"
#include "host/reply_editor.h"
#include "host/run.h"

namespace vballs::host {

using platform::CursorPos;
using platform::CursorShape;

LineInput::LineInput(platform::Platform& platform, Console& console, Run& run)
    : platform_(platform), console_(console), run_(run) {}

Text LineInput::read(std::string_view prompt, bool question_mark, bool new_line) {
  for (;;) {
    console_.write(prompt, false);
    if (question_mark) console_.write("? ", false);
    Text reply = edit_reply();
    if (new_line) console_.write("", true);
    std::optional<Text> item = cut_item(reply);
    if (item) return *item;
    console_.write("", true);
    console_.write("Redo from start", true);
  }
}

Text LineInput::edit_reply() {
  ReplyEditor editor;
  origin_ = console_.cursor();
  held_.reset();
  shown_ = CursorShape::normal;  // unknown: a command may have left any shape
  place_cursor(editor);
  for (;;) {
    platform::Key key = next_key(editor.insert_mode());
    EditKey action = edit_key_of(key);
    ReplyEdit edit;
    switch (action) {
      case EditKey::character: {
        FixedText<kTypeAheadGroup> group;
        group.push_back(static_cast<char>(key.code));
        gather_group(group);
        edit = editor.type(group);
        break;
      }
      case EditKey::enter:
        editor.apply(action);
        show_cursor(CursorShape::hidden);
        // The glyphs were drawn without printer echo, so the finished reply goes to the printer
        // here, in one piece.
        console_.echo_to_printer(editor.reply());
        return editor.reply();
      case EditKey::break_reply:
        editor.apply(action);
        place_cursor(editor);
        show_cursor(CursorShape::hidden);
        run_.take_break_path();
      case EditKey::function_key_line:
        console_.set_function_key_line(!console_.function_key_line());
        continue;
      case EditKey::beep:
        console_.bell();
        continue;
      default:
        edit = editor.apply(action);
        break;
    }
    if (edit.refused) console_.bell();
    show_changes(editor, edit);
    place_cursor(editor);
  }
}

platform::Key LineInput::next_key(bool insert_mode) {
  if (held_) {
    platform::Key key = *held_;
    held_.reset();
    return key;
  }
  for (;;) {
    // Tested on every pass, because a wait can also end on a keyboard note, with no key to take.
    run_.break_test();
    if (std::optional<platform::Key> key = platform_.take_key()) return *key;
    if (platform_.input_ended()) {
      show_cursor(CursorShape::hidden);
      run_.raise(RunError::input_past_end);
    }
    show_cursor(insert_mode ? CursorShape::half_block : CursorShape::underline);
    platform_.wait(platform::kNoDeadline, platform::Wake::keys_and_notes);
  }
}

void LineInput::gather_group(FixedText<kTypeAheadGroup>& group) {
  while (group.size() < group.capacity()) {
    std::optional<platform::Key> key = platform_.take_key();
    if (!key) return;
    if (edit_key_of(*key) != EditKey::character) {
      // Already taken from the platform, so it would be lost if not kept; next_key hands it out
      // before polling.
      held_ = key;  // ends the group; it acts after it
      return;
    }
    group.push_back(static_cast<char>(key->code));
  }
}

void LineInput::show_changes(const ReplyEditor& editor, const ReplyEdit& edit) {
  const Text& reply = editor.reply();
  // The longer of both sizes, so that a shortened reply is wiped: from 10 to 7 characters, cells
  // 7-9 get blanks.
  std::size_t end = edit.old_size > reply.size() ? edit.old_size : reply.size();
  // The test also keeps size() - 1 from wrapping round on an empty reply.
  if (edit.first < reply.size()) make_room(reply.size() - 1);
  for (std::size_t i = edit.first; i < end; ++i) {
    CursorPos at = position_of(i);
    if (at.row < 1) continue;  // scrolled off the top
    console_.show_glyph_at(at, i < reply.size() ? static_cast<std::uint8_t>(reply[i]) : ' ');
  }
}

void LineInput::place_cursor(const ReplyEditor& editor) {
  // A cursor just past column 80 of row 24 falls on row 25, so it may need a scroll that the text
  // did not.
  make_room(editor.cursor());
  console_.set_cursor(position_of(editor.cursor()));
}

void LineInput::show_cursor(CursorShape shape) {
  if (shape == shown_) return;
  console_.show_cursor(shape);
  shown_ = shape;
}

CursorPos LineInput::position_of(std::size_t index) const {
  // Example: origin column 75 and index 10 give offset 84, which is the next row, column 5.
  std::size_t offset = static_cast<std::size_t>(origin_.column - 1) + index;
  return CursorPos{origin_.row + static_cast<int>(offset / platform::kColumns),
                   static_cast<int>(offset % platform::kColumns) + 1};
}

void LineInput::make_room(std::size_t index) {
  while (position_of(index).row > kWindowBottom) {
    console_.scroll_window();
    // The reply has moved up with the window. The row may fall to 0 or below when a long reply's
    // start leaves the screen; positions still count from it.
    --origin_.row;
  }
}

}  // namespace vballs::host
