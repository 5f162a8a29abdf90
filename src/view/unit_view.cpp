#include "view/unit_view.h"

#include <array>
#include <cmath>

#include "env/world/clump_wrapper.h"
#include "platform/kit/model.h"
#include "platform/kit/world.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "sim/unit_models.h"
#include "sim/vehicle.h"
#include "util/options.h"
#include "view/environment.h"
#include "view/sound_effects.h"

namespace
{
constexpr std::uint32_t kDrawnAndHit = kit::kAtomicCollisionTest | kit::kAtomicRender;  // 5
constexpr std::uint32_t kHitOnly = kit::kAtomicCollisionTest;                           // 1
constexpr float kFarAway = 45678.0f;

// A slot's entry names the unit it was made for: a unit deleted with its battle may
// leave its address to the next battle's unit in the same slot, the generation tells.
struct UnitViewEntry
{
    unit_view_state state;
    const soldier* owner = nullptr;
    std::uint32_t slots = 0;  // soldier_slots_generation() when it was made
};

std::array<UnitViewEntry, kSoldierSlots> entries;
UnitViewEntry scratch;

bool InSlots(std::int32_t slot)
{
    return slot >= 0 && slot < kSoldierSlots;
}

bool Holds(const UnitViewEntry& e, const soldier& unit)
{
    return e.owner == &unit && e.slots == soldier_slots_generation();
}

// The unit's entry; `fresh` tells when it was begun just now.
UnitViewEntry& EntryFor(const soldier& unit, bool& fresh)
{
    UnitViewEntry& e = InSlots(unit.slot) ? entries[static_cast<std::size_t>(unit.slot)] : scratch;
    fresh = !Holds(e, unit);
    if (fresh) e = UnitViewEntry{{}, &unit, soldier_slots_generation()};
    return e;
}

// Compares addresses only: a part table may still name atomics of a clump that is gone.
template <std::size_t N>
bool listed(kit::Atomic* const (&table)[N], int count, const kit::Atomic* a)
{
    for (int i = 0; i < count && i < static_cast<int>(N); ++i)
        if (table[i] == a) return true;
    return false;
}
}  // namespace

unit_view_state& UnitViewState(const soldier& unit)
{
    bool fresh = false;
    return EntryFor(unit, fresh).state;
}

unit_view_state UnitViewStateOf(std::int32_t slot)
{
    const soldier* unit = InSlots(slot) ? get_soldier(slot) : nullptr;
    if (!unit) return {};
    const UnitViewEntry& e = entries[static_cast<std::size_t>(slot)];
    return Holds(e, *unit) ? e.state : unit_view_state{};
}

void ForgetUnitViewStates(SoundEffectPlayer* sounds)
{
    for (UnitViewEntry& e : entries)
    {
        const std::int32_t sound = e.state.engine_sound_slot;
        // A slot whose sound ended may hold another sound by now: only a playing engine stops.
        if (sounds && e.owner && e.state.engine_sound_id != 0 && sounds->IsSoundPlaying(sound))
            sounds->StopSound(sound);
        e = UnitViewEntry{};
    }
    scratch = UnitViewEntry{};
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
    const bool rendered = UnitViewState(unit).rendered;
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
    bool fresh = false;
    unit_view_state& state = EntryFor(unit, fresh).state;
    // A new entry knows nothing of the flags the model has now: they are set.
    if (fresh || draw != state.rendered || unit.kind != SOLDIER_MAN)
    {
        state.rendered = draw;
        ApplyUnitRenderFlags(unit);
    }
    // The tick leaves the skeleton unposed: posed here for a man who is drawn.
    if (state.rendered) pose_unit_models(unit);
}
