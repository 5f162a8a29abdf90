#pragma once
// Shells in flight.

// Frees every shell in flight (world unload).
void free_shells();
