#include "tests/support/linux_console_colours.h"

#include <vector>

namespace vballs::test_support {

namespace {

// The PC numbers its colours blue, green, red (bits 0, 1, 2); ANSI numbers
// them red, green, blue. The swap is its own inverse.
int swap_red_blue(int colour) {
  return (colour & 0x0A) | ((colour & 1) << 2) | ((colour & 4) >> 2);
}

// The console's default, grey on black, goes as the emulator's default.
void append_sgr(std::string& out, std::uint8_t attr) {
  if (attr == 0x07) {
    out += "\x1b[0m";
    return;
  }
  const int foreground = ((attr & 0x08) ? 90 : 30) + swap_red_blue(attr & 7);
  const int background = 40 + swap_red_blue((attr >> 4) & 7);
  out += "\x1b[0;" + std::to_string(foreground) + ";" + std::to_string(background);
  if (attr & 0x80) out += ";5";
  out += 'm';
}

}  // namespace

std::uint8_t LinuxConsoleColours::attribute() const {
  int attr = colour_;
  if (intensity_ == Intensity::half) attr = (attr & 0xF0) | 0x08;
  if (reverse_) attr = (attr & 0x88) | (((attr >> 4) | (attr << 4)) & 0x77);
  if (blink_) attr ^= 0x80;
  if (intensity_ == Intensity::bold) attr ^= 0x08;
  return static_cast<std::uint8_t>(attr);
}

void LinuxConsoleColours::apply_sgr(std::string_view parameters) {
  std::vector<int> numbers{0};
  for (char c : parameters) {
    if (c == ';') {
      numbers.push_back(0);
    } else {
      numbers.back() = numbers.back() * 10 + (c - '0');
    }
  }
  for (int n : numbers) {
    if (n >= 90 && n <= 97) {
      intensity_ = Intensity::bold;
      n -= 60;
    } else if (n >= 100 && n <= 107) {
      n -= 60;
    }
    if (n == 0) {
      colour_ = 0x07;
      intensity_ = Intensity::normal;
      blink_ = false;
      reverse_ = false;
    } else if (n == 1) {
      intensity_ = Intensity::bold;
    } else if (n == 2) {
      intensity_ = Intensity::half;
    } else if (n == 22) {
      intensity_ = Intensity::normal;
    } else if (n == 5) {
      blink_ = true;
    } else if (n == 25) {
      blink_ = false;
    } else if (n == 7) {
      reverse_ = true;
    } else if (n == 27) {
      reverse_ = false;
    } else if (n >= 30 && n <= 37) {
      colour_ = static_cast<std::uint8_t>((colour_ & 0xF0) | swap_red_blue(n - 30));
    } else if (n == 39) {
      colour_ = static_cast<std::uint8_t>((colour_ & 0xF0) | 0x07);
    } else if (n >= 40 && n <= 47) {
      colour_ = static_cast<std::uint8_t>((colour_ & 0x0F) | (swap_red_blue(n - 40) << 4));
    } else if (n == 49) {
      colour_ = static_cast<std::uint8_t>(colour_ & 0x0F);
    }
    // The rest (underline, italic, 256 colours) vballs never sends.
  }
}

std::string LinuxConsoleColours::translate(std::string_view bytes) {
  std::string in = pending_;
  in += bytes;
  pending_.clear();
  std::string out;
  std::size_t i = 0;
  while (i < in.size()) {
    if (in[i] != '\x1b') {
      out += in[i++];
      continue;
    }
    if (i + 1 >= in.size()) break;
    if (in[i + 1] != '[') {
      out += in[i++];
      continue;
    }
    std::size_t end = i + 2;
    while (end < in.size() && !(in[end] >= 0x40 && in[end] <= 0x7E)) ++end;
    if (end >= in.size()) break;
    std::string_view sequence(in.data() + i, end + 1 - i);
    std::string_view parameters = sequence.substr(2, sequence.size() - 3);
    if (sequence.back() == 'm' &&
        parameters.find_first_not_of("0123456789;") == std::string_view::npos) {
      apply_sgr(parameters);
      append_sgr(out, attribute());
    } else {
      out += sequence;
    }
    i = end + 1;
  }
  pending_ = in.substr(i);
  return out;
}

}  // namespace vballs::test_support
