// vballs_posix_screen KEYS: the screen that the POSIX build shows for the
// redirected input KEYS (C escapes: \r, \xNN), run in a pseudo-terminal and
// read through libvterm as the DOSBox screen tests read it, printed as JSON
// for the browser tests:
//   {"cells": [[code, attribute], ...2000 of them, row by row],
//    "cursor": {"row": R, "column": C}}
// code is the glyph's code page 437 byte (63, "?", for a glyph outside it).

#include <cstdio>
#include <iostream>
#include <string>

#include "platform/posix/terminal/cp437.h"
#include "tests/e2e/screen_session.h"

namespace {

using namespace vballs;

std::string unescape(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
    } else if (text[i + 1] == 'r') {
      out += '\r';
      ++i;
    } else if (text[i + 1] == 'x' && i + 3 < text.size()) {
      out += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else {
      out += text[++i];
    }
  }
  return out;
}

// Code 0 and 255 show blank as the space does: a blank is the space.
int cp437_code(char32_t glyph) {
  if (glyph == U' ') return ' ';
  for (int code = 1; code < 256; ++code) {
    if (posix::cp437_code_point(static_cast<std::uint8_t>(code)) == glyph) return code;
  }
  return '?';
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: vballs_posix_screen KEYS\n";
    return 2;
  }
  e2e::ScreenSession posix(e2e::InputKind::pipe);
  e2e::PtySession& session = posix.session();
  if (!session.start()) {
    std::cerr << session.describe() << "\n";
    return 1;
  }
  session.type(unescape(argv[1]));
  session.close_input();
  if (!session.wait_exit()) {
    std::cerr << "still running\n" << session.describe() << "\n";
    return 1;
  }
  const e2e::VtermScreen& screen = session.screen();
  std::string json = "{\"cells\": [";
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      test_support::ScreenCell cell = screen.cell(row, column);
      if (row > 1 || column > 1) json += ",";
      json += "[" + std::to_string(cp437_code(cell.glyph)) + "," +
              std::to_string(cell.attribute()) + "]";
    }
  }
  json += "], \"cursor\": {\"row\": " + std::to_string(screen.cursor().row) +
          ", \"column\": " + std::to_string(screen.cursor().column) + "}}\n";
  std::fputs(json.c_str(), stdout);
  return 0;
}
