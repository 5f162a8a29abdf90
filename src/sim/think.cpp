// The soldier's think step: danger, ammunition, morale, posture and hatch.
#include <cmath>

#include "scenario/battle_life_cycle.h"
#include "scenario/data_bases.h"
#include "scenario/full_group.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "sim/block_map.h"
#include "sim/combat_rules.h"
#include "sim/distances.h"
#include "sim/presentation.h"
#include "sim/soldier_tick.h"
#include "sim/terrain_grid.h"
#include "sim/think_rules.h"
#include "sim/vehicle.h"
#include "util/options.h"
#include "util/random.h"
#include "util/stopwatch.h"

namespace
{
void speak(int event, int side)
{
    present_speech_at_camera(event, side);
}

// Returns -1 when the soldier has no group or the group has no row; check_morale passes that on to
// group_class_factor.
int group_class_of(const soldier& s)
{
    const full_group* g = get_group(s.group_slot);
    const group_row* row = g ? g->row_data() : nullptr;
    return row ? row->word[group_row::kGroupClass] : -1;
}

// The current action, the action lookups and the animation code must all agree that he is still. A
// single match counts as moving, and choose_posture then leaves his stance alone.
bool not_moving(const soldier& s)
{
    const int a = s.action;
    if (a == 4 || (a >= 20 && a <= 22)) return false;
    if (s.find_action(21) >= 0 || s.find_action(4) >= 0) return false;
    if (s.find_action_value(210) >= 0) return false;
    const int code = s.anim.current_code;
    return code != 23 && code != 40 && code != 42;
}
}  // namespace

bool soldier::think()
{
    // Runs first because the morale check and the posture choice both read danger. It sits outside
    // the condition test below and does its own fitness check.
    update_danger();
    if ((condition == 1 || condition == 2) && !out_of_action)
    {
        if (orders.morale.timer.IsDue()) check_morale();
        execute_order();
        check_situation();
    }
    return true;
}

void soldier::update_danger()
{
    if (!is_fit()) return;
    const terrain_grid* grid = battle_terrain_grid();
    const block_map* blocks = battle_block_map();
    // Side indexes the block's danger array, so it must be 0 to 3. If any test here fails, danger
    // keeps its last value instead of dropping to 0.
    if (grid && blocks && grid->cell_count() > 0 && side >= 0 && side < 4)
    {
        int x = 0, z = 0;
        grid->cell_of(position, x, z);
        const int b = blocks->block_of_cell(grid->cell_index(x, z));
        if (b >= 0 && b < blocks->count()) danger = blocks->at(b).danger[static_cast<std::size_t>(side)];
    }
    check_ammunition();
    // The count covers a window of 120000 on the timer, then starts again from zero.
    if (fired_on_timer.IsDue())
    {
        fired_on_count = 0;
        fired_on_timer.Restart(120000);
    }
}

int soldier::magazines_in_slot(int weaponSlot) const
{
    if (weaponSlot < 0 || weaponSlot >= kWeaponSlotsCarried) return 0;
    const auto& a = ammunition[weaponSlot];
    // Index 3 is left out: counts of 4, 0, 2, 3, 1 give 7.
    return a[0] + a[1] + a[2] + a[4];  // smoke does not count as ammunition
}

// Sharing is tried before anything is spoken, so a successful share can prevent the warning. With
// an average of 5 and 5 magazines left he looks for more; if he gains 3, the total of 8 is above
// the average and nothing is said. The two reported flags hold each message to one call until a
// share lifts the stock again.
void soldier::check_ammunition()
{
    const int ws = fire.weapon_slot;
    if (ws < 0 || ws > 2) return;
    weapon_instance* w = get_weapon_instance(carried_weapons[ws]);
    if (!w || w->magazine_average <= 0) return;
    int s = magazines_in_slot(ws);
    if (w->low_reported || s <= w->magazine_average)
    {
        if (share_ammunition())
        {
            s = magazines_in_slot(ws);
            if (w->low_reported && s > w->magazine_average) w->low_reported = false;
            if (w->out_reported && (s != 0 || w->loaded())) w->out_reported = false;
        }
    }
    if (!w->low_reported && s <= w->magazine_average)
    {
        w->low_reported = true;
        speak(11, side);
    }
    // The slot and the weapon must both be empty. An empty slot is also at or below the average,
    // so both messages can come from one call.
    if (!w->out_reported && s == 0 && !w->loaded())
    {
        w->out_reported = true;
        speak(12, side);
    }
}

// Takes magazines from men of his own side who are no longer fit and lie within 9 units. Refusals
// at the top leave the timer alone, but a completed search restarts it even if nothing was found,
// which limits how often all soldiers are scanned.
bool soldier::share_ammunition()
{
    full_group* g = get_group(group_slot);
    if (!g || g->current_order_kind() != ORDER_DEFEND) return false;
    if (kind != SOLDIER_MAN || crew_role == 1 || !share_timer.IsDue()) return false;
    bool moved = false;
    auto transfer = [&moved](std::int32_t& taker, std::int32_t& donor, std::int32_t cap)
    {
        if (taker >= cap || donor <= 0) return;
        // Moves no more than the donor has or the taker has room for. With a cap of 6, 4 held and
        // 5 offered, 2 move and the donor keeps 3.
        const std::int32_t n = std::min(donor, cap - taker);
        taker += n;
        donor -= n;
        moved = true;
    };
    for (soldier* d : soldier_slots)
    {
        if (!d || d == this || d->is_fit() || d->kind != SOLDIER_MAN || d->crew_role == 1 || d->side != side)
            continue;
        if (chebyshev_distance_int(position, d->position) > 9) continue;
        for (int ts = 0; ts < 3; ++ts)
        {
            const weapon_instance* mine = get_weapon_instance(carried_weapons[ts]);
            if (!mine || (mine->flags & (2 | 4))) continue;
            // The donor may carry the same weapon in another slot, so each pair of slots is
            // compared by weapon row.
            for (int ds = 0; ds < 3; ++ds)
            {
                const weapon_instance* theirs = get_weapon_instance(d->carried_weapons[ds]);
                if (!theirs || theirs->weapon_row != mine->weapon_row) continue;
                for (int t = 0; t < kAmmoTypes; ++t)
                    transfer(ammunition[ts][t], d->ammunition[ds][t],
                             unit_row_copy.word[unit_row::kFirstAmmo + 5 * ts + t]);
            }
        }
        // The fourth slot is matched by ammunition type alone, with no weapon comparison. Its caps
        // follow the 3 x 5 entries of the weapon slots, hence the 15.
        for (int t = 0; t < kAmmoTypes; ++t)
            transfer(ammunition[3][t], d->ammunition[3][t],
                     unit_row_copy.word[unit_row::kFirstAmmo + 15 + t]);
    }
    share_timer.Restart(120000);
    return moved;
}

// A value below 0 raises the level by one, a value above the threshold gives a chance to lower it
// by one, and anything between leaves it. The roll is skipped if the group's own morale state is
// neither 0 nor 1, but the timer restarts either way.
bool soldier::check_morale()
{
    const full_group* g = get_group(group_slot);
    bool changed = false;
    int level = morale_level;
    if (!g || g->orders.morale.state == 0 || g->orders.morale.state == 1)
    {
        const bool noMorale = current_options && current_options->rule_no_morale;
        const bool training = current_scenario && current_scenario->basic_training;
        if (is_fit() && kind == SOLDIER_MAN && !noMorale && !training)
        {
            // Drawn in separate statements to fix their order, since C++ leaves the order in which
            // call arguments are evaluated open.
            const int r1 = HB_Util::rand();
            const int r2 = HB_Util::rand();
            const int v = morale_check_value(morale_threshold, leader_bonus(),
                                             group_class_factor(group_class_of(*this)), danger, r1, r2);
            if (v < 0)
            {
                level = level + 1;
                if (level < 0 || level > 6) level = 6;
                changed = true;
            }
            else if (v > morale_threshold)
            {
                int h = HB_Util::rand() % 1000;
                // Doubling the draw halves the chance. If recover_chance gives 300, a draw of 0 to
                // 299 succeeds, but with doubling only 0 to 149 does.
                if (crew_role == 1 && morale_level <= 2) h *= 2;
                if (h < recover_chance(morale_level))
                {
                    level = level - 1;
                    if (level < 0 || level > 6) level = 0;
                    changed = true;
                }
            }
        }
    }
    // A failed check at level 6 stays at 6 and still returns true. Skipping set_morale then keeps
    // previous_state from being overwritten by the same state.
    if (changed && level != morale_level) set_morale(level);
    orders.morale.timer.Restart(10000);
    return changed;
}

// Change the level through here, because the threshold, its copy and the fire delay are all
// derived from it. The threshold uses integer division: a factor of 800 and a base of 55 give
// 44000 / 1000 = 44.
bool soldier::set_morale(int level)
{
    if (level < 0 || level > 6) return false;
    morale_level = level;
    orders.morale.previous_state = orders.morale.state;
    orders.morale.state = level;
    morale_threshold = morale_threshold_factor(level) * facts.word[soldier_facts::kMoraleThreshold] / 1000;
    morale_threshold_copy = morale_threshold;
    fire_delay_factor = fire_delay_factor_for(level);
    return true;
}

// Finds the highest rank whose own radius reaches this soldier, not the nearest leader. If a rank
// 5 is too far away and a rank 3 is in reach, 3 counts. He is not skipped himself, so his own rank
// can count.
int soldier::leader_bonus() const
{
    int best = 0;
    for (const soldier* s : soldier_slots)
    {
        if (!s || !s->is_fit() || s->kind != SOLDIER_MAN || s->side != side) continue;
        const int rank = s->facts.word[soldier_facts::kRank];
        if (rank <= best || rank > 7) continue;
        if (chebyshev_distance(position, s->position) <= static_cast<float>(leader_radius(rank))) best = rank;
    }
    return leader_rank_bonus(best);
}

bool soldier::check_situation()
{
    if (!situation_timer.IsDue()) return false;
    // Restarted before the work, so a check that changes nothing also waits the full 5000.
    situation_timer.Restart(5000);
    if (kind == SOLDIER_MAN && crew_role != 1) return choose_posture();
    if (kind == SOLDIER_VEHICLE)
    {
        const vehicle* v = get_vehicle();
        if (v && v->hatch_commander) return update_hatch();
    }
    return false;
}

bool soldier::choose_posture()
{
    if (!not_moving(*this)) return false;
    int wanted = stance;
    if (close_assault[0] || action == 23 || find_action(23) >= 0)
    {
        // In this case stance 0 is the only one changed; any other is kept whatever the danger.
        if (stance == 0) wanted = 1;
    }
    else
    {
        const int ws = fire.weapon_slot >= 0 ? fire.weapon_slot : fire.default_slot;
        const int r = weapon_row(ws);
        // The leading :: is needed because the plain name finds the soldier's member function
        // called just above, not the row type.
        const ::weapon_row* row = (Weapon_data_base && r >= 0) ? Weapon_data_base->at(r) : nullptr;
        const int model = row ? row->word[::weapon_row::kAnimationId] : -1;
        wanted = posture_for_weapon(model, concealment, danger, nearest_enemy_group_distance());
    }
    if (wanted == stance) return false;
    return anim.set_stance(*this, wanted);
}

int soldier::nearest_enemy_group() const
{
    int best = -1, bestDistance = 99999;
    for (const full_group* g : group_slots)
    {
        if (!g || g->side == side || g->status != 0) continue;
        const int d = chebyshev_distance_int(g->centre, position);
        // The strict comparison keeps the first group found when two are equally far. Distance is
        // measured to the group's centre, not to its closest man.
        if (d < bestDistance)
        {
            bestDistance = d;
            best = g->slot;
        }
    }
    return best;
}

int soldier::nearest_enemy_group_distance() const
{
    // With no active enemy group this value is returned as it is, so posture_for_weapon sees a
    // very distant enemy instead of a negative marker.
    int bestDistance = 99999;
    for (const full_group* g : group_slots)
    {
        if (!g || g->side == side || g->status != 0) continue;
        bestDistance = std::min(bestDistance, chebyshev_distance_int(g->centre, position));
    }
    return bestDistance;
}

bool soldier::update_hatch()
{
    vehicle* v = get_vehicle();
    full_group* g = get_group(group_slot);
    if (!v || !g) return false;
    const group_row* row = g->row_data();
    const int type = row ? row->word[group_row::kGroupType] : -1;
    if (type != 11 && type != 12 && type != 13 && type != 19) return false;
    const AIGroupOrder o = g->get_current_order();
    // Stays -1 when the order offers no distance, for instance when the target group is gone or
    // its status is not 0.
    int d = -1;
    if (o.kind == ORDER_DEFEND)
        d = o.range;
    else if (o.kind == ORDER_SMOKE || o.kind == ORDER_FIRE_LOCATION)
        d = chebyshev_distance_int(position, o.point_a);
    else if (o.kind == ORDER_FIRE_GROUP)
    {
        const full_group* t = get_group(o.target_group);
        d = (t && t->status == 0) ? chebyshev_distance_int(position, t->centre) : -1;
    }
    const bool recent = HB_Util::GameClockNow() < g->last_engaged + 30000;
    const int change = hatch_decision(o.kind, o.valid, d, recent);
    // A negative decision closes the hatch, a positive one opens it and 0 keeps it as it is. The
    // test below then returns early, so the sound plays only on a real change.
    const std::uint8_t want = change < 0 ? 0 : (change > 0 ? 1 : v->hatch_open);
    if (want == v->hatch_open) return false;
    v->hatch_open = want;
    play_sound_at(704, position, true);
    return true;
}
