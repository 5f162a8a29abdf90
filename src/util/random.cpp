#include "util/random.h"

#include <new>

#include "platform/kit/random.h"
#include "platform/sys/clock.h"

namespace HB_Util
{
namespace
{
std::uint32_t randState = 1;
std::uint32_t presentationState = 1;
std::uint32_t kitSeed = 0;
Random* randomObject = nullptr;

int Step(std::uint32_t& state)
{
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 0x7FFFu);
}
}  // namespace

const ClassDescriptor Random::ClassInfo{&Object::ClassInfo, "Random"};

int rand()
{
    return Step(randState);
}

void srand(std::uint32_t seed)
{
    randState = seed;
}

std::uint32_t GetRandState()
{
    return randState;
}

void SetRandState(std::uint32_t state)
{
    randState = state;
}

void SeedKitRandom(std::uint32_t seed)
{
    kitSeed = seed;
    kit::RandomSeed(seed);
}

std::uint32_t GetKitRandomSeed()
{
    return kitSeed;
}

std::uint32_t StartSeed(std::int64_t performanceMs)
{
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(performanceMs)) +
           static_cast<std::uint32_t>(static_cast<std::uint64_t>(sys::EpochMilliseconds()));
}

int PresentationRand()
{
    return Step(presentationState);
}

void PresentationSRand(std::uint32_t seed)
{
    presentationState = seed;
}

bool Init()
{
    if (!randomObject)
    {
        randomObject = new (std::nothrow) Random;
        if (!randomObject) return true;  // nothing seeded, as start-up expects
        randomObject->AddRef();
    }
    const std::uint32_t first = sys::Milliseconds();
    const std::uint32_t second = sys::Milliseconds();
    srand(second);
    SeedKitRandom(first);
    PresentationSRand(first ^ 0x5A5A5A5Au);
    return true;
}

bool Shutdown()
{
    if (randomObject)
    {
        Random* object = randomObject;
        randomObject = nullptr;
        object->Release();
    }
    return true;
}

Random* GetRandomObject()
{
    return randomObject;
}

}  // namespace HB_Util
