#pragma once

// The reply of a line input as it is edited: its characters, the cursor
// within it and the entry mode, without the screen. Each edit says which
// part of the reply must be shown again.

#include <cstddef>
#include <string_view>

#include "host/editing_keys.h"
#include "host/text.h"

namespace vballs::host {

// What one edit changed. Characters from `first` up to the longer of the
// old and the new reply must be shown again (blanks past the new end);
// first == old_size == the reply's size when nothing changed.
struct ReplyEdit {
  std::size_t first = 0;
  std::size_t old_size = 0;
  bool refused = false;  // the reply would pass 255 characters: a beep
};

class ReplyEditor {
 public:
  // Enters typed characters at the cursor as one group: in overwrite mode
  // they replace what is under the cursor (lengthening the reply at its
  // end), in insert mode they push the rest right. A group that would make
  // the reply longer than 255 characters is refused whole.
  ReplyEdit type(std::string_view characters);
  // Any key but a character: the effect of the line editor's table. Enter,
  // Ctrl+C, Ctrl+T and the beeping keys change nothing here.
  ReplyEdit apply(EditKey key);

  const Text& reply() const { return reply_; }
  std::size_t cursor() const { return cursor_; }
  bool insert_mode() const { return insert_; }

 private:
  ReplyEdit unchanged() const { return {reply_.size(), reply_.size(), false}; }
  ReplyEdit erase(std::size_t at, std::size_t count);
  std::size_t word_start_before() const;
  std::size_t next_word_start() const;

  Text reply_;
  std::size_t cursor_ = 0;
  bool insert_ = false;
};

}  // namespace vballs::host
