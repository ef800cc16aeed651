#pragma once

// The Linux console's colours: how the kernel's terminal turns SGR
// sequences into the VGA attribute of the cells it draws, told to a
// terminal emulator in sequences that it takes alike.
//
// The console keeps a colour byte (foreground and background 0-7 in the
// PC's numbering), an intensity and a blink flag. 30-37 and 40-47 set the
// colours and keep the rest; 90-97 set the colour and the bold, 100-107 only
// the background's colour (there is no bright background); only 0 and 22
// clear the bold, 2 is half-bright (dark grey). The attribute drawn is the
// colour byte with the bold's 0x08 and the blink's 0x80 toggled in: a
// bright colour is the dark one in bold.

#include <cstdint>
#include <string>
#include <string_view>

namespace vballs::test_support {

class LinuxConsoleColours {
 public:
  // The bytes with every SGR sequence (CSI ... m) replaced by one that
  // states the whole attribute the console would draw with from there on:
  // a reset, the foreground (30-37 or 90-97), the background (40-47) and
  // blink; grey on black, the console's default, as a bare reset.
  // Everything else passes as it is. A sequence cut off at the end waits
  // for the next call.
  std::string translate(std::string_view bytes);

  // The attribute (PC numbering: blink 0x80, background 0x70, foreground
  // 0x0F) the console draws characters with now.
  std::uint8_t attribute() const;

 private:
  enum class Intensity { normal, bold, half };
  void apply_sgr(std::string_view parameters);

  std::uint8_t colour_ = 0x07;  // the console's default: grey on black
  Intensity intensity_ = Intensity::normal;
  bool blink_ = false;
  bool reverse_ = false;
  std::string pending_;  // an unfinished escape sequence
};

}  // namespace vballs::test_support
