// What the local player's screen draws of a unit: render flags per atomic, the
// level-of-detail distance, the view-distance cut and the crew figures of a
// vehicle by its hatch. Drawing only: nothing here is read by the battle, and
// none of it enters the state hash (each machine draws for its own player).
#include <cmath>

#include "env/view/environment.h"
#include "env/world/clump_wrapper.h"
#include "platform/kit/model.h"
#include "platform/kit/world.h"
#include "scenario/soldier.h"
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

bool soldier::within_view_distance()
{
    ClumpWrapperClass* w = current_wrapper();
    kit::Clump* clump = w ? w->GetClump() : nullptr;
    if (clump) kit::ClumpSetLODDistance(clump, kFarAway);
    float camera[3] = {};
    GetEnvironmentCameraPosition(camera);
    const float dx = position.x - camera[0], dy = position.y - camera[1], dz = position.z - camera[2];
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    const float limit = current_options ? current_options->view_distance : 100.0f;
    if (!(d <= limit)) return false;
    if (clump) kit::ClumpSetLODDistance(clump, d);
    return true;
}

void soldier::apply_render_flags()
{
    ClumpWrapperClass* w = current_wrapper();
    kit::Clump* clump = w ? w->GetClump() : nullptr;
    if (!clump) return;
    const vehicle* v = kind != SOLDIER_MAN ? get_vehicle() : nullptr;
    // A vehicle's crew shows while its hatch is open or once it is knocked out; a gun's
    // crew goes with the gun when it is abandoned.
    bool crewShown = true;
    if (v && kind == SOLDIER_VEHICLE) crewShown = v->hatch_open != 0 || life_state >= 3;
    if (v && kind == SOLDIER_GUN) crewShown = !v->abandoned();
    for (kit::Atomic* a : clump->Atomics())
    {
        std::uint32_t f = rendered ? kDrawnAndHit : kHitOnly;
        if (v && listed(v->hidden_atomics, 2, a))
            f = 0;
        else if (v && rendered && !crewShown && listed(v->crew_figures, v->crew_figure_count, a))
            f = 0;
        a->flags = f;
    }
}
