/*
 * Builds a team from its vehicle and soldiers, then keeps its centre and facing in battle.
 * add_soldier copies the team's slot, group, side and vehicle slot into each soldier, so these
 * must be set before members join; assign_crew and finish_setup then work on the finished list.
 * Members are held twice, as a chain from first_member and as slots in member_slots. The centre
 * that think refreshes is what other teams average to find where their enemy is.
 */
#include "scenario/team.h"

#include <algorithm>
#include <cmath>

#include "scenario/data_bases.h"
#include "scenario/full_group.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "sim/vehicle.h"

// The first ten places are given and the other twenty are zero; deploy_members cycles through
// those ten alone.
const world_point team_formation_offsets[30] = {
    {0.0f, 0.0f, 0.0f}, {1.5f, 0.0f, 1.5f},  {-1.5f, 0.0f, -1.5f}, {-1.5f, 0.0f, 1.5f}, {1.5f, 0.0f, -1.5f},
    {0.0f, 0.0f, 2.0f}, {0.0f, 0.0f, -2.0f}, {-2.0f, 0.0f, 0.0f},  {2.0f, 0.0f, 0.0f},  {1.0f, 0.0f, 3.0f},
};

namespace
{
// Which of a soldier's several list links chains the members of a team.
constexpr int kTeamLink = 4;

std::int32_t clamped(std::int32_t v, std::int32_t lo, std::int32_t hi)
{
    return std::clamp(v, lo, hi);
}
}  // namespace

team::team()
{
    std::fill(std::begin(member_slots), std::end(member_slots), -1);
}

void team::reset(int newSlot)
{
    slot = newSlot;
    facts.reset();
    status = 0;
    first_member = nullptr;
    next_team = nullptr;
    next_in_group = nullptr;
    vehicle_record = nullptr;
    kind = 0;
}

bool team::create_vehicle(std::int32_t vehicle_key)
{
    if (!current_scenario) return false;
    // A key without a row leaves the team without a vehicle.
    const int row = find_vehicle_row(vehicle_key);
    // Looked up before a vehicle is taken, so an unknown key does not use up a vehicle slot.
    if (row < 0) return false;
    const int index = current_scenario->new_vehicle();
    if (index < 0) return false;
    vehicle* v = vehicle_slots[static_cast<std::size_t>(index)];
    v->init_facts();
    v->reset(index);
    return v->setup(*this, row, supply_factor_of_side(side));
}

// Returns the new member count, or -1 with nothing changed when the slot holds no soldier or the
// team is full.
int team::add_soldier(int soldierSlot, const soldier* saved, random_draw& draw)
{
    soldier* s = get_soldier(soldierSlot);
    if (!s || member_count >= kMaxMembers) return -1;

    // He becomes the tail, so a link left from earlier use would make every walk run on past him.
    s->list_next[kTeamLink] = nullptr;
    if (!first_member)
        first_member = s;
    else
    {
        // Appending keeps the chain in the same order as member_slots, and the first soldier added
        // stays first_member.
        soldier* last = first_member;
        while (last->list_next[kTeamLink]) last = last->list_next[kTeamLink];
        last->list_next[kTeamLink] = s;
    }
    if (full_group* g = get_group(group_slot)) g->add_soldier(soldierSlot);

    s->team_slot = slot;
    s->group_slot = group_slot;
    s->group_value = group_value;
    s->vehicle_slot = vehicle_slot;
    s->reserved_identity = reserved;
    s->player = player;
    s->side = side;
    s->team_index = member_count;

    s->battle_reset();
    // One member who is not a man sets the kind for the whole team; men added later do not set it
    // back.
    if (s->kind != SOLDIER_MAN) kind = s->kind;

    // A saved record counts only if its key matches the soldier built here. Otherwise he is
    // treated as new, and only that path uses the draw, so the saved data affects how many draws
    // are taken.
    if (saved && saved->facts.word[soldier_facts::kKey] == s->facts.word[soldier_facts::kKey])
    {
        // A saved record is outside input: ranks index tables, attributes
        // enter (1000 - value), counters add up to scores.
        put_text_field(s->unit_row_copy.bytes(), 28, saved->facts.get_name(), 25);
        s->facts.set_name(saved->facts.get_name());
        s->facts.word[soldier_facts::kRank] = clamped(saved->facts.word[soldier_facts::kRank], 0, 7);
        s->set_rank_class();
        for (int w = soldier_facts::kFirstAttribute; w <= soldier_facts::kLastAttribute; ++w)
            s->facts.word[w] = clamped(saved->facts.word[w], soldier_facts::kLowestAttribute,
                                       soldier_facts::kHighestAttribute);
        for (int w = soldier_facts::kFirstKills; w <= soldier_facts::kLastKills; ++w)
            s->facts.word[w] = clamped(saved->facts.word[w], 0, 9999);
        for (int w = soldier_facts::kFirstMedal; w <= soldier_facts::kLastMedal; ++w)
            s->facts.word[w] = clamped(saved->facts.word[w], 0, 9999);
    }
    else
    {
        const vehicle* v = s->kind != SOLDIER_MAN ? s->get_vehicle() : nullptr;
        if (v)
        {
            put_text_field(s->unit_row_copy.bytes(), 28, v->row.name(), 25);
        }
        else
        {
            char name[28] = {};
            random_soldier_name(s->unit_row_copy.word[unit_row::kClass], name, draw);
            put_text_field(s->unit_row_copy.bytes(), 28, text_field(name, 26), 25);
        }
        s->facts.set_name(s->unit_row_copy.name());
        s->set_rank_class();
        s->roll_attributes();
    }
    // The slot index is the count before it grows, the same number stored in team_index above.
    member_slots[member_count] = soldierSlot;
    return ++member_count;
}

void team::assign_crew()
{
    vehicle* v = vehicle_record;
    for (soldier* s = first_member; s; s = s->list_next[kTeamLink])
    {
        if (s->kind != SOLDIER_MAN)
        {
            // Weapon instances are created when the walk reaches the vehicle's unit; crewmen
            // further down the chain then fetch their mounts from them.
            if (v)
            {
                v->create_weapon_instances();
                v->unit = first_member;
                v->unit_slot = first_member->slot;
            }
            s->vehicle_unit = first_member;
            continue;
        }
        // Role 1 also hides him from scenario::nearest_unit_at, so support fire hits the vehicle
        // and not its crew.
        s->crew_role = 1;
        s->vehicle_unit = first_member;
        s->shown = false;
        // The seat is word 17 of his row copy: seats 0-3 man the primary
        // mounts, 4-7 the secondary ones.
        const std::int32_t seat = s->unit_row_copy.word[unit_row::kFirstWeapon];
        if (v && seat >= 0 && seat <= 7)
        {
            // Seat 5, for example, gets mount 1 of the secondary group. A seat outside 0 to 7
            // leaves his weapon and mount index as they were.
            s->carried_weapons[0] = seat < 4 ? v->weapon_at(0, seat) : v->weapon_at(1, seat - 4);
            s->mount_index = seat;
        }
        s->fire.chosen_slot = 0;
        // The first member ends up with the highest rank on board: with rank 2 and crewmen of 1
        // and 4 he becomes 4.
        if (first_member &&
            first_member->facts.word[soldier_facts::kRank] < s->facts.word[soldier_facts::kRank])
            first_member->facts.word[soldier_facts::kRank] = s->facts.word[soldier_facts::kRank];
    }
    if (v) v->assign_crew_to_weapons();
}

bool team::finish_setup()
{
    armed = false;
    // Kind 0 is a team of men only. It is armed as soon as one of them has a weapon in slot 0; a
    // vehicle team keeps armed at false.
    if (kind == 0)
    {
        for (int i = 0; i < member_count; ++i)
        {
            const soldier* s = get_soldier(member_slots[i]);
            if (s && s->weapon_row(0) >= 0) armed = true;
        }
    }
    if (kind != 0 || armed)
    {
        // Vehicle teams search with size 2 and armed men with 3; unarmed men keep the value they
        // had.
        const int size = kind != 0 ? 2 : 3;
        for (soldier* s = first_member; s; s = s->list_next[kTeamLink]) s->cover_search_size = size;
    }
    return true;
}

bool team::think()
{
    update_centre();
    return true;
}

void team::update_centre()
{
    double x = 0.0, z = 0.0;
    int n = 0;
    for (const soldier* s = first_member; s; s = s->list_next[kTeamLink])
    {
        if (!s->is_fit()) continue;
        x += s->position.x;
        z += s->position.z;
        ++n;
    }
    // Set from the fit members alone, before the fallback below counts the others. Fit men at x 10
    // and 20 and an unfit one at 90 give 15; with none fit the centre is 40 and the team inactive.
    active = n > 0;
    if (n == 0)
    {
        for (const soldier* s = first_member; s; s = s->list_next[kTeamLink])
        {
            x += s->position.x;
            z += s->position.z;
            ++n;
        }
    }
    // A team without members keeps its last centre.
    if (n == 0) return;
    centre.x = static_cast<float>(x / n);
    centre.z = static_cast<float>(z / n);
}

float team::facing_to_enemy(const world_point& point) const
{
    return facing_to_enemy(point, [](const team& t) { return t.centre; });
}

float team::facing_to_enemy(const world_point& point,
                            const std::function<world_point(const team&)>& centreOf) const
{
    world_point v;
    bool have = false;
    if (current_scenario && current_scenario->running)
    {
        double x = 0.0, y = 0.0, z = 0.0;
        int n = 0;
        for (const team* t = current_scenario->first_team; t; t = t->next_team)
        {
            // Every team of another side counts equally, whether active or not.
            if (t->side == side) continue;
            const world_point c = centreOf(*t);
            x += c.x;
            y += c.y;
            z += c.z;
            ++n;
        }
        if (n > 0)
        {
            // The mean of the enemy centres less the point, so the vector leads from the point
            // towards the enemy.
            v = world_point{static_cast<float>(x / n), static_cast<float>(y / n), static_cast<float>(z / n)} -
                point;
            have = true;
        }
    }
    // Used before the battle runs, and when no enemy team exists.
    if (!have) v = side_enemy_direction(side);
    // No direction at all: face along -z.
    if (v.x == 0.0f && v.z == 0.0f) v = world_point{0.0f, 0.0f, -1.0f};
    return heading_of_vector(v);
}

void team::deploy_members()
{
    centre = destination;
    const float h = facing_to_enemy(destination);
    facing = h;
    // Each team deployed overwrites this, so the group keeps the heading of the last one.
    if (full_group* g = get_group(group_slot)) g->threat_heading = h;
    int k = 0;
    for (soldier* s = first_member; s; s = s->list_next[kTeamLink])
    {
        s->place_at(destination + team_formation_offsets[k], true);
        // In a vehicle team k stays 0, so vehicle and crew share the destination itself. In a team
        // of men the eleventh starts again at the first offset.
        if (kind == 0) k = (k + 1) % 10;
    }
}
