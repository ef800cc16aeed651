#pragma once

// The layout of SCREEN.DAT, which DUMP.COM writes and the tests read.
//
// (int 23h and 24h need no look: DOS puts them back from the PSP.)

#include <cstddef>

namespace vballs::dos_test {

inline constexpr std::size_t kScreenBytes = 4000;  // 25 rows of 80 cells: code, attribute

// The bytes after the screen.
enum BiosByte : std::size_t {
  kMode,          // 0040:0049, the video mode
  kColumns,       // 0040:004A, low byte
  kRowsLessOne,   // 0040:0084
  kCursorColumn,  // 0040:0050 + 2 * page, from 0
  kCursorRow,     // from 0
  kCursorEnd,     // 0040:0060, the cursor's last scan line (CL)
  kCursorStart,   // 0040:0061 (CH); bit 5: hidden
  kModeControl,   // 0040:0065; bit 5: blinking, not bright backgrounds
  kRan,           // 1 when EXEC ran VBALLS.COM
  kExitCode,      // its exit code
  // What VBALLS.COM gave back. DUMP.COM switches DOS's Ctrl+Break checking
  // on before it, so that a launcher which leaves it off shows.
  kBreakChecking,  // 1: on after the run
  kVectorsKept,    // 1: int 8, 9, 15h and 1Bh as before the run
  kTimerNormal,    // 1: PIT channel 0 counts from 65536 again, not 2048
  // With DUMP.COM's CRIT switch: how often VBALLS.COM's critical-error
  // handler was called, and its last answer (AL; FFh: never called).
  kCriticalCalls,
  kCriticalAnswer,
  kBiosBytes,
};

inline constexpr std::size_t kDumpBytes = kScreenBytes + kBiosBytes;

}  // namespace vballs::dos_test
