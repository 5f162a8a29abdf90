/*
 * Defines the shared flag for the Space key, initially not held.
 */
#include "view/markers_state.h"

std::uint8_t SpaceKeyHeld = 0;
