#pragma once
// The classes that go through object streams (network messages, orders,
// scenario data, soldiers, options, the computer player's records), each under
// its stream name.

namespace HB_Net
{
// Registers them in their fixed order; calling it again changes nothing. The
// turn engine's start (Init) calls it, and so does the program's start-up
// before it reads its options, so nothing is read before the names are known.
void RegisterCommonClasses();
}  // namespace HB_Net
