#pragma once
// The simulation's random generators and the utility start-up that seeds them.
//
// `rand`/`srand` are the program's own, never the C library's, so that two
// machines and a replay draw the same numbers: 32-bit state,
// state = state * 214013 + 2531011, result (state >> 16) & 0x7FFF. Only
// simulation code draws from them (and from the kit's generator); drawing-only
// randomness uses the presentation generator, whose draws depend on the camera
// and the local player and must not move the simulation's streams.
// Everything here runs on the main thread.

#include <cstdint>

#include "util/object.h"

namespace HB_Util
{

inline constexpr int kRandMax = 32767;

// Draws the next number, 0 to kRandMax.
int rand();
void srand(std::uint32_t seed);
// The whole generator state, for state hashes and save/restore in tests.
std::uint32_t GetRandState();
void SetRandState(std::uint32_t state);

// Seeds the 3D kit's random generator, which the battle draws from too, and
// remembers the seed (GetKitRandomSeed).
void SeedKitRandom(std::uint32_t seed);
std::uint32_t GetKitRandomSeed();

// The seed of a program start from the performance timer's milliseconds at the
// seeding point. That timer counts from the program's first clock reading, and
// start-up reaches the seeding after about the same time on every start, so the
// wall clock's milliseconds go in too: each start draws other numbers.
std::uint32_t StartSeed(std::int64_t performanceMs);

// The presentation generator: same algorithm, its own state.
int PresentationRand();
void PresentationSRand(std::uint32_t seed);

// The utility core's object between Init and Shutdown; never streamed, so not registered.
class Random : public Object
{
public:
    static const ClassDescriptor ClassInfo;
    const ClassDescriptor* GetClass() const override { return &ClassInfo; }
};

// Start-up: registers the common classes, creates the Random object, reads
// the millisecond clock twice and seeds `rand` with the second reading and the
// kit's generator with the first. Always true. Call once, before the turn
// engine is created.
bool Init();
// Deletes the Random object. Always true; harmless without Init.
bool Shutdown();
// The object between Init and Shutdown, else null.
Random* GetRandomObject();

}  // namespace HB_Util
