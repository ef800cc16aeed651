#include "platform/posix/tty_mode.h"

#include <sys/ioctl.h>

#include <cstring>
#include <string>

extern "C" {
#include <unibilium.h>  // a C header without C++ guards
}

#if __has_include(<linux/kd.h>)
#include <linux/kd.h>
#endif

namespace vballs::posix {
namespace {

// terminfo's extended Se, taken only as a plain escape sequence (no
// padding, no parameters).
std::string cursor_style_reset_of(const unibi_term* entry) {
  for (std::size_t i = 0; i < unibi_count_ext_str(entry); ++i) {
    const char* name = unibi_get_ext_str_name(entry, i);
    const char* value = unibi_get_ext_str(entry, i);
    if (name == nullptr || value == nullptr || std::strcmp(name, "Se") != 0) continue;
    const std::string_view sequence(value);
    if (!sequence.starts_with('\x1b') || sequence.find_first_of("$%") != std::string_view::npos)
      return {};
    return std::string(sequence);
  }
  return {};
}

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
  if (parmrk) raw.c_iflag |= PARMRK;
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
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
  return term == "linux" || term.starts_with("linux-");
}

TerminalTraits traits_of_terminal(std::string_view term, bool utf8) {
  TerminalTraits traits;
  traits.utf8 = utf8;
  traits.linux_console = is_linux_console_name(term);
  if (!term.empty()) {
    std::string name(term);
    if (unibi_term* entry = unibi_from_term(name.c_str())) {
      traits.back_colour_erase = unibi_get_bool(entry, unibi_back_color_erase) > 0;
      traits.default_cursor_style = cursor_style_reset_of(entry);
      unibi_destroy(entry);
    }
  }
  return traits;
}

}  // namespace vballs::posix
