// What a battle cost and earned once it is over: captures, experience, losses
// and the reorganisation of the groups for the next battle of a series.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/kit/random.h"
#include "sai/group_list.h"
#include "sai/player_manager.h"
#include "scenario/data_bases.h"
#include "scenario/full_group.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "sim/distances.h"
#include "sim/vehicle.h"

namespace
{
// Index into soldier::list_next of the chain that runs through one group, from
// full_group::first_soldier on. The chain can hold unit entries as well as men, so loops that
// count or change men test is_unit first.
constexpr int kGroupLink = 5;

// Stricter than the loss count and the experience award: a man with condition 2 or 3 is a casualty
// here, yet award_experience still pays him and count_losses does not count him unless
// out_of_action is set.
bool is_casualty(const soldier& s)
{
    return (s.condition >= 2 && s.condition <= 4) || s.out_of_action;
}

bool is_unit(const soldier& s)
{
    return s.kind != SOLDIER_MAN;
}

// The men after `u` in its group's chain that still stand go down with it.
void lose_followers(soldier& u)
{
    // The walk starts behind u, so the caller marks u itself. Followers whose condition is 0 or 4
    // and up keep their flag unchanged.
    for (soldier* f = u.list_next[kGroupLink]; f; f = f->list_next[kGroupLink])
    {
        if (f->condition >= 1 && f->condition <= 3 && !f->out_of_action) f->out_of_action = true;
    }
}

// A vehicle whose group surrendered or whose unit is out of action.
bool vehicle_out_of_action(const vehicle& v)
{
    // A vehicle without a group or without a unit entry is judged on whichever of the two it has;
    // with neither it counts as still in action.
    const full_group* g = get_group(v.group_slot);
    return (g && g->status == GROUP_SURRENDERED) || (v.unit && v.unit->out_of_action);
}

// Returns a reference so that callers can add to the saved value in place. The index is used as it
// comes and must be one of the soldier_facts positions.
std::int32_t& word(soldier& s, int w)
{
    return s.facts.word[w];
}

// (1000 - value) x base / 1000, kept in 0..999 whatever the saved value was.
std::int32_t approach_gain(std::int32_t value, std::int32_t base)
{
    // Value 400 with base 50 gives 600 x 50 / 1000 = 30, and the nearer the value is to 1000 the
    // smaller the gain. For a value in 0..999 and a base up to 999, value plus gain stays below
    // 1000.
    const std::int64_t v = std::clamp<std::int32_t>(value, 0, 999);
    return static_cast<std::int32_t>((1000 - v) * base / 1000);
}

// The head count of one copied group, kept for one side's pass of reorganise_after_battle. fit +
// lost equals total, and refill keeps it so by moving one from lost to fit, or the other way for a
// donor's group.
struct group_tally
{
    full_group* g = nullptr;
    soldier* leader = nullptr;
    bool leader_out = false;
    int total = 0;
    int lost = 0;
    int fit = 0;
    // At least half the men are fit, in whole thousandths: 4 of 7 gives 571 and passes, 3 of 7
    // gives 428 and fails. Effective groups are refilled; the others serve as donors.
    bool effective = false;
    // The group neither needs men nor can give them: it is empty, has nobody fit or is at full
    // strength.
    bool settled = false;
    // The group's loss has been charged to the player's force, so no later roster entry is charged
    // for it again.
    bool matched = false;
};

// The leader is the first man of the chain; when a unit entry heads it, the entry behind is taken.
// Leader and counts are a snapshot, so later changes to the men must be carried into the tally by
// hand.
group_tally tally(full_group& g)
{
    group_tally t;
    t.g = &g;
    t.leader = g.first_soldier;
    if (t.leader && is_unit(*t.leader)) t.leader = t.leader->list_next[kGroupLink];
    t.leader_out = t.leader && is_casualty(*t.leader);
    for (const soldier* s = g.first_soldier; s; s = s->list_next[kGroupLink])
    {
        if (is_unit(*s)) continue;
        ++t.total;
        if (is_casualty(*s))
            ++t.lost;
        else
            ++t.fit;
    }
    // A group without men is broken for good: nothing to refill and nothing to give.
    t.effective = t.total > 0 && t.fit * 1000 / t.total >= 500;
    t.settled = t.total == 0 || t.fit == 0 || t.fit == t.total;
    return t;
}

// Gives -1 when the table is not loaded or has no such row. The roster loop skips negative keys,
// so two unknown rows never match each other.
std::int32_t group_key_of_row(int rowIndex)
{
    const group_row* r = Group_data_base ? Group_data_base->at(rowIndex) : nullptr;
    return r ? r->word[group_row::kKey] : -1;
}

// Needs a tally with a leader. The best-ranked fit man behind him hands his record to the leader's
// place, which leaves the man's own place for refill to fill.
void promote_or_recruit(group_tally& t)
{
    soldier& leader = *t.leader;
    soldier* best = nullptr;
    for (soldier* s = leader.list_next[kGroupLink]; s; s = s->list_next[kGroupLink])
    {
        if (is_unit(*s) || is_casualty(*s)) continue;
        // Only a strictly higher rank replaces the choice, so among equals the man nearest the
        // head of the chain is promoted.
        if (!best || word(*s, soldier_facts::kRank) > word(*best, soldier_facts::kRank)) best = s;
    }
    if (!best)
    {
        leader.new_recruit(kit::Random);
        return;
    }
    leader.take_over_record(*best, true, kit::Random);
    // The promoted man's old place now counts as a casualty, and the tally stays right without a
    // change. With 10 men, 7 fit and the leader among the 3 lost, the chain behind him again holds
    // 3 casualties, and refill brings fit to 10.
    best->out_of_action = true;
    const std::int32_t gain = approach_gain(word(leader, soldier_facts::kPromotionAttribute), 50);
    word(leader, soldier_facts::kPromotionGain) = gain;
    word(leader, soldier_facts::kPromotionAttribute) += gain;
    // The man himself keeps serving in this battle's records under his new rank.
    if (best->slot >= 0 && best->slot < kSoldierSlots)
    {
        // `best` is a copy in the result list and the slot holds the live soldier, a separate
        // object. The gain is therefore written a second time, using the figure worked out for the
        // copy.
        if (soldier* live = soldier_slots[static_cast<std::size_t>(best->slot)])
        {
            word(*live, soldier_facts::kPromotionGain) = gain;
            word(*live, soldier_facts::kPromotionAttribute) += gain;
            word(*live, soldier_facts::kRank) = word(leader, soldier_facts::kRank);
        }
    }
}

// Fills each casualty's place behind the leader, first with a fit man of the same kKey from a
// broken group of the side, otherwise with a recruit. The leader's own place is not looked at, so
// promote_or_recruit has to run first.
void refill(group_tally& t, std::vector<group_tally>& side)
{
    for (soldier* c = t.leader->list_next[kGroupLink]; c; c = c->list_next[kGroupLink])
    {
        if (is_unit(*c) || !is_casualty(*c)) continue;
        soldier* donor = nullptr;
        for (group_tally& d : side)
        {
            // Only groups that are not effective and still have fit men give any up, and they are
            // tried in result-list order.
            if (d.effective || d.settled || &d == &t) continue;
            for (soldier* s = d.g->first_soldier; s && !donor; s = s->list_next[kGroupLink])
            {
                if (is_unit(*s) || is_casualty(*s)) continue;
                if (word(*s, soldier_facts::kKey) == word(*c, soldier_facts::kKey)) donor = s;
            }
            if (!donor) continue;
            --d.fit;
            ++d.lost;
            // A group that has given its last fit man drops out of the later searches.
            if (d.fit <= 0) d.settled = true;
            break;
        }
        if (donor)
        {
            c->take_over_record(*donor, false, kit::Random);
            // Marks the donor as a casualty, so the next search passes him over and he cannot fill
            // two places.
            donor->out_of_action = true;
        }
        else
        {
            c->new_recruit(kit::Random);
        }
        ++t.fit;
        --t.lost;
        t.settled = t.fit >= t.total;
    }
}
}  // namespace

// All of the defeated side goes out of action. On the other side a unit with an abandoned or
// destroyed vehicle is captured when the nearest other group still in action is an enemy one. Side
// 0 goes first, and a group that surrenders in its pass no longer counts as near for side 1.
void scenario::resolve_captures()
{
    for (int side = 0; side < 2; ++side)
    {
        for (int i = 0; i < soldier_count && i < kSoldierSlots; ++i)
        {
            soldier* u = soldier_slots[static_cast<std::size_t>(i)];
            // Entries with crew_role 1 are not judged on their own; they go out through
            // lose_followers when they stand behind their unit in the chain.
            if (!u || u->side != side || u->crew_role == 1 || u->out_of_action) continue;
            if (!(u->condition >= 1 && u->condition <= 3) && !is_unit(*u)) continue;
            if (side == defeated_side)
            {
                u->out_of_action = true;
                if (is_unit(*u)) lose_followers(*u);
                continue;
            }
            if (!is_unit(*u)) continue;
            vehicle* v = u->get_vehicle();
            if (!v || !(v->abandoned() || v->destroyed())) continue;
            const full_group* nearest = nullptr;
            // Also the limit of the search: a group 99999 or farther away is never chosen. On
            // equal distance the lower group slot wins.
            int best = 99999;
            for (int gs = 0; gs < group_count && gs < kGroupSlots; ++gs)
            {
                const full_group* g = group_slots[static_cast<std::size_t>(gs)];
                if (!g || g->status != GROUP_IN_ACTION || g->slot == u->group_slot) continue;
                const int d = chebyshev_distance_int(g->centre, u->position);
                if (d < best)
                {
                    best = d;
                    nearest = g;
                }
            }
            // A friendly group nearest to the vehicle keeps it from capture, and so does having no
            // other group in action.
            if (!nearest || nearest->side != OtherSide(side)) continue;
            // The surrendered status makes vehicle_out_of_action report the group's vehicles as
            // lost, which count_losses relies on.
            if (full_group* owner = get_group(v->group_slot)) owner->status = GROUP_SURRENDERED;
            u->out_of_action = true;
            lose_followers(*u);
        }
    }
}

// Men already out of action get nothing, so running this before or after resolve_captures gives
// different results. The gains are added to the live records, so a second call would pay them
// again.
void scenario::award_experience()
{
    for (int i = 0; i < soldier_count && i < kSoldierSlots; ++i)
    {
        soldier* s = soldier_slots[static_cast<std::size_t>(i)];
        if (!s || is_unit(*s) || s->out_of_action || s->condition < 1 || s->condition > 3) continue;
        std::int64_t kills[5];
        for (int k = 0; k < 5; ++k)
            kills[k] = std::clamp<std::int32_t>(word(*s, soldier_facts::kFirstKills + k), 0, 9999);
        // Many kills would otherwise carry the values past 1000.
        const std::int32_t b = static_cast<std::int32_t>(std::min<std::int64_t>(
            10 * (kills[0] + kills[1] + kills[2] + 5) + 3 * (kills[3] + kills[4]), 999));
        // Kills of 2, 1, 0, 4, 0 give b = 10 x (3 + 5) + 3 x 4 = 92; with experience 400 the gain
        // is 600 x 92 / 1000 = 55. Without kills b is still 50.
        std::int32_t gain = approach_gain(word(*s, soldier_facts::kExperience), b);
        word(*s, soldier_facts::kExperienceGain) = gain;
        word(*s, soldier_facts::kExperience) += gain;
        // Both skills grow at half the base: 46 in the example above, so a skill of 400 gains 27.
        gain = approach_gain(word(*s, soldier_facts::kFirstSkill), b / 2);
        word(*s, soldier_facts::kFirstSkillGain) = gain;
        word(*s, soldier_facts::kFirstSkill) += gain;
        gain = approach_gain(word(*s, soldier_facts::kSecondSkill), b / 2);
        word(*s, soldier_facts::kSecondSkillGain) = gain;
        word(*s, soldier_facts::kSecondSkill) += gain;
    }
}

// Kind 0 counts men, 1 to 3 count vehicles by armour class, and other kinds give -1, which no real
// count can be. Captures show up here only once resolve_captures has run.
int scenario::count_losses(int side, int kind) const
{
    if (kind == 0)
    {
        int n = 0;
        for (int i = 0; i < soldier_count && i < kSoldierSlots; ++i)
        {
            const soldier* s = soldier_slots[static_cast<std::size_t>(i)];
            if (s && s->side == side && s->is_man() &&
                (s->condition == 0 || s->condition >= 4 || s->out_of_action))
                ++n;
        }
        return n;
    }
    if (kind < 1 || kind > 3) return -1;
    // Kinds 2 and 3 both count class 2: the debriefing asks 3 for the heavy vehicles.
    const int armourClass = kind == 1 ? 1 : 2;
    int n = 0;
    for (int i = 0; i < vehicle_count && i < kVehicleSlots; ++i)
    {
        const vehicle* v = vehicle_slots[static_cast<std::size_t>(i)];
        if (!v || v->side != side || v->armour_class != armourClass) continue;
        if (v->destroyed() || vehicle_out_of_action(*v)) ++n;
    }
    return n;
}

// Searches the copies made by reorganise_after_battle, so it finds nothing before that. If the
// list holds several battles, the earliest copy with this slot number is returned. The list keeps
// its reference.
soldier* scenario::find_result_soldier(int soldierSlot) const
{
    for (full_group* g = result_list; g; g = g->next_group)
    {
        for (soldier* s = g->first_soldier; s; s = s->list_next[kGroupLink])
        {
            if (s->slot == soldierSlot) return s;
        }
    }
    return nullptr;
}

// Works on copies of the groups and men; of the live soldiers only a promoted man is changed. The
// copies take over condition and out_of_action, so captures must be resolved beforehand.
void scenario::reorganise_after_battle()
{
    // 1. The copies, appended to whatever the list already holds.
    full_group** tail = &result_list;
    while (*tail) tail = &(*tail)->next_group;
    for (int gs = 0; gs < group_count && gs < kGroupSlots; ++gs)
    {
        const full_group* g = group_slots[static_cast<std::size_t>(gs)];
        if (!g) continue;
        auto* copy = new full_group(*g);
        copy->AddRef();
        // The copied links would lead into the live lists, so they are cleared and the chain of
        // men is rebuilt from copies in the same order, which keeps the leader first.
        copy->next_group = nullptr;
        copy->first_soldier = nullptr;
        copy->first_team = nullptr;
        soldier** last = &copy->first_soldier;
        for (const soldier* s = g->first_soldier; s; s = s->list_next[kGroupLink])
        {
            auto* c = new soldier(*s);
            c->AddRef();
            // The copy is judged on how the man came out of the battle.
            c->condition = s->condition;
            c->out_of_action = s->out_of_action;
            *last = c;
            last = &c->list_next[kGroupLink];
        }
        *tail = copy;
        tail = &copy->next_group;
    }

    for (int v = 0; v < 2; ++v)
    {
        // 2. Effectiveness and status.
        std::vector<group_tally> side;
        // The whole side is tallied before anything is refilled, because refill looks for donors
        // across all its groups and keeps references into this vector.
        for (full_group* g = result_list; g; g = g->next_group)
        {
            if (g->side != v) continue;
            side.push_back(tally(*g));
            group_tally& t = side.back();
            if (t.effective)
                g->status = GROUP_IN_ACTION;
            else if (g->status == GROUP_IN_ACTION)
                g->status = GROUP_OUT_AFTER_BATTLE;
        }
        // 3. Leaders and refills.
        for (group_tally& t : side)
        {
            if (!t.effective || t.settled || !t.leader) continue;
            if (t.leader_out) promote_or_recruit(t);
            refill(t, side);
        }
        // 4-5. The force loses one group for each ineffective group of its type.
        SAI::CPlayerManager* roster = SAI::current_player_manager;
        if (!roster) continue;
        const int p = roster->FindPlayerBySide(v);
        const SAI::GroupList* force = roster->GetPlayerGroups(p);
        if (!force) continue;
        SAI::GroupList working;
        // Removals go to a working copy while the loop reads the untouched force, so the entry
        // indices stay valid. Going from the end charges the last entries first.
        working.Assign(*force);
        for (int e = force->GetSize() - 1; e >= 0; --e)
        {
            const SAI::GroupListEntry entry = force->GetEntry(e);
            const std::int32_t key = group_key_of_row(entry.type);
            if (key < 0) continue;
            for (group_tally& t : side)
            {
                // Matching is by key, not by row. One entry can be charged for several broken
                // groups, until Remove returns false.
                if (t.matched || t.effective || group_key_of_row(t.g->row()) != key) continue;
                t.matched = true;
                if (!working.Remove(entry.type)) break;
            }
        }
        roster->SetPlayerGroups(p, working);
    }
}
