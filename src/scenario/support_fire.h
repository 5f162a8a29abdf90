#pragma once
// Artillery, naval gunfire and air strikes called on a point. An order uses
// up one support counter, marks the target with smoke and schedules the whole
// strike as entries of the scenario's support queue: warning speech, aircraft
// sounds and the shots at scattered points. Each tick the entries whose delay
// has passed are fired, the shots through the combat rules' impact.
//
// Every draw comes from the simulation's generator in a fixed order, so both
// machines of a network game schedule the same strike. Main thread only.

#include <cstdint>
#include <vector>

#include "scenario/world_point.h"
#include "util/stopwatch.h"

namespace HB_Util
{
class StateHash;
}
class soldier;

// One queued entry: a shot (weapon row and ammunition type) or a sound (sound
// or speech number with the ordering side, -1 for a plain sound).
class AISupportFireC
{
public:
    AISupportFireC() = default;
    AISupportFireC(const AISupportFireC&) = default;
    AISupportFireC& operator=(const AISupportFireC&) = default;
    virtual ~AISupportFireC();

    std::uint8_t valid = 0;
    std::int32_t weapon_row = -1;
    std::int32_t ammo_type = -1;
    std::int32_t side = -1;
    std::int32_t sound = -1;
    world_point point{-1.0f, -1.0f, -1.0f};
    std::uint32_t delay = 0xFFFFFFFFu;
    IntervalTimer timer;
};

// A binary min-heap on the delay given at queueing (compared unsigned); only
// the first entry is ever examined. It holds at most kMaxEntries: a flood of
// orders from the other machine cannot grow it without end.
class AISupportFireQueueC
{
public:
    static constexpr std::size_t kMaxEntries = 4096;

    virtual ~AISupportFireQueueC() = default;

    // Queues an entry with its timer started now; false when the queue is full.
    bool push(std::int32_t weaponRow, std::int32_t ammoType, std::int32_t side, std::int32_t sound,
              const world_point& point, std::uint32_t delay);
    bool empty() const { return heap_.empty(); }
    std::size_t size() const { return heap_.size(); }
    // The entry with the smallest delay; the queue must not be empty.
    const AISupportFireC& top() const { return heap_.front(); }
    void pop();
    void clear() { heap_.clear(); }
    const std::vector<AISupportFireC>& entries() const { return heap_; }

private:
    std::vector<AISupportFireC> heap_;
};

// The centre moved by up to about 1.5 r on each axis (three draws for x, then
// three for z), put on the ground when it lies on the battlefield (height 0 otherwise).
world_point scatter_point(const world_point& centre, float radius);

// What the strikes reach outside the scenario: the battlefield's extent and
// ground, the smoke marker and the impact of a shot. Null members (and a null
// set) use the battle's own. Tests install recorders. (Sounds and speech go to
// the battle's presentation list.)
struct support_fire_hooks
{
    bool (*on_battlefield)(const world_point& p) = nullptr;
    float (*ground_height)(float x, float z) = nullptr;
    void (*add_smoke_marker)(const world_point& p) = nullptr;
    void (*impact)(std::int32_t weaponRow, std::int32_t ammoType, const world_point& p,
                   soldier* unit) = nullptr;
};
const support_fire_hooks* set_support_fire_hooks(const support_fire_hooks* hooks);

// The queue's entries, in heap order, for the state hash.
void feed_support_queue(const AISupportFireQueueC& queue, HB_Util::StateHash& hash);
