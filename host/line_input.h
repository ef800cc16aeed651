#pragma once

// The line input: a prompt, one reply edited at the keyboard with the keys of
// a DOS line editor, cut into one text item ("Redo from start" when it
// cannot be).

#include <cstddef>
#include <optional>
#include <string_view>

#include "host/text.h"
#include "platform/platform.h"

namespace vballs::host {

class Console;
class ReplyEditor;
class Run;
struct ReplyEdit;

// Keys already waiting in the keyboard buffer are taken as one group of up
// to this many characters, and a group that would pass the reply's limit
// is refused whole: the size of the PC's keyboard buffer.
inline constexpr std::size_t kTypeAheadGroup = 16;

class LineInput {
 public:
  LineInput(platform::Platform& platform, Console& console, Run& run);

  // Prints the prompt (and "? " with question_mark), edits a reply until
  // Enter, moves to the next row with new_line, and returns its item. Ctrl+C
  // and Ctrl+Break take the break path; redirected input that runs out
  // raises "Input past end of file".
  Text read(std::string_view prompt, bool question_mark, bool new_line);

 private:
  // Edits one reply from the cursor until Enter and returns it, the cursor
  // left where it stood when Enter was pressed.
  Text edit_reply();
  // The next key: one held back from a group, or one from the keyboard
  // buffer, waiting (with the Ctrl+Break test on every pass) while there is
  // none.
  platform::Key next_key(bool insert_mode);
  // Adds the characters that wait in the buffer behind the first of a group.
  void gather_group(FixedText<kTypeAheadGroup>& group);
  void show_changes(const ReplyEditor& editor, const ReplyEdit& edit);
  void place_cursor(const ReplyEditor& editor);
  void show_cursor(platform::CursorShape shape);
  // Where a character of the reply stands: the reply runs on from its first
  // cell over row ends, 80 cells a row.
  platform::CursorPos position_of(std::size_t index) const;
  // Scrolls the text window until the reply's character `index` (or the
  // cursor after the last one) is on the screen; the reply's rows move up.
  void make_room(std::size_t index);

  platform::Platform& platform_;
  Console& console_;
  Run& run_;
  platform::CursorPos origin_{};  // the reply's first cell; column 81 is the next row's 1
  std::optional<platform::Key> held_;
  platform::CursorShape shown_ = platform::CursorShape::hidden;
};

}  // namespace vballs::host
