/*
 * Keeps the list of shells in flight, counts them down and carries out their landing. create_shell
 * fixes the flight time once and appends the shell; update_shells subtracts each tick and calls
 * explode for those whose time has run out. Landed shells leave the list only after the whole
 * pass, so code run by an explosion still finds them there.
 */
#include "sim/shells.h"

#include <algorithm>
#include <cmath>

#include "env/world/smokes.h"
#include "env/world/world_environment.h"
#include "scenario/battle_life_cycle.h"
#include "scenario/battle_world.h"
#include "scenario/data_bases.h"
#include "sim/block_map.h"
#include "sim/combat.h"
#include "sim/combat_rules.h"
#include "sim/presentation.h"
#include "sim/weapon_evaluation.h"
#include "util/archive.h"

// The destructible buildings' entry point.
void damage_building_at(const world_point& point, float damage, std::int32_t mark);

namespace
{
std::vector<shell_in_flight> shells;
shell_explosion_hook explosionHook = nullptr;

const weapon_row* row_of(int w)
{
    return Weapon_data_base ? Weapon_data_base->at(w) : nullptr;
}

// The five ammunition types have consecutive words, so type 3 reads word[first + 3]; a missing row
// or a type outside 0 to 4 gives 0.
int by_type(const weapon_row* row, int first, int type)
{
    return (row && type >= 0 && type <= 4) ? row->word[first + type] : 0;
}

// Measured from +z towards +x, ignoring height: a shell flying straight along +x gives about
// 1.571.
float heading_from(const world_point& s, const world_point& i)
{
    return std::atan2(i.x - s.x, i.z - s.z);
}

void explode(const shell_in_flight& shell)
{
    // A hook replaces the whole landing, blast and building damage included.
    if (explosionHook)
    {
        explosionHook(shell);
        return;
    }
    world_point impact = shell.impact;
    // The blast uses the impact point as it was aimed; only the steps after it use the point moved
    // to ground height.
    shell_explosion(impact, shell.firer, shell.weapon_row, shell.ammo);
    if (battle_level_loaded()) impact.y = battle_ground_height(impact.x, impact.z);
    const weapon_row* row = row_of(shell.weapon_row);
    const float size = static_cast<float>(by_type(row, weapon_row::kFirstExplosionSize, shell.ammo));
    if (row) present_sound(row->word[weapon_row::kImpactSound], impact, false);
    {
        const int kind = row ? row->word[weapon_row::kKind] : 0;
        presentation_record r;
        r.what = presentation_kind::explosion;
        // Weapon kinds 5 and 14 get look 2 whatever the ammunition. Otherwise ammo 0 gives 0, ammo
        // 3 gives 3 and the rest 1.
        r.number = (kind == 5 || kind == 14) ? 2 : (shell.ammo == 0 ? 0 : (shell.ammo == 3 ? 3 : 1));
        r.at = impact;
        r.size = size;
        r.heading = heading_from(shell.start, shell.impact);
        battle_presentation().append(r);
    }
    damage_building_at(impact, size, 0);
    SmokeController* smokes = GetWorldObjects().smokes;
    if (shell.ammo == 3 && smokes)
    {
        const int n = static_cast<int>(size * 4.0f);
        smokes->AddSmoke(n, impact.x, impact.y, impact.z, size * 6.0f, n, size, 2.0f * size, 1);
    }
    if (row)
        raise_blast_danger(impact, blast_strength(*row, shell.ammo),
                           by_type(row, weapon_row::kFirstBlastRadius, shell.ammo));
}
}  // namespace

float grenade_flight_seconds(const world_point& start, const world_point& impact)
{
    // The projectile controller's throw: rise to 8 above the raised start, fall back.
    const float sy = start.y + 1.5f;
    // The rise is at least 8, more when the impact lies higher. For level ground v is about 12.52
    // and the flight about 2.555 s; horizontal distance plays no part.
    const float h = std::max(impact.y, sy + kGrenadeArc) - sy;
    const float v = std::sqrt(2.0f * kGrenadeGravity * std::max(h, 0.0f));
    const float flight = 2.0f * v / kGrenadeGravity;
    return flight >= kGrenadeMinFlightSeconds ? flight : kGrenadeMinFlightSeconds;
}

int create_shell(int weaponRow, const world_point& start, const world_point& impact, int ammo, bool aimed,
                 int firer)
{
    shell_in_flight s;
    s.start = start;
    s.impact = impact;
    s.weapon_row = weaponRow;
    s.ammo = ammo;
    s.firer = firer;
    s.aimed = aimed;
    if (weaponRow == 1)
    {
        // The flight time is the simulation's own: the drawn projectile exists only with a device.
        s.remaining_ms = static_cast<int>(grenade_flight_seconds(start, impact) * 1000.0f);
        presentation_record r;
        r.what = presentation_kind::grenade_throw;
        r.number = firer < 0 ? 0 : std::clamp(combat_side_of(firer), 0, 1);
        r.extra = ammo;
        r.at = {start.x, start.y + 1.5f, start.z};
        r.to = impact;
        battle_presentation().append(r);
    }
    else
    {
        // A missing row counts as weapon kind 0.
        const weapon_row* row = row_of(weaponRow);
        const float dx = start.x - impact.x, dy = start.y - impact.y, dz = start.z - impact.z;
        s.remaining_ms =
            shell_flight_ms(row ? row->word[weapon_row::kKind] : 0, std::sqrt(dx * dx + dy * dy + dz * dz));
    }
    shells.push_back(s);
    return s.remaining_ms;
}

void update_shells(std::int32_t tickMs)
{
    // Only the shells that existed when the pass began; an explosion may append more.
    const std::size_t count = shells.size();
    std::vector<char> landed(count, 0);
    for (std::size_t i = 0; i < count; ++i)
    {
        shells[i].remaining_ms -= tickMs;
        // A shell at exactly 0 flies one more tick: 100 ms at 50 per tick goes 50, 0, -50 and
        // lands in the third pass.
        if (shells[i].remaining_ms >= 0) continue;
        landed[i] = 1;
        const shell_in_flight shell = shells[i];  // the explosion may grow the list
        explode(shell);
    }
    std::size_t out = 0;
    // Closes the gaps without changing the order. The i >= count test must come first, as landed
    // has no entry for shells added during the pass.
    for (std::size_t i = 0; i < shells.size(); ++i)
        if (i >= count || !landed[i]) shells[out++] = shells[i];
    shells.resize(out);
}

const std::vector<shell_in_flight>& shells_in_flight()
{
    return shells;
}

void free_shells()
{
    shells.clear();
}

void feed_shells(HB_Util::StateHash& hash)
{
    // Fields go in one by one, so padding bytes in the struct never reach the hash; their order is
    // part of the result.
    auto put = [&hash](auto v) { hash.Add(&v, sizeof v); };
    put(static_cast<std::int32_t>(shells.size()));
    for (const shell_in_flight& s : shells)
    {
        for (float f : {s.start.x, s.start.y, s.start.z, s.impact.x, s.impact.y, s.impact.z}) put(f);
        put(s.remaining_ms);
        put(s.weapon_row);
        put(s.ammo);
        put(s.firer);
        put(static_cast<std::int32_t>(s.aimed));
    }
}

shell_explosion_hook set_shell_explosion_hook(shell_explosion_hook hook)
{
    // Returning the old hook lets the caller put it back; null restores the built-in landing.
    const shell_explosion_hook old = explosionHook;
    explosionHook = hook;
    return old;
}
