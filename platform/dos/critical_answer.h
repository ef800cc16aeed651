#pragma once

// What the critical-error handler (int 24h) answers DOS. The run handles
// every disk and device failure itself, so the answer is never a question to
// the player: the failure is handed back to the call that met it wherever
// DOS allows that, and the program is ended only where DOS allows nothing
// else.

#include <cstdint>

namespace vballs::dos {

// The answers, as AL takes them.
enum class CriticalAnswer : std::uint8_t {
  ignore = 0,  // the call goes on as if it had succeeded
  retry = 1,
  abort = 2,  // DOS ends the program
  fail = 3,   // the call fails with error 83 (DOS 3.1 and later)
};

// From DOS 3.1 on, AH tells which answers DOS takes for this failure.
inline constexpr std::uint8_t kFailAllowed = 0x08;
inline constexpr std::uint8_t kRetryAllowed = 0x10;
inline constexpr std::uint8_t kIgnoreAllowed = 0x20;

// How often one call is retried where neither Fail nor Ignore is allowed: a
// drive that is not ready may become ready, but not while the run waits.
inline constexpr std::uint8_t kCriticalRetries = 3;

// `ah` as DOS gave it, `failures` the handler's calls for this one DOS call
// (1 the first time), `fail_known` whether DOS is 3.1 or later. Fail where
// allowed, else Ignore, else Retry up to kCriticalRetries times, else Abort.
// Before DOS 3.1 the bits mean nothing, Fail does not exist and Ignore is
// always taken.
CriticalAnswer critical_answer(std::uint8_t ah, std::uint8_t failures, bool fail_known);

}  // namespace vballs::dos
