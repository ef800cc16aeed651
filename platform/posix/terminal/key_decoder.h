#pragma once

// Terminal bytes to PC key events: what xterm, VTE terminals, tmux and the
// Linux console send (legacy encodings and the kitty keyboard protocol's
// flag 1), decoded through libtermkey's abstract instance, plus the replies
// the terminal gives to our queries.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "platform/platform.h"

namespace vballs::posix {

struct KeyEvent {
  enum class Kind : std::uint8_t {
    key,                // `key`: a PC key event for the keyboard buffer
    note,               // `note`: Ctrl+Break, Pause or Ctrl+PrtSc
    cursor_report,      // `position`: the reply to CSI 6n
    keyboard_flags,     // `flags`: the reply to the kitty protocol's CSI ? u
    device_attributes,  // the reply to DA1 (CSI c), the fence after our queries
    cursor_style,       // `flags`: the DECSCUSR number, the reply to DECRQSS " q"
  };
  Kind kind = Kind::key;
  platform::Key key{};
  platform::KeyboardNote note = platform::KeyboardNote::none;
  platform::CursorPos position{};
  int flags = 0;
};

class KeyDecoder {
 public:
  // `term` is $TERM (terminfo helps decode); `parmrk`: the tty marks a BREAK
  // as FF 00 00 and a real FF byte as FF FF (the Linux console's Ctrl+Pause).
  KeyDecoder(std::string_view term, bool parmrk);
  // False when libtermkey could not start (it had no memory): such a
  // decoder decodes nothing, and the keyboard cannot be read.
  bool started() const;
  ~KeyDecoder();
  KeyDecoder(const KeyDecoder&) = delete;
  KeyDecoder& operator=(const KeyDecoder&) = delete;

  // While a cursor report is awaited, CSI row;col R is a report, not Ctrl+F3
  // or another key of that shape. The setting holds until changed. A report
  // that cannot be a key (a row other than 1, or no xterm modifier code) is
  // a cursor_report event even when none is awaited.
  void expect_cursor_report(bool expect);

  void push(std::span<const std::uint8_t> bytes);
  // The next complete event. With `force`, bytes held for a possible longer
  // sequence (a lone Esc) are decoded as they stand.
  std::optional<KeyEvent> next(bool force = false);
  // True while bytes are held that need more input or the Esc timeout.
  bool holding() const;
  // How long a lone Esc waits for the rest of a sequence.
  static constexpr std::chrono::milliseconds kEscTimeout{40};

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace vballs::posix
