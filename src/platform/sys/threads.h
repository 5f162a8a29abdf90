#pragma once
// Threads that work behind the game.

namespace sys
{

// Lowers the calling thread's scheduling priority, so that background work
// gives way to the thread that runs the game; nothing happens where that is
// not allowed.
void LowerThisThreadPriority();
// Back to the normal priority, where the system allows a thread to raise its
// own (privileged, or a nice limit that permits it); otherwise nothing happens.
void RestoreThisThreadPriority();

}  // namespace sys
