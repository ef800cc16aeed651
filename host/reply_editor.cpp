/*
 * Applies editing keys to a reply held in memory and reports which characters must be drawn again.
 * Text enters through type(); apply() handles the other keys by moving cursor_ or passing the work
 * on to type() and erase(). Together they keep cursor_ between 0 and the reply's size, which the
 * unchecked indexing of reply_ relies on. Each edit notes the size before the change, so that
 * cells left over from a longer reply can be blanked.
 */
#include "host/reply_editor.h"

namespace vballs::host {

namespace {

// Words for Ctrl+Left and Ctrl+Right are runs of letters and digits.
bool is_word_character(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

constexpr std::size_t kTabStop = 8;

}  // namespace

// Growth counts just what runs past the overwritten tail. With 254 characters, the cursor at 253
// and overwrite mode, three characters replace one and add two, making 256, so none is entered.
ReplyEdit ReplyEditor::type(std::string_view characters) {
  std::size_t size = reply_.size();
  std::size_t overwritten = insert_ ? 0 : size - cursor_;
  std::size_t growth = characters.size() > overwritten ? characters.size() - overwritten : 0;
  if (size + growth > kTextMax) return {size, size, true};
  ReplyEdit edit{cursor_, size, false};
  for (char c : characters) {
    // Tested again for each character, since a group may start over old text and outrun it: "xyz"
    // at index 2 of "abc" replaces "c", then appends "yz".
    if (insert_ || cursor_ == reply_.size()) {
      reply_.insert(cursor_, c);
    } else {
      reply_[cursor_] = c;
    }
    ++cursor_;
  }
  return edit;
}

ReplyEdit ReplyEditor::erase(std::size_t at, std::size_t count) {
  ReplyEdit edit{at, reply_.size(), false};
  reply_.erase(at, count);
  return edit;
}

std::size_t ReplyEditor::word_start_before() const {
  std::size_t at = cursor_;
  while (at > 0 && !is_word_character(reply_[at - 1])) --at;
  while (at > 0 && is_word_character(reply_[at - 1])) --at;
  return at;
}

// With no word after the cursor, the end of the reply.
std::size_t ReplyEditor::next_word_start() const {
  std::size_t at = cursor_;
  std::size_t size = reply_.size();
  while (at < size && is_word_character(reply_[at])) ++at;
  while (at < size && !is_word_character(reply_[at])) ++at;
  return at;
}

ReplyEdit ReplyEditor::apply(EditKey key) {
  if (ends_insert_mode(key)) insert_ = false;
  switch (key) {
    case EditKey::backspace:
      if (cursor_ > 0) {
        --cursor_;
        return erase(cursor_, 1);
      }
      return erase(0, 1);  // at the start: the character under the cursor
    case EditKey::del:
      return erase(cursor_, 1);
    case EditKey::left:
      if (cursor_ > 0) --cursor_;
      return unchanged();
    case EditKey::right:
      if (cursor_ == reply_.size()) return type(" ");
      ++cursor_;
      return unchanged();
    case EditKey::home:
      cursor_ = 0;
      return unchanged();
    case EditKey::end:
      cursor_ = reply_.size();
      return unchanged();
    case EditKey::word_left:
      cursor_ = word_start_before();
      return unchanged();
    case EditKey::word_right:
      cursor_ = next_word_start();
      return unchanged();
    case EditKey::erase_to_end:
      return erase(cursor_, reply_.size() - cursor_);
    case EditKey::erase_reply:
      cursor_ = 0;
      return erase(0, reply_.size());
    case EditKey::toggle_insert:
      insert_ = !insert_;
      return unchanged();
    case EditKey::tab: {
      constexpr std::string_view kSpaces = "        ";
      // Spaces up to the next multiple of 8: a cursor at 5 gives 8 - 5 = 3. In overwrite mode they
      // blank the text they pass over.
      return type(kSpaces.substr(0, kTabStop - cursor_ % kTabStop));
    }
    case EditKey::break_reply:
      cursor_ = reply_.size();
      return unchanged();
    case EditKey::character:
    case EditKey::enter:
    case EditKey::function_key_line:
    case EditKey::overwrite_only:
    case EditKey::beep:
    case EditKey::nothing:
      break;
  }
  return unchanged();
}

}  // namespace vballs::host
