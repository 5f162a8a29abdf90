#include "app/marker_source.h"

#include <cmath>

#include "env/world/clump_wrapper.h"
#include "env/world/height_field.h"
#include "env/world/land_system.h"
#include "env/world/world_file.h"
#include "platform/kit/frame.h"
#include "platform/kit/world.h"
#include "sai/player_manager.h"
#include "scenario/battle_life_cycle.h"
#include "scenario/full_group.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "util/options.h"
#include "view/environment.h"
#include "view/markers_state.h"
#include "view/soldier_markers.h"
#include "view/unit_view.h"

namespace
{
constexpr int kScenarioLink = 6;

kit::V3 Point(const world_point& p)
{
    return {p.x, p.y, p.z};
}

MarkerUnit UnitOf(soldier& s)
{
    MarkerUnit u;
    u.slot = s.slot;
    u.team = s.team_slot;
    u.group = s.group_slot;
    u.side = s.side;
    u.kind = s.kind;
    u.heading = s.heading;
    const std::int32_t rank = s.facts.word[soldier_facts::kRank];
    u.rank = rank > 0 ? rank : 0;
    u.displayedCondition = s.condition;
    u.visible = s.shown;
    // A man riding in a vehicle is shown by the vehicle's marker.
    u.outOfPlay = s.crew_role == 1;
    u.building = s.building_index;
    u.withinViewDistance = UnitWithinViewDistance(s);
    u.bloodVariant = s.anim.marker_variant >= 0 && s.anim.marker_variant < 6 ? s.anim.marker_variant : 0;
    // Heading 0 looks along -z, a quarter turn along +x.
    u.at = {std::sin(s.heading), 0.0f, -std::cos(s.heading)};
    u.position = Point(s.position);
    float radius = 0.0f;
    if (const ClumpWrapperClass* w = s.current_wrapper())
    {
        w->GetPosition(u.position);
        radius = w->GetRadius();
        if (kit::Clump* c = w->GetClump(); c && c->GetFrame())
        {
            const kit::V3 at = kit::FrameGetLTM(c->GetFrame()).at;
            if (std::isfinite(at.x) && std::isfinite(at.z) && (at.x != 0.0f || at.z != 0.0f)) u.at = at;
        }
    }
    // The data bases carry no footprint for guns and vehicles: the model's
    // collision sphere stands in, so the shadow covers the model.
    if (s.kind != SOLDIER_MAN)
    {
        const float f = std::isfinite(radius) && radius > 0.0f && radius < 50.0f ? 1.5f * radius : 3.0f;
        u.footprint[0] = u.footprint[1] = f;
    }
    return u;
}

// The group's order in force, read without touching the group: the battle's own
// get_current_order may plan a default defence or leave queue mode, which is
// simulation state and must not depend on how often a machine draws.
bool OrderInForce(const full_group& g, AIGroupOrder& order)
{
    if (g.status != GROUP_IN_ACTION) return false;
    const AIGroupOrderList& list = g.orders;
    const int c = list.current;
    if (list.queue_mode && c >= 0 && c < AIGroupOrderList::kMaxOrders)
    {
        if (list.orders[c].valid)
        {
            order = list.orders[c];
            return true;
        }
        if (c >= list.count) return false;
    }
    if (!list.immediate.valid) return false;
    order = list.immediate;
    return true;
}

bool GroupOrder(std::int32_t group, MarkerOrder& out)
{
    const full_group* g = get_group(group);
    AIGroupOrder order;
    if (!g || !OrderInForce(*g, order) || order.kind == -1) return false;
    out.kind = order.kind;
    out.point = Point(order.point_a);
    out.groupCentre = Point(g->centre);
    out.facingDegrees = static_cast<float>(order.facing);
    out.range = static_cast<float>(order.range);
    out.targetGroup = order.target_group;
    const full_group* target = get_group(order.target_group);
    out.targetExists = target != nullptr;
    if (target) out.targetCentre = Point(target->centre);
    return true;
}
}  // namespace

void FillMarkerFrame(MarkerFrame& frame, soldier* selected, bool orderBeingPlaced)
{
    frame = MarkerFrame{};
    scenario* battle = current_scenario.Get();
    frame.battleRunning = BattleActive && battle != nullptr;
    if (!frame.battleRunning) return;
    frame.selectedSoldier = battle->selected_soldier;
    frame.selectedTeam = battle->selected_team;
    frame.selectedGroup = battle->selected_group;
    frame.localSide = SAI::current_player_manager ? SAI::current_player_manager->GetLocalPlayerSide() : 0;
    if (current_options)
    {
        frame.markersForAll = current_options->show_unit_markers;
        frame.bloodMarks = current_options->show_casualty_markers;
    }
    frame.highlighting = SpaceKeyHeld != 0;
    frame.orderBeingPlaced = orderBeingPlaced;
    EnvironmentObjects env;
    GetEnvironmentObjects(env);
    frame.landLoaded = env.land && env.land->Loaded();
    for (soldier* s = battle->first_soldier; s; s = s->list_next[kScenarioLink])
        frame.units.push_back(UnitOf(*s));
    // Pointed at only once the list has stopped growing.
    if (selected)
        for (const MarkerUnit& u : frame.units)
            if (u.slot == selected->slot) frame.selectedUnit = &u;
    frame.groupOrder = &GroupOrder;
}
