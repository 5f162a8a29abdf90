// Hits on soldiers and vehicles, blasts and fires.
//
// Choices both machines share:
// - The satchel or flame weapon's self-explosion roll is made only while its
//   instance is not yet marked.
// - A fire start visits the square row by row (x, then z); a cell rolls only
//   when it is flammable and not blocked.
// - A crew member killed by a partial penetration is picked by rand % the
//   living crew at that moment, so the index always names a living member.
#include <algorithm>
#include <cmath>

#include "env/world/smokes.h"
#include "env/world/world_environment.h"
#include "scenario/battle_life_cycle.h"
#include "scenario/data_bases.h"
#include "scenario/full_group.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "sim/block_map.h"
#include "sim/combat.h"
#include "sim/combat_rules.h"
#include "sim/distances.h"
#include "sim/presentation.h"
#include "sim/shells.h"
#include "sim/soldier_tick.h"
#include "sim/terrain_grid.h"
#include "sim/vehicle.h"
#include "sim/weapon_evaluation.h"
#include "util/random.h"

namespace
{
const ::weapon_row* row_of(int w)
{
    return Weapon_data_base ? Weapon_data_base->at(w) : nullptr;
}

int shell_radius_of(const ::weapon_row* row, int t)
{
    return (row && t >= 0 && t <= 4) ? row->word[::weapon_row::kFirstShellRadius + t] : 0;
}

int per_mille()
{
    return HB_Util::rand() % 1000;
}

void speak_at(int event, int side, const world_point& p)
{
    present_speech(event, side, p);
}

// The element row under a unit, or null.
const element_row* element_under(const world_point& p)
{
    const terrain_grid* grid = battle_terrain_grid();
    if (!grid || grid->cell_count() <= 0 || !elements_data_base) return nullptr;
    int x = 0, z = 0;
    grid->cell_of(p, x, z);
    return elements_data_base->at(static_cast<int>(grid->cell(x, z) & cell_bits::kElement));
}

void credit_kill(soldier* shooter, const soldier& victim)
{
    if (!shooter || shooter->side == victim.side) return;
    const int rank = victim.facts.word[soldier_facts::kRank];
    ++shooter->facts.word[soldier_facts::kFirstKills + (rank >= 5 ? 1 : 0)];
}

}  // namespace

void play_sound_at(int number, const world_point& p, bool large)
{
    present_sound(number, p, large);
}

int combat_side_of(int slot)
{
    const soldier* s = get_soldier(slot);
    return s ? s->side : 0;
}

void raise_blast_danger(const world_point& p, int strength, int radius)
{
    block_map* blocks = battle_blocks_to_update();
    const terrain_grid* grid = battle_terrain_grid();
    if (blocks && grid) blocks->raise_danger_by_blast(*grid, p, strength, radius);
}

void raise_casualty_danger(const soldier& victim)
{
    block_map* blocks = battle_blocks_to_update();
    if (!blocks) return;
    const block_unit u = battle_block_unit(victim);
    blocks->raise_danger_for_casualty(&u);
}

bool soldier::armour_stops(int location, int penetration, int cover) const
{
    const int i = std::clamp(location - 2, 0, 2);
    const int a = armour[i];
    if (a <= 0 && cover <= 0) return false;
    return protection_stops(a + cover, penetration);
}

void soldier::take_hit(int location, int severity, soldier* shooter)
{
    (void)location;
    severity = escalate_severity(severity, condition);
    const full_group* g = get_group(group_slot);
    if (severity == 1)
    {
        ++wound_count;
        condition = 2;
        anim.insert_request = 204;  // the inserted animation is a wound of his stance
        queue_action(-1, 206, -10, 0);
        speak_at(14, side, position);
        if (!g || g->status != GROUP_SURRENDERED) set_morale(std::min(6, morale_level + 2));
        notify_team(4);
    }
    else if (severity == 2)
    {
        die();
        condition = 3;
        life_state = 3;
        speak_at(13, side, position);
        set_morale(6);
        notify_team(6);
    }
    else if (severity == 3)
    {
        credit_kill(shooter, *this);
        raise_casualty_danger(*this);
        die();
        life_state = 4;
        set_morale(6);
        notify_team(6);
    }
    if (severity >= 1 && kind == SOLDIER_MAN && crew_role != 1)
    {
        for (int ws = 0; ws < 2; ++ws)
        {
            weapon_instance* w = get_weapon_instance(carried_weapons[ws]);
            const ::weapon_row* row = w ? row_of(w->weapon_row) : nullptr;
            const int key = row ? row->word[::weapon_row::kKey] : -1;
            if (key != 1021 && !(key >= 12034 && key <= 12036)) continue;
            if (!w->disabled() && per_mille() < 500)
            {
                create_shell(w->weapon_row, position, position, 4, false, shooter ? shooter->slot : -1);
                w->flags |= weapon_instance::kFlagDisabled;
            }
            break;
        }
    }
}

void soldier::hit_target_unit()
{
    soldier* t = get_soldier(fire.target_slot);
    if (!t) return;
    const int location = roll_hit_location();
    if (t->armour_stops(location, fire.penetration, fire.target_concealment)) return;
    t->take_hit(location, roll_wound(location, 1), this);
}

void soldier::hit_target_vehicle()
{
    vehicle* v = get_vehicle_record(fire.target_vehicle);
    if (!v) return;
    int part = 5, facing = 0;
    v->roll_hit(fire.to_target, fire.heading, part, facing);
    int level = 0, effect = 0;
    if (v->armour_stops(part, facing, fire.ammunition_type, fire.penetration, fire.target_concealment))
        level = v->stopped_damage(part);
    else
        v->penetrating_damage(part, level, effect);
    v->apply_damage(part, facing, level, effect, this);
}

int vehicle::part_armour(int part, int facing) const
{
    const int f = std::clamp(facing, 0, 3);
    switch (part)
    {
        case 0:
            return row.word[104 + f];
        case 1:
            return row.word[108];
        case 2:
            return row.word[109 + f];
        case 3:
            return row.word[113 + f];
        case 4:
            return row.word[118];
        default:
            return row.word[119];
    }
}

std::array<int, 5> vehicle::part_weights(int facing) const
{
    std::array<int, 5> w{};
    if (facing == 3)
    {
        w[0] = row.word[131];
        w[3] = row.word[132];
        w[2] = row.word[133];
        return w;
    }
    const int first = facing == 1 ? 125 : 120;
    for (int p = 0; p < 5; ++p) w[static_cast<std::size_t>(p)] = row.word[first + p];
    return w;
}

int vehicle::rest_weight() const
{
    return row.word[130];
}

void vehicle::roll_hit(const world_point& v, float shotHeading, int& part, int& facing) const
{
    const float top = (-v.y - 10.0f) * 0.025f;
    const float roll1 = static_cast<float>(per_mille()) * 0.001f;
    if (top > roll1)
        facing = 3;
    else
    {
        const float a = shotHeading - (this->unit ? this->unit->heading : 0.0f);
        const float roll2 = static_cast<float>(per_mille()) * 0.001f;
        facing = facing_from_rolls(-1.0f, 0.0f, a, roll2);
    }
    part = roll_vehicle_part(part_weights(facing), rest_weight(), facing == 3);
}

bool vehicle::armour_stops(int part, int facing, int ammo, int penetration, int cover) const
{
    bool stopped = true;
    if (!(ammo == 2 && part == 4)) stopped = protection_stops(cover + part_armour(part, facing), penetration);
    if (stopped)
    {
        const full_group* g = get_group(group_slot);
        const world_point at = g ? g->centre : (unit ? unit->position : world_point{});
        play_sound_at(penetration < 21 ? 705 : 703, at, penetration >= 21);
    }
    return stopped;
}

int vehicle::stopped_damage(int part) const
{
    const int p = row.word[134 + std::clamp(part, 0, 5)];
    if (HB_Util::rand() % 100 < p) return 0;
    int level = 0;
    for (int i = 0; i < 3; ++i)
        if (HB_Util::rand() % 100 < 30) ++level;
    return armour_class_level(armour_class, level);
}

void vehicle::penetrating_damage(int part, int& level, int& effect) const
{
    const int l = damage_level_from_roll(part, per_mille());
    level = armour_class_level(armour_class, l);
    effect = effect_from_roll(part, per_mille());
}

bool vehicle::kill_crew_member(int index, soldier* shooter)
{
    const full_group* g = get_group(group_slot);
    if (!g) return false;
    // Only living members count: a dead one taken again would lower the crew count for nothing.
    soldier* chosen = nullptr;
    int i = 0;
    for (soldier* s = g->first_soldier; s; s = s->list_next[5])
    {
        if (s == unit || s->condition < 1 || s->condition > 3) continue;
        if (s->is_fit() || i == index)
        {
            chosen = s;
            break;
        }
        ++i;
    }
    if (!chosen) return false;
    credit_kill(shooter, *chosen);
    chosen->die();
    living_crew = std::max(0, living_crew - 1);
    chosen->set_morale(6);
    return true;
}

void vehicle::apply_damage(int part, int facing, int level, int effect, soldier* shooter)
{
    (void)part;
    (void)facing;
    bool crewDied = false, changed = false, wholeCrew = false;
    const int n = living_crew;
    if (n >= 1 && level >= 1 && level <= 4)
    {
        if (level == 4 || level >= n)
        {
            for (int k = 0; k < n; ++k) crewDied |= kill_crew_member(0, shooter);
            effect = 10;
            wholeCrew = true;
        }
        else
        {
            for (int k = 0; k < level && living_crew > 0; ++k)
                crewDied |= kill_crew_member(HB_Util::rand() % living_crew, shooter);
            if (armour_class == 2) abandon_marked = true;
        }
    }
    if (effect >= 1 && effect <= 4)
        changed |= knock_out_mount(0, effect - 1);
    else if (effect >= 5 && effect <= 8)
        changed |= knock_out_mount(1, effect - 5);
    else if (effect == 9)
        changed |= immobilise();
    else if (effect == 10)
    {
        if (unit) unit->die();
        changed |= destroy(shooter, !wholeCrew);
    }
    if (abandon_marked && !abandoned()) changed |= abandon();
    if (crewDied || changed) assign_crew_to_weapons();
    if (level > 0 || effect > 0)
        if (full_group* g = get_group(group_slot)) g->update_strength();
}

bool support_fire_impact(const support_round& r)
{
    const ::weapon_row* row = row_of(r.weapon_row);
    if (r.unit_hit)
    {
        soldier& u = *r.unit_hit;
        if (u.crew_role == 1) return false;
        const int penetration = row ? penetration_at_range(*row, r.ammo, 500) : 0;
        const element_row* e = element_under(u.position);
        const int cover = e ? e->word[16] : 0;  // the area-fire concealment column
        if (u.kind == SOLDIER_MAN)
        {
            const int location = roll_hit_location();
            if (!u.armour_stops(location, penetration, cover))
                u.take_hit(location, roll_wound(location, 1), nullptr);
        }
        else
        {
            vehicle* v = u.get_vehicle();
            if (!v) return false;
            int part = 5, facing = 3;
            v->roll_hit(world_point{0.0f, -50.0f, 0.0f}, 0.0f, part, facing);
            int level = 0, effect = 0;
            if (v->armour_stops(part, facing, r.ammo, penetration, cover))
                level = v->stopped_damage(part);
            else
                v->penetrating_damage(part, level, effect);
            v->apply_damage(part, facing, level, effect, nullptr);
        }
    }
    if (shell_radius_of(row, r.ammo) < 1)
    {
        if (row)
            raise_blast_danger(r.point, blast_strength(*row, r.ammo),
                               row->word[::weapon_row::kFirstBlastRadius + std::clamp(r.ammo, 0, 4)]);
        return false;
    }
    const world_point above{r.point.x, r.point.y + 1.0f, r.point.z};
    create_shell(r.weapon_row, above, r.point, r.ammo, false, -1);
    return true;
}

void shell_explosion(const world_point& p, int firer, int weaponRow, int ammo)
{
    const ::weapon_row* row = row_of(weaponRow);
    const int radius = shell_radius_of(row, ammo);
    const scenario* sc = current_scenario.Get();
    const int count = sc ? std::min<int>(sc->soldier_count, static_cast<int>(soldier_slots.size())) : 0;
    soldier* shooter = get_soldier(firer);
    for (int i = 0; i < count && radius > 0; ++i)
    {
        soldier* u = soldier_slots[static_cast<std::size_t>(i)];
        if (!u || u->crew_role == 1 || u->condition < 1 || u->condition > 3) continue;
        const int d = chebyshev_distance_int(p, u->position);
        if (d >= radius) continue;
        const int penetration = row ? blast_penetration(*row, ammo, d) : 0;
        if (u->kind >= 1 && u->kind <= 3)
        {
            vehicle* v = u->get_vehicle();
            if (!v || v->destroyed()) continue;
            const world_point dir{u->position.x - p.x, u->position.y - p.y, u->position.z - p.z};
            int part = 5, facing = 0;
            v->roll_hit(dir, u->heading, part, facing);
            const element_row* e = element_under(u->position);
            const int cover = e ? (e->word[23] != 0 ? e->word[13] : e->word[15]) : 0;
            int level = 0, effect = 0;
            if (v->armour_stops(part, facing, 1, penetration, cover))
                level = v->stopped_damage(part);
            else
                v->penetrating_damage(part, level, effect);
            v->apply_damage(part, facing, level, effect, shooter);
        }
        else
        {
            const int band = blast_band(d, radius);
            const int location = roll_hit_location();
            if (!u->armour_stops(location, penetration, u->concealment))
                u->take_hit(location, roll_wound(location, band), shooter);
        }
    }
    start_fire_at_impact(p, weaponRow, ammo);
}

int fire_start_chance(int key, int ammo, bool smokeBurns, int radius)
{
    if (key == 1002 || key == 1021 || key == 12002 || (key >= 12034 && key <= 12036)) return 800;
    if (ammo == 3 && smokeBurns) return 400;
    return radius >= 1 ? 200 : 0;
}

bool start_fire_at_impact(const world_point& p, int weaponRow, int ammo)
{
    const ::weapon_row* row = row_of(weaponRow);
    if (!row) return false;
    const int radius = shell_radius_of(row, ammo);
    const int c = fire_start_chance(row->word[::weapon_row::kKey], ammo, row->word[36] != 0, radius);
    const terrain_grid* grid = battle_terrain_grid();
    if (c <= 0 || !grid || grid->cell_count() <= 0) return false;
    const int r = (radius / 3) * 10 / 25;
    int cx = 0, cz = 0;
    grid->cell_of(p, cx, cz);
    int counted = 0, caught = 0;
    for (int x = cx - r; x <= cx + r; ++x)
        for (int z = cz - r; z <= cz + r; ++z)
        {
            const int gx = std::clamp(x, 0, grid->width() - 1), gz = std::clamp(z, 0, grid->depth() - 1);
            ++counted;
            const terrain_cell cell = grid->cell(gx, gz);
            if (!(grid->element_of(cell).flags & element_row::kFlagFlammable) || (cell & cell_bits::kBlocked))
                continue;
            if (per_mille() < c) ++caught;
        }
    if (caught * 3 < counted) return false;
    if (SmokeController* smokes = GetWorldObjects().smokes)
    {
        const float third = static_cast<float>(radius / 3);
        const float a = third * 0.5f + 1.5f, b = third * 1.0f + 5.0f;
        smokes->AddSmoke(40, p.x, p.y, p.z, 60.0f, 40, a, b, 0);
        smokes->AddSmoke(15, p.x, p.y, p.z, 60.0f, 15, a, b, 3);
    }
    return true;
}

void burn_units_in_radius(const world_point& p, float radius)
{
    const scenario* sc = current_scenario.Get();
    if (!sc) return;
    const int near = static_cast<int>(radius + 0.5f), gunNear = static_cast<int>(radius + 3.0f);
    for (soldier* u = sc->first_soldier; u; u = u->list_next[6])
    {
        if (u->crew_role == 1 || u->condition < 1 || u->condition > 3) continue;
        const int d = chebyshev_distance_int(p, u->position);
        if (u->kind == SOLDIER_MAN)
        {
            if (d < near) u->take_hit(3, 3, nullptr);
        }
        else if ((u->kind == SOLDIER_VEHICLE && d < near) || (u->kind == SOLDIER_GUN && d < gunNear))
        {
            vehicle* v = u->get_vehicle();
            if (v && !v->destroyed()) v->apply_damage(5, 3, 4, 10, nullptr);
        }
    }
}
