/*
 * Sets up a battle's gun or vehicle from its data-base row, arms and crews its mounts, answers
 * aiming and ammunition questions, and records damage outcomes. The slot given by reset must stand
 * before setup links the team, and setup draws the stocks that create_weapon_instances then loads
 * from. That step also replaces the weapon row numbers in the copied row with instance indexes,
 * which weapon_at, the crewing and the knock-outs rely on afterwards. Mount state is shared
 * through arrays indexed kind * 4 + mount, while the later status bytes hold vehicle-wide damage.
 * The outcome methods set those bytes first and then pass the result on to the unit, the group and
 * the speech reports.
 */
#include "sim/vehicle.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "scenario/battle_life_cycle.h"
#include "sim/block_map.h"
#include "sim/presentation.h"
#include "sim/shells.h"
#include "util/random.h"

#include "platform/kit/frame.h"
#include "scenario/full_group.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "scenario/team.h"

// Restores motion, turret and model-part state for a new slot. The assignments here leave the
// status bytes, the row and mount_crew as they were.
void vehicle::reset(int newSlot)
{
    motion_factor = 0.2f;
    move_mode = 2;
    slot = newSlot;
    turret_angle = turret_step = turret_target = turret_bearing = hull_turn_step = 0.0f;
    turret_flag = 0;
    model_tag_context context;
    reset_model_parts(newSlot, context);
    for (mount_part& p : mount_parts) p.muzzle_offset = {};
}

bool vehicle::setup(team& owner, int rowIndex, int supplyFactor)
{
    const vehicle_row* source = Vehicle_data_base ? Vehicle_data_base->at(rowIndex) : nullptr;
    if (!source) return false;
    row = *source;
    supply_factor = supplyFactor;
    // The copy remembers its own row number, because randomise_stocks goes back to the data base
    // through this word for the base stocks.
    row.word[vehicle_row::kKey] = rowIndex;
    owner.vehicle_record = this;
    owner.vehicle_slot = slot;
    full_group* group = get_group(owner.group_slot);
    if (group) group->vehicle_record = this;
    const std::int32_t c = row.word[vehicle_row::kVehicleClass];
    // Classes up to 3 give 2, classes 4 and 5 give 1, and 6 or more give 3. The team's kind takes
    // the same number.
    armour_class = c <= 3 ? 2 : (c < 6 ? 1 : 3);
    owner.kind = armour_class;
    // The base stocks stay in the data-base row; the copy holds the drawn ones.
    for (int k = 0; k < 2; ++k)
        for (int m = 0; m < 4; ++m)
            for (int t = 0; t < 5; ++t) stock(k, m, t) = 0;
    // Must follow the zeroing above: types with no base stock are skipped by the draw and would
    // otherwise keep the row's raw value.
    randomise_stocks(supplyFactor);
    team_slot = owner.slot;
    group_slot = owner.group_slot;
    side = owner.side;
    team_value = owner.group_value;
    value = -1;
    living_crew = std::max(0, row.word[vehicle_row::kCrewCount]);
    hatch_open = 0;
    // Every vehicle (not a gun) has a commander's hatch; the think step decides by the
    // group's type whether it is ever opened. From the row alone, so both machines agree.
    hatch_commander = c < 4 ? 1 : 0;
    abandon_marked = false;
    return true;
}

void vehicle::randomise_stocks(int supplyFactor)
{
    const vehicle_row* base =
        Vehicle_data_base ? Vehicle_data_base->at(row.word[vehicle_row::kKey]) : nullptr;
    if (!base) return;
    for (int k = 0; k < 2; ++k)
        for (int m = 0; m < 4; ++m)
            for (int t = 0; t < 5; ++t)
            {
                const std::int32_t b =
                    base->word[(k == 0 ? vehicle_row::kFirstStocks : vehicle_row::kSecondStocks) + 5 * m + t];
                // A skipped type uses no random draw, so the length of the random sequence depends
                // on the row's base stocks.
                if (b <= 0) continue;
                // Two draws in a fixed order: both machines must agree.
                const int plus = HB_Util::rand() % 100;
                const int minus = HB_Util::rand() % 100;
                // Supply is per mille, shifted by up to 99 either way. With supply 800, draws 30
                // and 50 and a base of 40, 780 * 40 / 1000 gives 31. The 64-bit product keeps a
                // large base from overflowing.
                const std::int64_t v = static_cast<std::int64_t>(plus + supplyFactor - minus) * b / 1000;
                // A listed type never starts empty: a base of 1 at 780 per mille divides down to 0
                // and is raised to 1.
                stock(k, m, t) = v > 0 ? static_cast<std::int32_t>(std::min<std::int64_t>(v, INT32_MAX)) : 1;
            }
}

// Run once per setup, after the stocks are drawn and unit_slot is set, since each instance copies
// its owner from there. A second run would take the instance indexes now in the row for weapon
// rows.
bool vehicle::create_weapon_instances()
{
    for (int m = 0; m < 4; ++m)
    {
        // The secondary weapon of each mount gets its instance before the primary, which fixes the
        // order in which instances are requested.
        for (int k : {1, 0})
        {
            std::int32_t& w = row.word[(k == 0 ? vehicle_row::kFirstWeapon : vehicle_row::kSecondWeapon) + m];
            if (w == -1) continue;
            // The word changes meaning here, from weapon row to instance index. A failed creation
            // stores -1, which reads as no weapon from then on.
            w = create_mount_instance(w, -1, slot, m, k);
        }
    }
    return true;
}

int vehicle::create_mount_instance(int weaponRow, int instanceValue, int vehicleSlot, int mount,
                                   int mountKind)
{
    if (!current_scenario) return -1;
    const int index = current_scenario->new_weapon_instance();
    if (index < 0) return -1;
    weapon_instance& w = *weapon_slots[static_cast<std::size_t>(index)];
    w.reset(index);
    w.weapon_row = weaponRow;
    w.owner_slot = unit_slot;
    w.owner_team = team_slot;
    w.vehicle_slot = vehicleSlot;
    w.mount_index = mount;
    w.mount_kind = mountKind;
    w.value = instanceValue;
    w.flags =
        static_cast<std::uint8_t>((w.flags & ~weapon_instance::kFlagLoaded) | weapon_instance::kFlagGiven);
    w.loaded_type = w.previous_type = -1;
    // Loads one round of the lowest-numbered type in stock and takes it out of the stock. With
    // nothing in stock the weapon stays unloaded and its loaded type stays -1.
    for (int t = 0; t < 5; ++t)
    {
        if (stock(mountKind, mount, t) <= 0) continue;
        --stock(mountKind, mount, t);
        w.flags |= weapon_instance::kFlagLoaded;
        w.loaded_type = w.previous_type = w.requested_type = t;
        break;
    }
    const weapon_row* wr = Weapon_data_base ? Weapon_data_base->at(weaponRow) : nullptr;
    w.rounds = wr ? wr->word[weapon_row::kMagazine] : 0;
    // Counted after the loaded round has left the stock, without type 3, and rounded down. Stocks
    // of 10, 5, 0, 3, 2 become 9, 5, 0, 3, 2 and give 16 / 4 = 4.
    w.magazine_average = (stock(mountKind, mount, 0) + stock(mountKind, mount, 1) +
                          stock(mountKind, mount, 2) + stock(mountKind, mount, 4)) /
                         4;
    return index;
}

// Rebuilds the crewing from nothing: every man leaves his mount first, so it can be called again
// after losses or knock-outs. An abandoned or destroyed vehicle ends with all mounts empty.
bool vehicle::assign_crew_to_weapons()
{
    full_group* g = get_group(group_slot);
    if (g)
        for (soldier* s = g->first_soldier; s; s = s->list_next[5])
            if (s->kind == SOLDIER_MAN) s->leave_mount();
    for (std::int32_t& c : mount_crew) c = -1;
    if (abandoned() || destroyed() || !g) return true;
    const int main = row.word[vehicle_row::kMainMountKind];
    soldier* next = g->first_soldier;
    // The cursor only moves forward, so a man is handed out at most once per call. The vehicle's
    // own unit stands in the same list and is passed over.
    auto nextFit = [&]() -> soldier*
    {
        while (next && (next == unit || next->kind != SOLDIER_MAN || !next->is_fit()))
            next = next->list_next[5];
        soldier* s = next;
        if (next) next = next->list_next[5];
        return s;
    };
    // Lower mounts are manned first, and within a mount the main kind comes before the other. With
    // main kind 1 the order of indexes is 4, 0, 5, 1, 6, 2, 7, 3, so a short crew leaves the last
    // of these empty.
    for (int m = 0; m < 4; ++m)
        for (int pass = 0; pass < 2; ++pass)
        {
            if (pass == 1 && main != 0 && main != 1) break;
            const int k = pass == 0 ? main : 1 - main;
            if (k != 0 && k != 1) continue;
            const weapon_instance* w = get_weapon_instance(weapon_at(k, m));
            // Tested before a man is drawn, so an unusable mount costs no crewman.
            if (!w || status[k * 4 + m] || w->disabled() || !mount_has_ammunition(k, m)) continue;
            soldier* s = nextFit();
            if (!s) return true;
            mount_crew[k * 4 + m] = s->slot;
            s->take_mount(*this, k, m);
        }
    return true;
}

bool vehicle::main_gun_spent_on_key_frame(const weapon_instance& instance) const
{
    if (instance.mount_index != 0 || instance.mount_kind != row.word[vehicle_row::kMainMountKind])
        return false;
    const weapon_row* wr = Weapon_data_base ? Weapon_data_base->at(instance.weapon_row) : nullptr;
    return wr && wr->word[weapon_row::kFlash] > 20;
}

bool vehicle::mount_has_ammunition(int mountKind, int mount) const
{
    // Looks at the stocks alone; the round already loaded in the weapon is not counted.
    for (int t = 0; t < 5; ++t)
        if (has_ammunition(mountKind, mount, t)) return true;
    return false;
}

bool vehicle::is_out_of_action() const
{
    const full_group* g = get_group(group_slot);
    if (g && g->status == GROUP_SURRENDERED) return true;
    return unit && unit->out_of_action;
}

float vehicle::part_heading(int part) const
{
    constexpr float kTwoPi = 6.2831855f;
    const kit::Frame* f = (part >= 0 && part < 8) ? mount_parts[part].frame : nullptr;
    if (!f) return unit ? unit->heading : 0.0f;
    // The model faces its Z axis; the frame's world Z axis is the mount's forward.
    const kit::Matrix& m = kit::FrameGetLTM(const_cast<kit::Frame*>(f));
    // The height component is dropped, so a raised or lowered barrel does not alter the bearing.
    float h = heading_of_vector({m.at.x, 0.0f, m.at.z});
    if (h < 0.0f) h += kTwoPi;
    if (h > kTwoPi) h -= kTwoPi;
    return h;
}

bool vehicle::mount_can_bear(float heading, const weapon_instance* instance) const
{
    constexpr float kTwoPi = 6.2831855f;
    if (!instance) return false;
    const int part = instance->mount_kind * 4 + instance->mount_index;
    // Fallback reference for a mount without a model frame: the turret's bearing for kind 1, the
    // hull's heading for kind 0.
    float ref = instance->mount_kind == 1 ? turret_bearing : (unit ? unit->heading : 0.0f);
    if (part >= 0 && part < 8 && mount_parts[part].frame) ref = part_heading(part);
    const weapon_row* wr = Weapon_data_base ? Weapon_data_base->at(instance->weapon_row) : nullptr;
    const float a = static_cast<float>(wr ? wr->word[weapon_row::kTraverse] : 0) * 0.017453292f;
    const float d = std::fabs(heading - ref);
    // The second test handles the wrap at north. Heading 6.2 against 0.1 differs by 6.1, yet the
    // true gap is about 0.18, so a traverse of 0.35 radians (20 degrees) accepts it. Both angles
    // are expected within [0, 2pi].
    return d <= a || (d >= kTwoPi - a && d <= kTwoPi);
}

int vehicle::use_ammunition(int rounds, int type, int mountKind, int mount)
{
    if ((mountKind != 0 && mountKind != 1) || mount < 0 || mount > 3 || type < 0 || type > 4) return -1;
    std::int32_t& s = stock(mountKind, mount, type);
    s -= rounds;
    return s;
}

int vehicle::weapon_at(int mountKind, int mount) const
{
    if (mount < 0 || mount > 3) return -1;
    if (mountKind == 0) return row.word[vehicle_row::kFirstWeapon + mount];
    if (mountKind == 1) return row.word[vehicle_row::kSecondWeapon + mount];
    return -1;
}

std::int32_t& vehicle::stock(int mountKind, int mount, int type)
{
    // Five type words per mount: mount 2, type 3 lies 13 words into its block. Nothing is checked
    // here, so callers must pass indexes in range.
    return row
        .word[(mountKind == 0 ? vehicle_row::kFirstStocks : vehicle_row::kSecondStocks) + 5 * mount + type];
}

std::int32_t vehicle::stock(int mountKind, int mount, int type) const
{
    return row
        .word[(mountKind == 0 ? vehicle_row::kFirstStocks : vehicle_row::kSecondStocks) + 5 * mount + type];
}

bool vehicle::has_ammunition(int mountKind, int mount, int type) const
{
    if ((mountKind != 0 && mountKind != 1) || mount < 0 || mount > 3 || type < 0 || type > 4) return false;
    return stock(mountKind, mount, type) > 0;
}

bool vehicle::weapon_disabled(int mountKind, int mount) const
{
    const weapon_instance* w = get_weapon_instance(weapon_at(mountKind, mount));
    return w && w->disabled();
}

// --- outcomes ---

namespace
{
// The report of the group's class: 8-10/18, 11-13/19, 14-16/20 pick a, b or c; others -1.
int by_class(const full_group* g, int a, int b, int c)
{
    const group_row* r = g ? g->row_data() : nullptr;
    const int k = r ? r->word[group_row::kClass] : -1;
    if ((k >= 8 && k <= 10) || k == 18) return a;
    if ((k >= 11 && k <= 13) || k == 19) return b;
    if ((k >= 14 && k <= 16) || k == 20) return c;
    return -1;
}

void speak_report(int event, int side, const world_point& at)
{
    // by_class gives -1 for a group without a report, which means silence.
    if (event < 0) return;
    present_speech(event, side, at);
}

void raise_loss_danger(const soldier* u)
{
    block_map* blocks = battle_blocks_to_update();
    if (!blocks || !u) return;
    const block_unit b = battle_block_unit(*u);
    blocks->raise_danger_for_vehicle_loss(&b);
}
}  // namespace

bool vehicle::knock_out_mount(int mountKind, int mount)
{
    // Set before the checks, so even a bad index marks the vehicle damaged. A valid mount without
    // a weapon returns true but speaks no report.
    status[kDamaged] = 1;
    if (mount < 0 || mount > 3 || (mountKind != 0 && mountKind != 1)) return false;
    weapon_instance* w = get_weapon_instance(weapon_at(mountKind, mount));
    if (!w) return true;
    status[mountKind * 4 + mount] = 1;
    w->flags |= weapon_instance::kFlagDisabled;
    const full_group* g = get_group(group_slot);
    speak_report(by_class(g, 25, 9, 20), side, g ? g->centre : world_point{});
    return true;
}

bool vehicle::immobilise()
{
    // Tested before the byte is set, so the unit's look changes only the first time; the report is
    // spoken on every call.
    if (!status[kImmobilised] && unit) unit->show_disabled();
    status[kDamaged] = status[kImmobilised] = 1;
    if (const full_group* g = get_group(group_slot)) speak_report(by_class(g, 24, 8, 20), side, g->centre);
    return true;
}

// Marks the vehicle lost and puts every group member out of action, then credits a shooter of the
// other side. False means there was no group, or the group's class has no counter to credit.
bool vehicle::destroy(soldier* shooter, bool explode)
{
    status[kDamaged] = status[kImmobilised] = status[kDestroyed] = 1;
    full_group* g = get_group(group_slot);
    if (!g) return false;
    raise_loss_danger(unit);
    g->status = GROUP_KILLED;
    // No fitness test here, unlike abandon: the whole list goes out of action.
    for (soldier* s = g->first_soldier; s; s = s->list_next[5]) s->out_of_action = true;
    bool result = true;
    if (shooter && shooter->side != side)
    {
        const int word = by_class(g, 29, 30, 31);
        if (word >= 0)
        {
            ++shooter->facts.word[word];
            speak_report(by_class(g, 26, 10, 21), shooter->side, g->centre);
        }
        else
            result = false;
    }
    // A burning wreck explodes whatever the shooter's class.
    if (explode)
    {
        const world_point at = unit ? unit->position : g->centre;
        create_shell(4, at, at, 1, false, shooter ? shooter->slot : -1);
    }
    return result;
}

bool vehicle::abandon()
{
    // As in immobilise, the old status byte decides whether the look changes, so this must precede
    // the next line.
    if (!status[kAbandoned] && unit) unit->show_knocked_out();
    status[kDamaged] = status[kAbandoned] = 1;
    if (unit) unit->condition = 3;
    full_group* g = get_group(group_slot);
    if (!g) return true;
    raise_loss_danger(unit);
    g->status = GROUP_VEHICLE_ABANDONED;
    // Only men still fit get the new morale; other kinds in the list and casualties keep theirs.
    for (soldier* s = g->first_soldier; s; s = s->list_next[5])
        if (s->kind == SOLDIER_MAN && s->is_fit()) s->set_morale(6);
    return true;
}
