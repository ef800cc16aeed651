/*
 * Computes and applies tty modes, and gathers a terminal's traits from its device and name.
 * raw_mode_of only derives a mode from the one found; it takes effect when passed to set_tty_mode.
 */
#include "platform/posix/terminal/tty_mode.h"

#include <sys/ioctl.h>

#include <string>

extern "C" {
#include <unibilium.h>  // a C header without C++ guards
}

#if __has_include(<linux/kd.h>)
#include <linux/kd.h>
#endif

namespace vballs::posix {
namespace {

// Covers every field raw_mode_of changes, and the output flags. A difference in c_cflag or in
// another control character does not count as a failure.
bool same_mode(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
         a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}

}  // namespace

bool set_tty_mode(int fd, const termios& mode, int when) {
  if (::tcsetattr(fd, when, &mode) != 0) return false;
  termios now{};
  return ::tcgetattr(fd, &now) == 0 && same_mode(now, mode);
}

termios raw_mode_of(const termios& found, bool parmrk) {
  termios raw = found;
  raw.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  // PARMRK is cleared with the rest first, so that the result depends on the argument and not on
  // the mode found.
  if (parmrk) raw.c_iflag |= PARMRK;
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  // A read returns as soon as one byte is there, with no timer.
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

bool is_virtual_console(int fd) {
#ifdef KDGKBTYPE
  char type = 0;
  return ::ioctl(fd, KDGKBTYPE, &type) == 0;
#else
  (void)fd;
  return false;
#endif
}

bool is_linux_console_name(std::string_view term) {
  // linux, linux-16color, linux2.6 and the other entries for it.
  return term.starts_with("linux");
}

TerminalTraits traits_of_terminal(std::string_view term, bool utf8) {
  TerminalTraits traits;
  traits.utf8 = utf8;
  traits.linux_console = is_linux_console_name(term);
  traits.bright_is_bold = traits.linux_console;
  if (!term.empty()) {
    std::string name(term);
    // Without a terminfo entry, back_colour_erase keeps its default.
    if (unibi_term* entry = unibi_from_term(name.c_str())) {
      traits.back_colour_erase = unibi_get_bool(entry, unibi_back_color_erase) > 0;
      unibi_destroy(entry);
    }
  }
  return traits;
}

}  // namespace vballs::posix
