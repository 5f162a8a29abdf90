// Linked into every benchmark program that links the game: fills the class
// registry once before main, as the program's start-up does. The registry and
// the class descriptors are built on first use or at compile time, so this may
// run before any other initialiser.
#include "Net/class_registration.h"

namespace
{
[[maybe_unused]] const bool registered = (HB_Net::RegisterCommonClasses(), true);
}  // namespace
