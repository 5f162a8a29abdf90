#pragma once
// What the player sees of one waypoint while an order is being placed: the
// arrows of one order shape between a start and an end point, from a pool of
// 80 sets. The order controller takes a set per waypoint, moves its end with
// the mouse and gives it back; the sets place their arrows through the arrow
// renderer, which must outlive the manager.

#include <array>
#include <cstdint>
#include <functional>

#include "platform/kit/types.h"

class ArrowGraphicsClass;
class soldier;

enum OrderShape : std::int32_t
{
    ORDER_SHAPE_NONE = -1,
    ORDER_SHAPE_ASSAULT = 1,
    ORDER_SHAPE_MARCH = 2,
    ORDER_SHAPE_CAUTION = 3,
    ORDER_SHAPE_FIRE = 4,
    ORDER_SHAPE_DEFEND = 5,
    ORDER_SHAPE_SMOKE = 6,
    ORDER_SHAPE_TARGET = 7,
    ORDER_SHAPE_DEPLOY = 8
};

// How the fire arrow learns what the ordering unit can see. Either part may be
// empty: no support weapon, and a line that is clear all the way.
struct FireLineQuery
{
    // True when the owner's team has an able member with a support weapon;
    // then its range and its greatest range value.
    std::function<bool(const soldier* owner, float& range, float& greatest)> supportWeapon;
    // The sight trace from start to end: true when it reached the end. t[0-2]
    // are the distances in terrain cells where the summed obscuration passed
    // thresholds 0-2, t[3] where the line was stopped; each stays 0 otherwise.
    std::function<bool(const soldier* owner, const kit::V3& start, const kit::V3& end,
                       const std::array<std::int32_t, 4>& thresholds, std::array<float, 4>& t)>
        trace;
};

struct OrderGraphicSet
{
    static constexpr int kMaxArrows = 30;
    static constexpr int kSegments = 5;

    OrderGraphicSet();
    // Splits the fire line into its five coloured segments (splitPoints) and
    // returns the segment count (always 5). Null query: the line is clear.
    std::int32_t SplitAttackArrow(std::int32_t t0, std::int32_t t1, std::int32_t t2, std::int32_t t3,
                                  const FireLineQuery* query);

    std::int32_t segmentCount = 0;
    kit::V3 splitPoints[kSegments] = {};
    std::int32_t shape = ORDER_SHAPE_NONE;
    std::int32_t arrowCount = 0;
    std::int32_t arrowIndex[kMaxArrows];
    const soldier* owner = nullptr;  // not owned; may be null
    kit::V3 start{0, 0, 0};
    kit::V3 end{0, 0, 0};
    std::uint8_t inUse = 0;
};

class OrderGraphicsManager
{
public:
    static constexpr int kSetCount = 80;

    explicit OrderGraphicsManager(ArrowGraphicsClass& arrows);
    // Releases every set still taken, so their arrows go back to the pool.
    ~OrderGraphicsManager();
    OrderGraphicsManager(const OrderGraphicsManager&) = delete;
    OrderGraphicsManager& operator=(const OrderGraphicsManager&) = delete;

    // The lowest free set, or null when all 80 are taken. With an owner the
    // start becomes the owner's position. End and arrows are set by Build.
    OrderGraphicSet* Take(const soldier* owner, std::int32_t shape);
    // Frees the set's arrows and the set; a set not from this pool or not in use is ignored.
    void Release(OrderGraphicSet* set);
    // Allocates and places the arrows of the set's shape (shapes 1-8).
    void Build(OrderGraphicSet* set);
    // Re-places the arrows after start or end moved; nothing when dt is exactly 0.
    void Update(OrderGraphicSet* set, float dt);

    std::int32_t InUseCount() const { return inUseCount; }
    OrderGraphicSet& Set(int index) { return sets_[index]; }
    // The fire arrow's sight source (the battle installs it; empty: clear lines).
    void SetFireLineQuery(FireLineQuery query) { fireLine_ = std::move(query); }

private:
    bool Owns(const OrderGraphicSet* set) const;
    void Place(OrderGraphicSet& set, bool allocate);
    void PlaceArrow(OrderGraphicSet& set, int slot, bool allocate, bool alpha, const kit::V3& from,
                    const kit::V3& to, std::int32_t colour);

    ArrowGraphicsClass& arrows_;
    OrderGraphicSet sets_[kSetCount];
    std::int32_t inUseCount = 0;
    FireLineQuery fireLine_;
};
