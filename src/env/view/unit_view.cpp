#include "env/view/unit_view.h"

#include <array>
#include <cmath>

#include "env/view/environment.h"
#include "env/world/clump_wrapper.h"
#include "platform/kit/frame.h"
#include "platform/kit/model.h"
#include "platform/kit/world.h"
#include "scenario/battle_world.h"
#include "scenario/pose_tilt.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "sim/unit_models.h"
#include "sim/vehicle.h"
#include "util/options.h"

namespace
{
constexpr std::uint32_t kDrawnAndHit = kit::kAtomicCollisionTest | kit::kAtomicRender;  // 5
constexpr std::uint32_t kHitOnly = kit::kAtomicCollisionTest;                           // 1
constexpr float kFarAway = 45678.0f;

std::array<UnitViewRecord, kSoldierSlots> records;
UnitViewRecord spare;

// Compares addresses only: a part table may still name atomics of a clump that is gone.
template <std::size_t N>
bool listed(kit::Atomic* const (&table)[N], int count, const kit::Atomic* a)
{
    for (int i = 0; i < count && i < static_cast<int>(N); ++i)
        if (table[i] == a) return true;
    return false;
}
}  // namespace

UnitViewRecord* UnitView(std::int32_t slot)
{
    if (slot < 0 || slot >= kSoldierSlots) return nullptr;
    return &records[static_cast<std::size_t>(slot)];
}

UnitViewRecord& UnitViewOf(const soldier& unit)
{
    if (UnitViewRecord* r = UnitView(unit.slot)) return *r;
    return spare;
}

void ClearUnitViews()
{
    records.fill(UnitViewRecord{});
    spare = UnitViewRecord{};
}

int UnitViewsInUse()
{
    int n = 0;
    for (const UnitViewRecord& r : records)
        if (r.model_pitch != 0.0f || r.model_roll != 0.0f || r.rendered || r.engine_sound_slot != 30 ||
            r.engine_sound_id != 0)
            ++n;
    return n;
}

void TiltUnitToGround(const soldier& unit)
{
    model_tilt tilt;
    if ((unit.kind != SOLDIER_MAN || unit.stance == 0) && battle_level_loaded() &&
        !battle_on_building_floor(unit.position))
        tilt = ground_tilt(unit.position, unit.heading, unit.kind != SOLDIER_MAN, &battle_ground_height);
    UnitViewRecord& r = UnitViewOf(unit);
    r.model_pitch = tilt.pitch;
    r.model_roll = tilt.roll;
    ClumpWrapperClass* w = unit.current_wrapper();
    if (!w || !unit.models) return;
    w->SetPitch(tilt.pitch);
    w->SetRoll(tilt.roll);
    // The next pose lays the model so (a vehicle's is made in the tick, a man's when drawn).
    unit_pose_inputs& p = unit.models->pose;
    const bool changed = p.roll != tilt.roll || p.pitch != tilt.pitch;
    p.roll = tilt.roll;
    p.pitch = tilt.pitch;
    // A model the tick posed already is laid on the ground now; its parts keep their angles.
    if (!changed || p.due || p.wrapper != w) return;
    if (w->GetClump()) lay_root_frame(w->GetClump()->GetFrame(), p);
}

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
    const bool rendered = UnitViewOf(unit).rendered;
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

void ShowUnit(soldier& unit)
{
    if (unit.crew_role == 1) return;
    // The view-distance cut only affects drawing; a vehicle's crew follows its hatch each tick.
    const bool draw = unit.shown && UnitWithinViewDistance(unit);
    UnitViewRecord& view = UnitViewOf(unit);
    if (draw != view.rendered || unit.kind != SOLDIER_MAN)
    {
        view.rendered = draw;
        ApplyUnitRenderFlags(unit);
    }
    if (!view.rendered) return;
    // The tick leaves the skeleton unposed: posed here, on the ground as it lies, for a unit drawn.
    TiltUnitToGround(unit);
    pose_unit_models(unit);
}
