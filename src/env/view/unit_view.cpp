#include "env/view/unit_view.h"

#include <cmath>

#include "env/view/environment.h"
#include "env/world/clump_wrapper.h"
#include "platform/kit/model.h"
#include "platform/kit/world.h"
#include "scenario/soldier.h"
#include "sim/unit_models.h"
#include "sim/vehicle.h"
#include "util/options.h"

namespace
{
constexpr std::uint32_t kDrawnAndHit = kit::kAtomicCollisionTest | kit::kAtomicRender;  // 5
constexpr std::uint32_t kHitOnly = kit::kAtomicCollisionTest;                           // 1
constexpr float kFarAway = 45678.0f;

// Compares addresses only: a part table may still name atomics of a clump that is gone.
template <std::size_t N>
bool listed(kit::Atomic* const (&table)[N], int count, const kit::Atomic* a)
{
    for (int i = 0; i < count && i < static_cast<int>(N); ++i)
        if (table[i] == a) return true;
    return false;
}
}  // namespace

bool UnitWithinViewDistance(soldier& unit)
{
    ClumpWrapperClass* w = unit.current_wrapper();
    kit::Clump* clump = w ? w->GetClump() : nullptr;
    if (clump) kit::ClumpSetLODDistance(clump, kFarAway);
    float camera[3] = {};
    GetEnvironmentCameraPosition(camera);
    const float dx = unit.position.x - camera[0], dy = unit.position.y - camera[1],
                dz = unit.position.z - camera[2];
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    const float limit = current_options ? current_options->view_distance : 100.0f;
    if (!(d <= limit)) return false;
    if (clump) kit::ClumpSetLODDistance(clump, d);
    return true;
}

void ApplyUnitRenderFlags(soldier& unit)
{
    ClumpWrapperClass* w = unit.current_wrapper();
    kit::Clump* clump = w ? w->GetClump() : nullptr;
    if (!clump) return;
    const vehicle* v = unit.kind != SOLDIER_MAN ? unit.get_vehicle() : nullptr;
    // A vehicle's crew shows while its hatch is open or once it is knocked out; a gun's
    // crew goes with the gun when it is abandoned.
    bool crewShown = true;
    if (v && unit.kind == SOLDIER_VEHICLE) crewShown = v->hatch_open != 0 || unit.life_state >= 3;
    if (v && unit.kind == SOLDIER_GUN) crewShown = !v->abandoned();
    for (kit::Atomic* a : clump->Atomics())
    {
        std::uint32_t f = unit.rendered ? kDrawnAndHit : kHitOnly;
        if (v && listed(v->hidden_atomics, 2, a))
            f = 0;
        else if (v && unit.rendered && !crewShown && listed(v->crew_figures, v->crew_figure_count, a))
            f = 0;
        a->flags = f;
    }
}

void ShowUnit(soldier& unit)
{
    if (unit.crew_role == 1) return;
    // The view-distance cut only affects drawing; a vehicle's crew follows its hatch each tick.
    const bool draw = unit.shown && UnitWithinViewDistance(unit);
    if (draw != unit.rendered || unit.kind != SOLDIER_MAN)
    {
        unit.rendered = draw;
        ApplyUnitRenderFlags(unit);
    }
    // The tick leaves the skeleton unposed: posed here for a man who is drawn.
    if (unit.rendered) pose_unit_models(unit);
}
