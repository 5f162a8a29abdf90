#pragma once
// The kit's random generator: the same sequence for the same seed on every
// machine (lockstep). Algorithm: a 32-bit Weyl counter, state += 0x9E3779B9,
// whose value goes through the 32-bit avalanche mix
//   z ^= z >> 16; z *= 0x85EBCA6B; z ^= z >> 13; z *= 0xC2B2AE35; z ^= z >> 16.
// Every 32-bit output appears once per 2^32 draws. The state after
// RandomSeed(s) is s; EngineInit does not reseed.

#include <cstdint>

namespace kit
{

void RandomSeed(std::uint32_t seed);
std::uint32_t Random();
// The state, for the simulation's state hash.
std::uint32_t RandomState();

}  // namespace kit
