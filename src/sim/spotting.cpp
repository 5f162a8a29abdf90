// Who sees whom: the sight test, the 500 ms spotting pass and what the local
// player is shown. Cheap tests (automatic spotting, field of view,
// concealment bands) come before the line-of-sight walk, which is the cost.
#include <cmath>

#include "sai/player_manager.h"
#include "scenario/battle_life_cycle.h"
#include "scenario/battle_tick.h"
#include "scenario/battle_world.h"
#include "scenario/full_group.h"
#include "scenario/group_dispatch.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "sim/action_queue.h"
#include "sim/detail/bearing.h"
#include "sim/detail/unseen_filter.h"
#include "sim/line_of_sight.h"
#include "util/options.h"

namespace
{
constexpr int kScenarioLink = 6;

// Automatic spotting distance by the observer's and the target's group class.
constexpr float kAutoSpotDistance[4][4] = {
    {10.0f, 20.0f, 40.0f, 40.0f},
    {10.0f, 20.0f, 40.0f, 40.0f},
    {5.0f, 10.0f, 20.0f, 20.0f},
    {5.0f, 10.0f, 20.0f, 20.0f},
};

int group_class(const soldier& s)
{
    const full_group* g = get_group(s.group_slot);
    const group_row* row = g ? g->row_data() : nullptr;
    if (!row) return -1;
    const int c = row->word[group_row::kGroupClass];
    return c >= 0 && c < 4 ? c : -1;
}

bool basic_training()
{
    return current_scenario && current_scenario->basic_training;
}

bool line_clear(const world_point& eye, const world_point& target)
{
    const terrain_grid* grid = battle_terrain_grid();
    // Without terrain nothing stands in the way.
    if (!grid) return true;
    std::int32_t obscuration = 0;
    return sight_line_clear(*grid, eye, target, obscuration);
}

sight_pair_memo& pair_memo()
{
    thread_local sight_pair_memo memo(kSoldierSlots);
    return memo;
}

// Lines between two soldiers; the slots pick the remembered answer.
bool line_clear(const soldier& from, const soldier& to, const world_point& eye, const world_point& target)
{
    const terrain_grid* grid = battle_terrain_grid();
    if (!grid) return true;
    return pair_memo().clear(*grid, from.slot, to.slot, eye, target);
}

// No pair of group classes spots automatically beyond this distance.
constexpr float kFarthestAutoSpot = 40.0f;
constexpr bool auto_spot_within(float d)
{
    for (const auto& row : kAutoSpotDistance)
        for (const float a : row)
            if (a > d) return false;
    return true;
}
static_assert(auto_spot_within(kFarthestAutoSpot));

bool is_moving(int action)
{
    return action == 20 || action == 21 || action == 22;
}

// Visible at straight distance c with effective concealment e.
bool inside_concealment_band(float c, float e)
{
    if (c <= 250.0f) return true;
    if (c <= 500.0f) return e < 750.0f;
    if (c <= 1000.0f) return e < 500.0f;
    return e < 250.0f;
}
}  // namespace

float soldier::stance_eye_height() const
{
    const int st = stance >= 0 && stance <= 2 ? stance : 2;
    return eye_height[st];
}

bool soldier::auto_spotted(const soldier& target, float distance) const
{
    const int observer = group_class(*this);
    const int seen = group_class(target);
    if (observer < 0 || seen < 0) return false;
    return distance <= kAutoSpotDistance[observer][seen];
}

bool soldier::sight_test(const soldier& target, float viewHeading, float eyeHeight) const
{
    const world_point v = target.position - position;
    const float c = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (auto_spotted(target, c)) return true;
    const float f = sight_detail::view_factor_of(v, viewHeading, is_moving(target.action), target.stance,
                                                 target.anim.speed_factor);
    if (f == 0.0f) return false;
    if (!inside_concealment_band(c, f * static_cast<float>(target.concealment))) return false;
    return line_clear(*this, target, {position.x, position.y + eyeHeight, position.z},
                      {target.position.x, target.position.y + target.stance_eye_height(), target.position.z});
}

bool soldier::sight_test_own(const soldier& target) const
{
    return sight_test(target, heading, stance_eye_height());
}

bool soldier::can_see(const soldier& target) const
{
    if (basic_training()) return false;
    if (kind == SOLDIER_MAN) return sight_test_own(target);
    // A gun or vehicle sees through its crew, who follow it in the group's list.
    if (!list_next[5]) return false;
    return sight_test(target, heading, stance_eye_height());
}

unseen_filter::unseen_filter(const soldier& viewer) : viewer_(viewer), grid_(battle_terrain_grid())
{
    const world_point& p = viewer.position;
    if (grid_)
        lines_ = pair_memo().lines_from(*grid_, viewer.slot, {p.x, p.y + viewer.stance_eye_height(), p.z});
}

bool unseen_filter::surely_unseen(const soldier& target) const
{
    const world_point v = target.position - viewer_.position;
    const float c = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // Near enough, the target may be spotted without a line; NaN falls through too.
    if (!(c > kFarthestAutoSpot) || !grid_) return false;
    const world_point& t = target.position;
    return lines_.known(*grid_, target.slot, {t.x, t.y + target.stance_eye_height(), t.z}) == 0;
}

bool soldier::surely_unseen(const soldier& target) const
{
    return unseen_filter(*this).surely_unseen(target);
}

bool soldier::can_see_for_fire(const soldier& target) const
{
    if (basic_training()) return false;
    const world_point v = target.position - position;
    const float c = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (auto_spotted(target, c)) return true;
    return line_clear(*this, target, {position.x, position.y + stance_eye_height(), position.z},
                      {target.position.x, target.position.y + target.stance_eye_height(), target.position.z});
}

bool soldier::can_see_point(const world_point& point) const
{
    if (basic_training()) return false;
    world_point p = clamp_to_battlefield(point);
    p.y = battle_ground_height(p.x, p.z) + 3.0f;
    const world_point v = p - position;
    if (std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z) <= 5.0f) return true;
    return line_clear({position.x, position.y + stance_eye_height(), position.z}, p);
}

void soldier::spot_enemies()
{
    const scenario* battle = current_scenario.Get();
    if (!battle) return;
    for (soldier* e = battle->first_soldier; e; e = e->list_next[kScenarioLink])
    {
        // One sighting per pass is enough; later observers skip the spotted.
        if (e->side == side || e->spotted) continue;
        if (can_see(*e))
        {
            e->spotted = true;
            e->spotted_time = 2000;
        }
    }
}

void soldier::update_player_visibility(std::int32_t frameMs)
{
    if (crew_role == 1) return;
    // The countdown runs on every machine alike, whoever watches.
    if (spotted_time > 0 && frameMs > 0) spotted_time = spotted_time > frameMs ? spotted_time - frameMs : 0;
    const SAI::CPlayerManager* roster = SAI::current_player_manager;
    const int localSide = roster ? roster->GetLocalPlayerSide() : 0;
    const bool allVisible = current_options && current_options->rule_enemies_visible;
    bool show = side == localSide || allVisible || spotted || spotted_time > 0;
    // Before the battle starts the enemy stays hidden.
    if (side != localSide && !allVisible && current_scenario && !current_scenario->started) show = false;
    shown = show;
    shown_code = show ? 3 : 0;
}

void clear_sighting_flags()
{
    if (!current_scenario) return;
    for (soldier* s = current_scenario->first_soldier; s; s = s->list_next[kScenarioLink]) s->spotted = false;
}

void spot_enemies(soldier& s)
{
    s.spot_enemies();
}
