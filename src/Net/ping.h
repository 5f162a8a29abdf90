#pragma once
// The watchdog's keep-alive and the host's random seed. Pings are sent
// directly, never queued; a seed travels in every merged host frame so both
// machines reseed at the same place of the same frame.

#include <cstdint>

#include "Net/event.h"

namespace HB_Net
{

class Ping : public EventOf<Ping>
{
public:
    static const HB_Util::ClassDescriptor ClassInfo;

    static constexpr std::int32_t kReply = -1;
    // An answer from a machine that holds its next frame ready (its turn held
    // for its own work, as for cover cells): the wait for its frame is its
    // doing, not a dead connection's.
    static constexpr std::int32_t kHoldingReply = -2;

    Ping() = default;
    Ping(std::int32_t eventPhase, std::int64_t eventTurn, std::int32_t eventPlayer, std::int32_t pingSequence)
        : EventOf(eventPhase, eventTurn, eventPlayer), sequence(pingSequence)
    {
    }

    template <class Archive>
    void Serialize(Archive& ar)
    {
        Event::Serialize(ar);
        ar.Value(sequence);
    }

    // The watchdog's expiry count; kReply and kHoldingReply mark an answer.
    std::int32_t sequence = kReply;
};

class SeedRandom : public EventOf<SeedRandom>
{
public:
    static const HB_Util::ClassDescriptor ClassInfo;

    SeedRandom() = default;
    SeedRandom(std::int32_t eventPhase, std::int64_t eventTurn, std::int32_t eventPlayer,
               std::int32_t randomSeed)
        : EventOf(eventPhase, eventTurn, eventPlayer), seed(randomSeed)
    {
    }

    template <class Archive>
    void Serialize(Archive& ar)
    {
        Event::Serialize(ar);
        ar.Value(seed);
    }

    // Seeds `rand`, then the kit's generator, with the seed.
    void Execute() override;

    std::int32_t seed = 0;
};

}  // namespace HB_Net
