#pragma once

// What the FreeDOS tests look for on VBALLS.COM's screens.

#include <string>
#include <string_view>

#include "tests/dos/dos_game.h"
#include "tests/freedos/qemu_machine.h"

namespace vballs::freedos_test {

inline constexpr std::string_view kPromptText = "Hit <control><break> to abort.";
inline constexpr std::string_view kRefusalText = "Press <enter> to continue...";
inline constexpr std::string_view kKeyGateText = "Press any key to go CRACK some glass!";
inline constexpr std::string_view kHitAnyKey = "Hit any key to return to system";

// The ball-count prompt waits with `reply` typed after its "? ".
inline bool prompt_holds(const dos_test::DumpedScreen& screen, std::string_view reply) {
  std::string row = std::string(36, ' ') + "? " + std::string(reply);
  while (!row.empty() && row.back() == ' ') row.pop_back();
  for (int r = 1; r <= 24; ++r) {
    if (screen.row_text(r) == row && screen.cursor_row() == r) {
      return text_of(screen).find(kPromptText) != std::string::npos;
    }
  }
  return false;
}

inline bool shows(const dos_test::DumpedScreen& screen, std::string_view text) {
  return text_of(screen).find(text) != std::string::npos;
}

}  // namespace vballs::freedos_test
