// The soldier's services: weapons and ammunition, placement for deployment,
// and the record carried from battle to battle.
#include <algorithm>
#include <cmath>

#include "scenario/battle_life_cycle.h"
#include "scenario/battle_world.h"
#include "scenario/cover_schedule.h"
#include "scenario/full_group.h"
#include "scenario/pose_tilt.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "scenario/team.h"
#include "sim/terrain_grid.h"
#include "sim/vehicle.h"
#include "util/grid_bounds.h"
#include "util/options.h"
#include "util/random.h"

namespace
{
constexpr float kTwoPi = 6.2831855f;

const weapon_row* weapon_row_at(int row)
{
    return Weapon_data_base ? Weapon_data_base->at(row) : nullptr;
}

// A missing table or row gives 0, so spare magazines of an unknown weapon count as no rounds.
int magazine_size(int row)
{
    const weapon_row* w = weapon_row_at(row);
    return w ? w->word[weapon_row::kMagazine] : 0;
}

bool valid_type(int t)
{
    return t >= 0 && t < soldier::kAmmoTypes;
}

float normalise_heading(float h)
{
    h = std::fmod(h, kTwoPi);
    if (h < 0.0f) h += kTwoPi;
    if (h >= kTwoPi) h = 0.0f;
    return h;
}

std::int32_t clamp_value(std::int32_t v, std::int32_t lo, std::int32_t hi)
{
    return std::clamp(v, lo, hi);
}

// Protection and concealment of the unit's cell for its stance: element words 9 + stance
// and 13 + stance. Without a battle grid the unit keeps what it had.
void take_cell_values(soldier& s)
{
    const terrain_grid* grid = battle_terrain_grid();
    if (!grid || grid->cell_count() <= 0 || !elements_data_base) return;
    int x = 0, z = 0;
    grid->cell_of(s.position, x, z);
    const element_row* e = elements_data_base->at(static_cast<int>(grid->cell(x, z) & cell_bits::kElement));
    if (!e) return;
    // The clamp keeps the lookups inside words 9 to 12 and 13 to 16; stance 2 reads words 11 and
    // 15.
    const int stance = std::clamp(s.stance, 0, 3);
    s.cover = e->word[9 + stance];
    s.concealment = e->word[13 + stance];
}
}  // namespace

HB_Util::String weapon_row_name(int row)
{
    const weapon_row* w = weapon_row_at(row);
    return w ? HB_Util::String(std::string(w->name())) : HB_Util::String();
}

// The order of the tests is the priority: an explicitly chosen slot, slot 0 for crew_role 1, the
// engaged weapon, the default slot, then the first slot carrying a weapon. Slot 1 is the answer
// when nothing is carried.
int soldier::current_weapon_slot() const
{
    if (fire.chosen_slot >= 0) return fire.chosen_slot;
    if (crew_role == 1) return 0;
    if (fire.engaged) return fire.weapon_slot;
    if (fire.default_slot >= 0) return fire.default_slot;
    for (int s = 0; s < kWeaponSlotsCarried; ++s)
    {
        if (carried_weapons[s] >= 0) return s;
    }
    return 1;
}

// Slots 0 to 2 store spare magazines, slot 3 stores single rounds, and slot 4 needs no ammunition
// and reports 1. Three spare magazines of 30 with 12 rounds of the same type loaded make 102.
int soldier::rounds_available(int weaponSlot, int type) const
{
    if (weaponSlot == 4) return 1;
    if (!valid_type(type)) return 0;
    if (weaponSlot == 3) return ammunition[3][type];
    if (weaponSlot < 0 || weaponSlot > 2) return 0;
    const weapon_instance* w = get_weapon_instance(carried_weapons[weaponSlot]);
    if (!w) return 0;
    int rounds = ammunition[weaponSlot][type] * magazine_size(w->weapon_row);
    // Loaded rounds count only towards their own type; asking for another type sees just its spare
    // magazines.
    if (w->loaded() && w->loaded_type == type) rounds += w->rounds;
    return rounds;
}

// Spends one shot and returns what is left of the type in use, counting the loaded rounds and the
// spare magazines. Slot 4, or a missing instance, spends nothing and returns 1.
int soldier::use_ammunition(weapon_instance* instance)
{
    const int s = current_weapon_slot();
    if (s == 4) return 1;
    if (s == 3)
    {
        int type =
            fire.chosen_type >= 0 ? fire.chosen_type : (fire.ammunition_type >= 0 ? fire.ammunition_type : 0);
        if (!valid_type(type)) type = 0;
        return --ammunition[3][type];
    }
    if (!instance) return 1;
    // The magazines come from the weapon slot the instance belongs to.
    int ws = instance->weapon_slot;
    // An instance without a slot from 0 to 2 draws on the man's current slot, or on slot 0 if that
    // is out of range too.
    if (ws < 0 || ws > 2) ws = (s >= 0 && s <= 2) ? s : 0;
    const ::weapon_row* row = weapon_row_at(instance->weapon_row);
    const int magazine = row ? row->word[::weapon_row::kMagazine] : 0;
    instance->rounds -= row ? row->word[::weapon_row::kRoundsPerShot] : 0;
    if (instance->rounds <= 0)
    {
        const int requested = instance->requested_type;
        // A requested change of type waits until the loaded magazine is empty, and happens only if
        // a spare of that type exists. The fire state is updated along with the instance, so both
        // name the same type.
        if (valid_type(requested) && requested != instance->loaded_type && ammunition[ws][requested] > 0)
        {
            instance->previous_type = instance->loaded_type;
            instance->loaded_type = requested;
            fire.chosen_type = requested;
            if (fire.engaged) fire.ammunition_type = requested;
        }
        const int loaded = instance->loaded_type;
        // With one round left, one round per shot, magazines of 30 and two spares, the shot
        // empties the weapon, the reload sets 30 and leaves one spare, and the method returns 60.
        if (valid_type(loaded) && ammunition[ws][loaded] > 0)
        {
            // The reload action itself belongs to the action queue.
            instance->rounds = magazine;
            --ammunition[ws][loaded];
        }
        else
        {
            instance->rounds = 0;
            // The type -1 fails valid_type below, so an empty weapon returns 0.
            instance->loaded_type = -1;
            instance->flags &= static_cast<std::uint8_t>(~weapon_instance::kFlagLoaded);
            instance->requested_type = -1;
        }
    }
    const int loaded = instance->loaded_type;
    return instance->rounds + (valid_type(loaded) ? ammunition[ws][loaded] * magazine : 0);
}

HB_Util::String soldier::weapon_name(int weaponSlot) const
{
    return weapon_row_name(weapon_row(weaponSlot));
}

// Gives -1 for a slot without a weapon row. If the side's own row is not found, the shared row's
// picture is used.
int soldier::weapon_picture(int weaponSlot) const
{
    int row = weapon_row(weaponSlot);
    if (!weapon_row_at(row)) return -1;
    if (side == 1 && (row == 0 || row == 1))
    {
        // The shared close-combat and grenade rows stand for the side's own.
        const int own = find_weapon_row(row == 0 ? 12000 : 12001);
        if (own >= 0) row = own;
    }
    return weapon_row_at(row)->word[::weapon_row::kPicture];
}

// Only the stored copy is put on the terrain: the caller's point keeps its height, and the man
// himself does not move until set_pose.
void soldier::set_grid_position(const world_point& point, int /*mode*/)
{
    destination = point;
    PlaceOnTerrain(destination);
}

void soldier::set_destination(const world_point& point, int mode)
{
    set_grid_position(point, mode);
}

// Drops the old route before the cover search, then sets destination, pose and deployed position
// in that order, since deployed_position copies the position set_pose has just written.
void soldier::place_at(const world_point& target, bool useTeamFacing)
{
    path_index = 0;
    path_count = 0;
    action = 1;
    world_point point = target;
    const team* t = get_team(team_slot);
    cover_facing = (useTeamFacing && t) ? t->facing : 0.0f;
    // Stances outside 0 to 2, such as the 3 take_seat gives a man in a hatch, search for cover as
    // stance 0.
    const int mode = (stance >= 0 && stance <= 2) ? stance : 0;
    const cover_read_reason why("a man placed at his point");
    find_cover_cell(point, cover_search_size, cover_facing, mode);
    point.z += 0.15f;
    set_destination(point, 0);
    // A man with crew_role 1 gets a destination but no pose and claims no cell here, so his
    // deployed_position is the position he already had.
    if (crew_role != 1)
    {
        set_pose(point, cover_facing);
        // Mark the cell taken at once: the next man's cover search must pass it over,
        // or a whole team deploys onto one spot.
        update_occupied_cell();
    }
    deployed_position = position;
}

// Heading and position must be stored before the tilt and the cell values are taken, because both
// helpers read them from the soldier.
void soldier::set_pose(const world_point& point, float newHeading)
{
    const float h = normalise_heading(newHeading);
    float grid[3] = {point.x, point.y, point.z};
    TerrainGridBounds.WorldToGrid(grid);
    previous_grid_x = grid_x;
    previous_grid_z = grid_z;
    grid_x = static_cast<std::int32_t>(grid[0]);
    grid_z = static_cast<std::int32_t>(grid[2]);
    // The factor is eight sectors divided by a full turn: heading 2.0 gives 2.55 and so sector 2.
    // The clamp catches a heading just below a full turn that rounds up to 8.
    direction8 = std::clamp(static_cast<int>(h * 1.2732395f), 0, 7);
    heading = h;
    position = point;
    tilt_to_ground();
    take_cell_values(*this);
    if (kind == SOLDIER_MAN) return;
    // A gun or vehicle carries its crew along: they follow it in the group's chain.
    const vehicle* v = get_vehicle();
    for (soldier* crew = list_next[5]; crew; crew = crew->list_next[5])
    {
        crew->previous_grid_x = crew->grid_x;
        crew->previous_grid_z = crew->grid_z;
        crew->grid_x = grid_x;
        crew->grid_z = grid_z;
        crew->position = point;
        // Seating comes first: it sets the heading that direction8 is derived from and the stance
        // that picks the cell words.
        crew->take_seat(v, h);
        crew->direction8 = std::clamp(static_cast<int>(crew->heading * 1.2732395f), 0, 7);
        take_cell_values(*crew);
    }
}

void soldier::tilt_to_ground()
{
    // A prone man, a gun or a vehicle lies along the land; a building floor is level.
    model_tilt tilt;
    if ((kind != SOLDIER_MAN || stance == 0) && battle_level_loaded() && !battle_on_building_floor(position))
        tilt = ground_tilt(position, heading, kind != SOLDIER_MAN, &battle_ground_height);
    model_pitch = tilt.pitch;
    model_roll = tilt.roll;
}

// Stance 1 and the hull's heading are the fallback, kept when there is no vehicle, no weapon or no
// mount index from 0 to 3.
void soldier::take_seat(const vehicle* v, float hullHeading)
{
    stance = 1;
    heading = hullHeading;
    const weapon_instance* w = get_weapon_instance(carried_weapons[0]);
    if (!v || !w || w->mount_index < 0 || w->mount_index > 3) return;
    if (w->mount_kind == 1)
    {
        // Turret weapons: the man stands up in the hatch and looks where the turret points.
        stance = 3;
        // The turret angle is in degrees, the heading in radians. A hull at 6.0 with the turret at
        // 90 gives 7.57, wrapped to about 1.29.
        heading = normalise_heading(hullHeading + v->turret_angle * 0.017453292f);
    }
    else if (w->mount_kind != 0)
        return;
    // Secondary mount 0 rides with the turret; the other mounts with a model part traverse alone.
    const int part = w->mount_kind * 4 + w->mount_index;
    // Only mount kinds 0 and 1 get this far, so part runs from 0 to 7. Kind 1 with index 2 is part
    // 6, whose own heading replaces the turret's; part 4 keeps the turret heading set above.
    if (part != 4 && v->mount_parts[part].frame) heading = normalise_heading(v->part_heading(part));
}

void soldier::turn_to_target()
{
    // A waiting turn already faces the target; queueing one every tick would stack them.
    if (is_move_action(action) || action == 4 || find_action(4) >= 0) return;
    if (const soldier* target = get_soldier(fire.target_slot))
    {
        turn_towards(target->position, 0);
        return;
    }
    // Without a target soldier, the man turns to his last attacker only while no target point is
    // set, which a height of -1 marks.
    if (fire.target_point.y == -1.0f && fired_on_count != 0 && last_attacker)
        turn_towards(last_attacker->position, 100);
}

// Rank 7 and above gives class 4 whatever the crew role. Below that, ranks 5 and 6 form the senior
// class: rank 5 gives 5 with a crew role and 1 without. Anything that isn't a man loses its rank
// and gets -1.
void soldier::set_rank_class()
{
    std::int32_t& rankClass = facts.word[soldier_facts::kRankClass];
    if (!is_man())
    {
        facts.word[soldier_facts::kRank] = 0;
        rankClass = -1;
        return;
    }
    const std::int32_t rank = facts.word[soldier_facts::kRank];
    const bool senior = rank == 5 || rank == 6;
    if (rank >= 7)
        rankClass = 4;
    else if (crew_role != 0)
        rankClass = senior ? 5 : 2;
    else
        rankClass = senior ? 1 : 0;
}

// Loads the base attributes from the unit row, then adds rank, group quality and chance. The rank
// must already be set. A base of 500 at rank 3, with quality 4 counting and a draw of +30, becomes
// 500 + 60 + 50 + 30 = 640.
void soldier::roll_attributes()
{
    static constexpr std::int32_t kQualityBonus[6] = {-100, -50, 0, 25, 50, 75};
    const std::int32_t rank = facts.word[soldier_facts::kRank];
    std::int32_t bonus = 0;
    if (const full_group* g = get_group(group_slot))
    {
        const group_row* gr = Group_data_base ? Group_data_base->at(g->row()) : nullptr;
        const std::int32_t quality = gr ? gr->word[group_row::kQuality] : -1;
        if (quality >= 0 && quality <= 5) bonus = kQualityBonus[quality];
    }
    // Guns and vehicles hold a vehicle row index as their class; their men's values come from unit row 0.
    const int unitRow = is_man() ? facts.word[soldier_facts::kUnitClass] : 0;
    if (Unit_data_base && unitRow >= 0 && unitRow < Unit_data_base->count)
    {
        const soldier_facts& source = Unit_data_base->facts[static_cast<std::size_t>(unitRow)];
        for (int w = soldier_facts::kFirstAttribute; w <= soldier_facts::kLastAttribute; ++w)
            facts.word[w] = source.word[w];
    }
    morale_threshold = morale_threshold_copy = facts.word[soldier_facts::kMoraleThreshold];
    // Without variation the plain unit values stand, with neither rank nor quality added; the
    // morale copies were therefore already set above.
    if (current_options && current_options->rule_no_variation) return;

    const std::int32_t R = rank * 20;
    // Each attribute takes two draws, size then sign, for a result from -149 to 149. Changing the
    // number or order of draws shifts every later value from the same generator.
    auto vary = []
    {
        const std::int32_t m = HB_Util::rand() % 150;
        return (HB_Util::rand() & 1) ? m : -m;
    };
    // The group's quality counts for the morale threshold, experience, the
    // attribute a promotion raises and the second skill. Draws in word order.
    static constexpr bool kQualityCounts[7] = {false, true, true, true, false, false, true};
    // kQualityCounts has seven entries, so the attribute range may not span more than seven words.
    for (int w = soldier_facts::kFirstAttribute; w <= soldier_facts::kLastAttribute; ++w)
        facts.word[w] += R + (kQualityCounts[w - soldier_facts::kFirstAttribute] ? bonus : 0) + vary();
    morale_threshold = morale_threshold_copy = facts.word[soldier_facts::kMoraleThreshold];
}

// Carries a man's record over from source. A source that isn't a man, is out of action or has
// condition 2, 3 or 4 is replaced by a new recruit, who keeps the rank already held here.
void soldier::take_over_record(const soldier& source, bool keepRank, random_draw& draw)
{
    const bool usable =
        source.is_man() && (source.condition <= 1 || source.condition >= 5) && !source.out_of_action;
    if (!usable)
    {
        new_recruit(draw);
        return;
    }
    // Saved records are outside input: ranks index tables, attributes
    // enter (1000 - value) and counters sum into scores.
    facts.set_name(source.facts.get_name());
    if (!keepRank)
        facts.word[soldier_facts::kRank] = clamp_value(source.facts.word[soldier_facts::kRank], 0, 7);
    for (int w = soldier_facts::kFirstAttribute; w <= soldier_facts::kLastAttribute; ++w)
        facts.word[w] = clamp_value(source.facts.word[w], soldier_facts::kLowestAttribute,
                                    soldier_facts::kHighestAttribute);
    for (int w = soldier_facts::kFirstKills; w <= soldier_facts::kLastKills; ++w)
        facts.word[w] = clamp_value(source.facts.word[w], 0, 9999);
    for (int w = soldier_facts::kFirstMedal; w <= soldier_facts::kLastMedal; ++w)
        facts.word[w] = clamp_value(source.facts.word[w], 0, 9999);
    condition = 1;
    out_of_action = false;
}

// Only the name uses the passed draw; the attributes come from HB_Util::rand and build on the
// current rank, which isn't reset. The name is written to both the unit row copy and the facts, so
// the two agree.
void soldier::new_recruit(random_draw& draw)
{
    stream_value = 0;
    char name[28] = {};
    random_soldier_name(unit_row_copy.word[unit_row::kClass], name, draw);
    put_text_field(unit_row_copy.bytes(), 28, text_field(name, 26), 25);
    facts.set_name(text_field(name, 26));
    roll_attributes();
    for (int w = soldier_facts::kFirstKills; w <= soldier_facts::kLastKills; ++w) facts.word[w] = 0;
    for (int w = soldier_facts::kFirstMedal; w <= soldier_facts::kLastMedal; ++w) facts.word[w] = 0;
    condition = 1;
    out_of_action = false;
}

// Medals 0 to 4 raise the morale threshold by a share of its distance to 1000, so later awards
// bring less. Medal 1 at a threshold of 400 gives 70 * 600 / 1000 = 42, making 442. Medal 5 is
// only counted and returns 0.
std::int32_t soldier::award_medal(int medal)
{
    static constexpr std::int32_t kFactor[5] = {100, 70, 50, 30, 20};
    if (medal < 0 || medal > 5) return 0;
    soldier* record = result_record();
    ++facts.word[soldier_facts::kFirstMedal + medal];
    if (record) ++record->facts.word[soldier_facts::kFirstMedal + medal];
    if (medal > 4) return 0;
    const std::int32_t gain = kFactor[medal] * (1000 - facts.word[soldier_facts::kMoraleThreshold]) / 1000;
    facts.word[soldier_facts::kMedalGain] = gain;
    facts.word[soldier_facts::kMoraleThreshold] += gain;
    medal_gain[medal] = gain;
    // The saved record takes the same gain, so a later take-back removes exactly it there too.
    if (record)
    {
        record->facts.word[soldier_facts::kMedalGain] = gain;
        record->facts.word[soldier_facts::kMoraleThreshold] += gain;
        record->medal_gain[medal] = gain;
    }
    return gain;
}

// Finds the saved counterpart of a man who really occupies his slot; a copy held elsewhere gets
// null. It never returns the man himself, or an award would be applied to him twice.
soldier* soldier::result_record() const
{
    if (!current_scenario || slot < 0 || slot >= kSoldierSlots ||
        soldier_slots[static_cast<std::size_t>(slot)] != this)
        return nullptr;
    soldier* record = current_scenario->find_result_soldier(slot);
    return record != this ? record : nullptr;
}

bool soldier::revoke_medal(int medal)
{
    if (medal < 0 || medal > 5) return false;
    std::int32_t& counter = facts.word[soldier_facts::kFirstMedal + medal];
    if (counter <= 0) return false;  // never given: nothing to take back
    --counter;
    soldier* record = result_record();
    // The record's counter is tested separately, since it may differ from the man's and must not
    // drop below zero.
    if (record && record->facts.word[soldier_facts::kFirstMedal + medal] > 0)
        --record->facts.word[soldier_facts::kFirstMedal + medal];
    if (medal <= 4)
    {
        // The facts' medal gain holds only the latest award of any kind; each kind keeps its own.
        const std::int32_t gain = medal_gain[medal];
        // Clearing the stored gain keeps the same amount from being subtracted twice. For a gain
        // of 42, the threshold falls from 442 to 400 and kMedalGain becomes -42.
        medal_gain[medal] = 0;
        facts.word[soldier_facts::kMoraleThreshold] -= gain;
        facts.word[soldier_facts::kMedalGain] = -gain;
        if (record)
        {
            // The record gives back its own stored gain, not the man's, so its threshold loses
            // only what it was credited with.
            const std::int32_t recordGain = record->medal_gain[medal];
            record->medal_gain[medal] = 0;
            record->facts.word[soldier_facts::kMoraleThreshold] -= recordGain;
            record->facts.word[soldier_facts::kMedalGain] = -recordGain;
        }
    }
    return true;
}
