/*
 * Cuts the calling thread's timer slack to 1 ns; 0 would restore its default.
 */
#include "platform/posix/sound/precise_sleep.h"

#include <sys/prctl.h>

namespace vballs::posix {

void sleep_precisely() { ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL); }

}  // namespace vballs::posix
