#pragma once

// An X display of the test's own for real key presses: Xvfb, with its screen
// kept in a file (-fbdir) so that the test can see what DOSBox's window
// shows, and xdotool, whose key presses go through the X server like a
// keyboard's and reach DOSBox's keyboard interrupt (int 9).

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace vballs::dos_test {

namespace fs = std::filesystem;

// Empty when Xvfb and xdotool are installed, else what is missing.
std::string why_x_display_missing();

class XDisplay {
 public:
  explicit XDisplay(fs::path scratch);
  ~XDisplay();  // ends Xvfb (and so does the test's end: child_process.h)
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;

  // False, with the reason in failure(), when Xvfb does not start.
  bool start();
  const std::string& name() const { return name_; }  // ":N"
  const std::string& failure() const { return failure_; }

  // Runs xdotool with these arguments on this display; its output, or none
  // when it failed.
  std::optional<std::string> xdotool(const std::vector<std::string>& arguments) const;
  // Waits for DOSBox's window and gives it the keyboard focus.
  bool focus_dosbox(std::chrono::milliseconds timeout);
  // Presses keys (xdotool's names: "ctrl+Break", "Pause", "Home"), one after
  // another.
  bool key(const std::vector<std::string>& keys) const;
  bool type(const std::string& text) const;

  // The PC colour (0-15) that most of the lit pixels of a text cell of
  // DOSBox's window show, or none when the cell is all black. The window
  // stands at the screen's top left, 8 by 16 pixels a cell (80x25 text at
  // 640x400, no scaler).
  std::optional<int> cell_colour(int row, int column) const;
  // The pixel rows (bit 0 the top one) of a text cell with any lit pixel:
  // where the cursor stands on a blank cell, its shape.
  std::optional<std::uint16_t> lit_rows(int row, int column) const;
  // Waits until the cell shows `colour`.
  bool wait_for_cell(int row, int column, int colour, std::chrono::milliseconds timeout) const;

 private:
  std::optional<std::vector<int>> cell_pixels(int row, int column) const;

  fs::path scratch_;
  std::string name_;
  std::string failure_;
  std::string window_;
  test_support::ChildProcess xvfb_;
};

}  // namespace vballs::dos_test
