/*
 * Builds a group from its data-base row and derives its strength, abilities and centre from its
 * teams and soldiers. build_from_row creates the teams, the vehicle and the men, then
 * count_members runs update_strength, which ends with update_strength_value and
 * update_capabilities. The strength value needs the member and fit counts stored just before it,
 * so that order matters. Teams hang on first_team through next_in_group, soldiers on first_soldier
 * through their group link.
 */
#include "scenario/full_group.h"

#include <algorithm>

#include "scenario/data_bases.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "scenario/team.h"
#include "sim/vehicle.h"

const HB_Util::ClassDescriptor full_group::ClassInfo{&HB_Util::Object::ClassInfo, "full_group"};

namespace
{
constexpr int kGroupLink = 5;
constexpr int kSmokeType = 3;
}  // namespace

int full_group::Register()
{
    return HB_Util::RegisterClass<full_group>();
}

full_group::full_group()
{
    // The facts constructor leaves the key at 0, which would pass for a real key; -1 means no
    // group.
    facts.word[group_facts::kKey] = -1;
}

// The team and soldier lists, the orders and the centre are not taken over, while vehicle_record
// points to the same vehicle as the source's.
full_group::full_group(const full_group& source)
    : HB_Util::Object(source),
      group_id(source.group_id),
      slot(source.slot),
      copied_value(source.copied_value),
      side(source.side),
      player(source.player),
      any_team_active(source.any_team_active),
      vehicle_record(source.vehicle_record),
      team_count(source.team_count),
      soldier_count(source.soldier_count),
      status(source.status),
      members(source.members),
      fit_count(source.fit_count),
      able_count(source.able_count),
      cover(source.cover),
      concealment(source.concealment),
      morale_value(source.morale_value),
      best_value(source.best_value),
      strength(source.strength),
      base_strength(source.base_strength),
      strength_per_mille(source.strength_per_mille),
      can_fire(source.can_fire),
      can_smoke(source.can_smoke),
      can_move(source.can_move),
      threat_heading(source.threat_heading)
{
    // Everything but the name, which ends before the row word.
    for (int w = group_facts::kRow; w < group_facts::kWords; ++w) facts.word[w] = source.facts.word[w];
}

full_group::~full_group()
{
    orders.morale = morale_record{};
    orders.reset();
}

int full_group::GetMemorySize() const
{
    return HB_Util::Object::GetMemorySize() + static_cast<int>(sizeof(full_group));
}

bool full_group::StreamedValuesValid() const
{
    // A vehicle group whose build stopped before its vehicle counts -1 members.
    return key() >= -1 && slot >= -1 && slot < kGroupSlots && members >= -1 &&
           members <= group_facts::kMemberSlots;
}

std::uint8_t full_group::Checksum() const
{
    // A copy goes into the stream, whose release must not touch this group.
    HB_Util::ObjectStream stream;
    if (!stream.Add(new full_group(*this))) return 0;
    std::vector<std::uint8_t> block;
    if (!stream.WriteBuffer(block)) return 0;
    std::uint8_t x = 0;
    // Bytes 0x12 and 0x30 fold to 0x22; a failed Add or WriteBuffer gives 0.
    for (std::uint8_t b : block) x ^= b;
    return x;
}

void full_group::reset_for_scenario()
{
    facts.reset();
    // facts.reset does not touch the key word, so it is cleared separately.
    facts.word[group_facts::kKey] = -1;
    status = GROUP_IN_ACTION;
    // Only the heads are dropped; add_team and add_soldier clear a member's old next pointer when
    // it is linked again.
    first_team = nullptr;
    first_soldier = nullptr;
    team_count = 0;
    soldier_count = 0;
}

const group_row* full_group::row_data() const
{
    return Group_data_base ? Group_data_base->at(row()) : nullptr;
}

bool full_group::is_vehicle_group() const
{
    const group_row* r = row_data();
    if (!r) return false;
    const std::int32_t type = r->word[group_row::kGroupType];
    // Types 8 and above are vehicle groups except 17, so 7 and 17 both count as infantry here.
    return type >= 8 && type != 17;
}

void full_group::add_team(int teamSlot)
{
    team* t = get_team(teamSlot);
    if (!t) return;
    // The team must not be in the list yet: clearing its pointer would cut off the teams behind
    // it.
    t->next_in_group = nullptr;
    if (!first_team)
        first_team = t;
    else
    {
        team* last = first_team;
        while (last->next_in_group) last = last->next_in_group;
        last->next_in_group = t;
    }
    // The team takes these values as they are now, so the group's slot, side, player and deploy
    // point must be set before it is built.
    t->group_slot = slot;
    t->group_value = copied_value;
    t->side = side;
    t->player = player;
    t->deploy_point = deploy_point;
    ++team_count;
}

void full_group::add_soldier(int soldierSlot)
{
    soldier* s = get_soldier(soldierSlot);
    if (!s) return;
    s->list_next[kGroupLink] = nullptr;
    if (!first_soldier)
        first_soldier = s;
    else
    {
        soldier* last = first_soldier;
        while (last->list_next[kGroupLink]) last = last->list_next[kGroupLink];
        last->list_next[kGroupLink] = s;
    }
    ++soldier_count;
}

bool full_group::build_from_row(std::int32_t groupKey, const full_group* previous, random_draw& draw)
{
    if (!current_scenario) return false;
    // Saved men are matched by list order, not by name, and only if the earlier group has the same
    // key.
    const soldier* saved = (previous && previous->key() == groupKey) ? previous->first_soldier : nullptr;

    // Cleared first, so that a group without a vehicle does not keep an old one and try to crew it
    // below.
    vehicle_record = nullptr;
    const int rowIndex = find_group_row(groupKey);
    facts.word[group_facts::kRow] = rowIndex;
    const group_row* r = row_data();
    if (!r) return false;
    facts.set_name(r->group_name());
    facts.word[group_facts::kKey] = groupKey;

    bool inUse[9] = {};
    // A member code holds the team number and the unit key: 200345 is unit 345 in team 2. Codes of
    // 900000 and above give no team, and numbers nobody uses are skipped.
    for (int m = 0; m < group_row::kMemberCount; ++m)
    {
        const std::int32_t code = r->word[group_row::kFirstCode + m];
        if (code <= 0) continue;
        const std::int32_t number = code / 100000;
        if (number >= 0 && number <= 8) inUse[number] = true;
    }

    bool complete = true;
    bool firstTeam = true;
    for (int number = 0; number <= 8 && complete; ++number)
    {
        if (!inUse[number]) continue;
        const int teamSlot = current_scenario->new_team();
        if (teamSlot < 0)
        {
            complete = false;
            break;
        }
        add_team(teamSlot);
        team* t = team_slots[static_cast<std::size_t>(teamSlot)];

        const std::int32_t vehicleKey = r->word[group_row::kVehicleKey];
        // The vehicle goes to the first team created, whatever its number. With key 0 or an
        // unknown key the men are still built, without a vehicle.
        if (firstTeam && vehicleKey != 0 && find_vehicle_row(vehicleKey) >= 0)
        {
            // The vehicle takes a soldier slot of its own, requested only once the vehicle exists;
            // -1 covers both failures.
            const int vehicleSoldier =
                t->create_vehicle(vehicleKey) ? current_scenario->new_soldier(vehicleKey, true) : -1;
            if (vehicleSoldier < 0)
            {
                complete = false;
                break;
            }
            soldier* vs = soldier_slots[static_cast<std::size_t>(vehicleSoldier)];
            vs->vehicle_record = t->vehicle_slot;
            if (t->vehicle_record) t->vehicle_record->unit_slot = vehicleSoldier;
            t->add_soldier(vehicleSoldier, nullptr, draw);
        }
        firstTeam = false;

        for (int m = 0; m < group_row::kMemberCount; ++m)
        {
            const std::int32_t code = r->word[group_row::kFirstCode + m];
            if (code <= 0 || code / 100000 != number) continue;
            const std::int32_t unitKey = code % 100000;
            if (find_unit_row(unitKey) < 0) continue;  // a member without a unit row is left out
            const int soldierSlot = current_scenario->new_soldier(unitKey, false);
            if (soldierSlot < 0)
            {
                complete = false;
                break;
            }
            t->add_soldier(soldierSlot, saved, draw);
            // Advances only when a man was created, so members left out above use up no saved
            // entry.
            if (saved) saved = saved->list_next[kGroupLink];
        }
        if (!complete) break;
        // Crew places are given out once the team's men are all in; a team cut short gets neither
        // this nor finish_setup.
        if (vehicle_record) t->assign_crew();
        t->finish_setup();
    }
    // Also runs after a build that stopped early: nothing is rolled back, and the counts describe
    // what was created.
    count_members();
    return complete;
}

void full_group::count_members()
{
    // The vehicle's own entry is not a man: a tank with five crew has soldier_count 6 and members
    // 5.
    members = soldier_count - (is_vehicle_group() ? 1 : 0);
    morale_value = 0;
    const group_row* r = row_data();
    base_strength = r ? r->word[group_row::kPoints] : 0;
    update_strength();
}

void full_group::update_strength()
{
    fit_count = able_count = cover = concealment = morale_value = best_value = strength = strength_per_mille =
        0;
    for (const soldier* s = first_soldier; s; s = s->list_next[kGroupLink])
    {
        if (!s->is_man())
        {
            // The vehicle's values replace the sums so far, where men add to them.
            cover = s->cover;
            concealment = s->concealment;
            best_value = 2;
            continue;
        }
        morale_value += s->morale_threshold;
        if (s->condition >= 1 && s->condition <= 3) ++able_count;
        if (s->is_fit())
        {
            ++fit_count;
            if (s->crew_role != 1)
            {
                cover += s->cover;
                concealment += s->concealment;
                best_value = std::max(best_value, s->stance);
            }
        }
    }
    if (!is_vehicle_group() && fit_count > 0)
    {
        // Three fit men with cover 20, 40 and 60 give 120 / 3 = 40.
        cover /= fit_count;
        concealment /= fit_count;
    }
    // Unfit men are in both the sum and the divisor, so losses alone do not shift the average. The
    // test keeps out 0 and the -1 of an unfinished vehicle group.
    if (members > 0) morale_value /= members;
    update_strength_value();
    update_capabilities();
}

void full_group::update_strength_value()
{
    strength = base_strength;
    if (is_vehicle_group() && vehicle_record)
    {
        if (vehicle_record->destroyed() || vehicle_record->abandoned())
            strength = 0;
        else if (vehicle_record->immobilised())
            strength /= 2;
    }
    if (fit_count > 0)
        strength = std::max(0, strength + fit_count - members);
    else
    {
        strength = 0;
        // A group with no men at all ends here too, and a surrendered one changes to killed;
        // reset_for_scenario puts the status back.
        status = GROUP_KILLED;
    }
    if (status == GROUP_SURRENDERED) strength = 0;
    // A group type worth nothing has no strength to measure against.
    strength_per_mille = base_strength != 0 ? strength * 1000 / base_strength : 0;
}

void full_group::update_capabilities()
{
    can_fire = can_smoke = can_move = false;
    if (!is_vehicle_group())
    {
        for (const soldier* s = first_soldier; s && !can_smoke; s = s->list_next[kGroupLink])
        {
            if (!s->is_fit()) continue;
            for (int w = 0; w < 4; ++w)
            {
                // One fit man with smoke in one of his four weapon slots is enough for the whole
                // group.
                if (s->ammunition[w][kSmokeType] > 0) can_smoke = true;
            }
        }
        // Infantry counts as able to fire and move without a look at its men or ammunition.
        can_fire = can_move = true;
        return;
    }
    const vehicle* v = vehicle_record;
    if (!v) return;
    // A mount can fire a type when it has stock of it or has it loaded.
    auto mount_can = [v](int mountKind, int mount, int type)
    {
        const weapon_instance* w = get_weapon_instance(v->weapon_at(mountKind, mount));
        if (!w || w->disabled()) return false;
        return v->has_ammunition(mountKind, mount, type) || (w->loaded() && w->loaded_type == type);
    };
    auto any = [&](int firstType, int lastType)
    {
        for (int k = 0; k < 2; ++k)
            for (int m = 0; m < 4; ++m)
                for (int t = firstType; t <= lastType; ++t)
                    if (mount_can(k, m, t)) return true;
        return false;
    };
    // Smoke lies within types 0-4, so a vehicle with only smoke left still counts as able to fire.
    can_fire = any(0, 4);
    can_smoke = any(kSmokeType, kSmokeType);
    can_move = !v->immobilised();
}

void full_group::update_centre()
{
    double x = 0.0, z = 0.0;
    int n = 0;
    for (const team* t = first_team; t; t = t->next_in_group)
    {
        if (!t->active) continue;
        x += t->centre.x;
        z += t->centre.z;
        ++n;
    }
    // Set before the fallback below, which averages inactive teams and must not make them count as
    // active.
    any_team_active = n > 0;
    if (n == 0)
    {
        for (const team* t = first_team; t; t = t->next_in_group)
        {
            x += t->centre.x;
            z += t->centre.z;
            ++n;
        }
    }
    if (n == 0) return;  // no teams: the centre stays where it was
    // Teams weigh the same whatever their size: active teams at x 100 and 200 give 150, and an
    // inactive one at 900 is ignored.
    centre.x = static_cast<float>(x / n);
    centre.z = static_cast<float>(z / n);
}
