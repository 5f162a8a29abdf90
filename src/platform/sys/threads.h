#pragma once
// Threads that work behind the game.

#include <thread>

namespace sys
{

// Lowers the calling thread to the lowest priority the system gives (the
// idle scheduling class; where that is refused, the nicest value), so that
// background work runs only where the game's threads leave a core.
void LowerThisThreadPriority();
// Back to the normal class and priority, where the system allows a thread to
// raise its own (privileged, or a nice limit that permits it); otherwise
// nothing happens.
void RestoreThisThreadPriority();
// Moves another thread lowered by LowerThisThreadPriority back to the normal
// class (its nice value stays: only privilege may lower that again), so that
// a thread told to stop gets a share of a busy core to end on.
void LiftFromIdleClass(std::thread& thread);
// Moves another thread into the idle class or back to the normal one, where
// the system allows it; a thread lowered by its nice value alone keeps it.
void SetIdleClass(std::thread& thread, bool idle);
// The thread runs in the idle class now.
bool InIdleClass(std::thread& thread);

}  // namespace sys
