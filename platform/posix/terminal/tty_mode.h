#pragma once

// The keyboard tty's raw mode, and what is known about the terminal from
// its device and its name.

#include <termios.h>

#include <string_view>

#include "platform/posix/terminal/screen_writer.h"

namespace vballs::posix {

// The found state with every key arriving as itself: no canonical mode, no
// echo, no signals from keys, no flow control, no CR-to-LF or other input
// mapping, one byte at a time. Output processing is left as found (the
// screen writer sends no bare line ends). With `parmrk` a BREAK arrives as
// FF 00 00 and a real FF byte as FF FF.
termios raw_mode_of(const termios& found, bool parmrk);

// Puts the tty in `mode` (tcsetattr's `when`); true when it is in that mode
// afterwards. tcsetattr succeeds when any part of a change took, so the
// mode is read back.
bool set_tty_mode(int fd, const termios& mode, int when);

// The tty is a Linux virtual console, whose Ctrl+Pause sends a BREAK.
bool is_virtual_console(int fd);

// $TERM names the Linux console.
bool is_linux_console_name(std::string_view term);

// The screen's traits from $TERM (terminfo's bce; the Linux console's
// cursor codes and bold bright colours) and the locale's character set.
// The bold is told by the name alone: terminfo cannot tell it (xterm's
// entry has 8 colours too, and draws SGR 90-97 as colours of their own).
TerminalTraits traits_of_terminal(std::string_view term, bool utf8);

}  // namespace vballs::posix
