#include "platform/kit/random.h"

namespace kit
{
namespace
{
std::uint32_t g_state = 0;
}

void RandomSeed(std::uint32_t seed)
{
    g_state = seed;
}

std::uint32_t Random()
{
    g_state += 0x9E3779B9u;
    std::uint32_t z = g_state;
    z ^= z >> 16;
    z *= 0x85EBCA6Bu;
    z ^= z >> 13;
    z *= 0xC2B2AE35u;
    z ^= z >> 16;
    return z;
}

std::uint32_t RandomState()
{
    return g_state;
}

}  // namespace kit
