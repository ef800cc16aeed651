#pragma once

// Timer slack makes the kernel round a thread's sleeps up by 50 us; the
// player's waits, and a paced audio callback's, are meant to end on their
// deadline.

namespace vballs::posix {

// For the calling thread.
void sleep_precisely();

}  // namespace vballs::posix
