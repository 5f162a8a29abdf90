#pragma once
// The classes that go through object streams (network messages, orders,
// scenario data, soldiers, options, the computer player's records), each under
// its stream name.

namespace HB_Net
{
// Registers them in their fixed order; calling it again changes nothing. It is
// called once from above, before anything is read: by the program's start-up,
// the tools' mains and the test and benchmark programs. Nothing of the game
// registers lazily, so what a program can read never depends on which of its
// parts ran first.
void RegisterCommonClasses();
}  // namespace HB_Net
