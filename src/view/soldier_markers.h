#pragma once
// The unit markers drawn on the ground before the 3D world: selected, friendly
// and enemy units on coloured squares, guns and vehicles on a shadow, fallen
// men on a blood mark, and the selected group's order at its goal.
//
// The controller keeps no per-unit state: every frame it asks its source for
// the battle's units as MarkerUnit views (list order) and the selection. Until
// the battle model installs a source nothing is drawn. Order arrows of a defend
// order come from the order-arrow pool the battle screen installs.

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/gfx/types.h"
#include "platform/kit/types.h"
#include "view/render_list.h"

namespace kit
{
struct Texture;
}

// What the markers read of one unit.
struct MarkerUnit
{
    std::int32_t slot = -1, team = -1, group = -1;
    std::int32_t side = 0;
    std::int32_t kind = 0;  // 0 infantry, 2 vehicle, others guns
    float heading = 0.0f;
    std::int32_t rank = 0;
    std::int32_t displayedCondition = 0;  // 3 or more: fallen or knocked out
    bool visible = true, outOfPlay = false;
    std::int32_t building = -1;
    bool withinViewDistance = true;
    kit::V3 position{};              // of its current model
    kit::V3 at{0, 0, 1};             // the model root's world at vector
    std::int32_t fallDirection = 0;  // steps of 30 degrees
    float fallDistance = 0.0f;
    std::int32_t bloodVariant = 0;  // 0..5
    float footprint[2] = {0, 0};    // guns and vehicles: the vehicle row's two footprint values
};

// A group's order in force, as the markers show it.
struct MarkerOrder
{
    std::int32_t kind =
        -1;  // 0 assault, 1 march, 2 cautious, 3 defend, 4 smoke, 5 fire at group, 6 fire at location
    kit::V3 point{};
    kit::V3 groupCentre{};
    float facingDegrees = 0.0f;
    float range = 0.0f;
    std::int32_t targetGroup = -1;
    bool targetExists = false;
    kit::V3 targetCentre{};
};

struct MarkerFrame
{
    bool battleRunning = false;
    // The battle's selection entries; -2: level unused, -1: the selected soldier's own.
    std::int32_t selectedSoldier = -2, selectedTeam = -2, selectedGroup = -2;
    // The input controller's selected soldier, or null when none is selected.
    const MarkerUnit* selectedUnit = nullptr;
    std::int32_t localSide = 0;
    bool markersForAll = true, bloodMarks = true;
    bool highlighting = false;
    bool orderBeingPlaced = false;
    bool landLoaded = true;
    std::vector<MarkerUnit> units;
    // The order of a group by slot (false: none).
    std::function<bool(std::int32_t group, MarkerOrder&)> groupOrder;
};

// The order-arrow pool of the battle screen. Allocate answers the pool size when it is full.
struct OrderArrowPool
{
    static constexpr int kSize = 32;
    std::function<int()> allocate;
    std::function<void(int, const kit::V3&)> setStart, setEnd;
    std::function<void(int, int)> setColour;
    // Draws the arrow with ordinary alpha blending instead of adding light.
    std::function<void(int)> clearAdditive;
    std::function<void(int)> build;
};

class SoldierDataGraphicsController final : public Renderable
{
public:
    SoldierDataGraphicsController();
    ~SoldierDataGraphicsController();

    void SetSource(std::function<void(MarkerFrame&)> source) { source_ = std::move(source); }
    void SetArrowPool(OrderArrowPool pool) { arrows_ = std::move(pool); }

    void Render() override;
    std::int32_t GetDrawnCount() override { return 0; }

    // One square drawn (for tests): texture number, world transform.
    struct Drawn
    {
        int texture;
        gfx::Matrix4 world;
        bool depthTested = false;  // units inside buildings
    };
    // Fills `out` with what Render would draw for the frame, in order; arrows go to the pool.
    void Plan(const MarkerFrame& frame, std::vector<Drawn>& out);
    // The same for the frame its source gives now (nothing without a source).
    void PlanFromSource(std::vector<Drawn>& out);

    std::int32_t arrowNumbers[8] = {};
    std::int32_t arrowCount = 0;
    bool arcShown = false;

private:
    void DrawUnitMarker(const MarkerFrame& f, const MarkerUnit& u, int textureCase, float lift,
                        std::vector<Drawn>& out);
    bool depthPass_ = false;
    void DrawVehicleShadow(const MarkerUnit& u, int texture, float lift, std::vector<Drawn>& out);
    void DrawGroupOrder(const MarkerFrame& f, const MarkerUnit& u, std::vector<Drawn>& out);

    std::function<void(MarkerFrame&)> source_;
    OrderArrowPool arrows_;
    kit::Texture* textures_[22] = {};
};
