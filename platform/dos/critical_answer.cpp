#include "platform/dos/critical_answer.h"

namespace vballs::dos {

CriticalAnswer critical_answer(std::uint8_t ah, std::uint8_t failures, bool fail_known) {
  if (!fail_known) return CriticalAnswer::ignore;
  if (ah & kFailAllowed) return CriticalAnswer::fail;
  if (ah & kIgnoreAllowed) return CriticalAnswer::ignore;
  if ((ah & kRetryAllowed) && failures <= kCriticalRetries) return CriticalAnswer::retry;
  return CriticalAnswer::abort;
}

}  // namespace vballs::dos
