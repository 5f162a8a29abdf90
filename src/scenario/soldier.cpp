/*
 * Sets up, copies and streams one unit of the battlefield: a man, a gun or a vehicle. battle_reset
 * restores the starting state and ends in scen_init_unit, which turns a row of the unit table into
 * ammunition, weapons, armour and values; create_weapon_instance then loads each weapon from the
 * ammunition just handed out. Only men have a streamed record, and the checksum is taken over that
 * same record. The set-up reads the current scenario, both data tables and the shared random
 * generator; where the scenario or the unit table is absent, the unit gets no weapon instances.
 */
#include "scenario/soldier.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "platform/sys/diag.h"
#include "scenario/scenario.h"
#include "sim/unit_models.h"
#include "util/object_stream.h"
#include "util/random.h"

const HB_Util::ClassDescriptor soldier::ClassInfo{&HB_Util::Object::ClassInfo, "soldier"};

int soldier::Register()
{
    return HB_Util::RegisterClass<soldier>();
}

namespace
{
// The box only reports; the caller goes on with the value it complained about.
void fix_box(const char* text)
{
    sys::MessageBox("FIX", text, sys::BoxIcon::Error);
}
}  // namespace

soldier::soldier() = default;

soldier::soldier(const soldier& source)
    : HB_Util::Object(source),
      slot(source.slot),
      team_slot(source.team_slot),
      group_slot(source.group_slot),
      group_value(source.group_value),
      vehicle_slot(source.vehicle_slot),
      reserved_identity(source.reserved_identity),
      side(source.side),
      player(source.player),
      vehicle_record(source.vehicle_record),
      mount_index(source.mount_index),
      crew_role(source.crew_role),
      kind(source.kind),
      facts(source.facts),
      model_index(source.model_index),
      stream_value(source.stream_value)
{
    // Only these single words of the row are copied; scen_init_unit writes the ammunition words
    // itself, from the amounts it rolls.
    unit_row_copy.word[unit_row::kClass] = source.unit_row_copy.word[unit_row::kClass];
    for (int w : {unit_row::kUnfilled, unit_row::kLastValue, unit_row::kSecondUnfilled, unit_row::kKey,
                  unit_row::kKey + 1, unit_row::kKey + 2, unit_row::kKeyAgain})
        unit_row_copy.word[w] = source.unit_row_copy.word[w];
    fire.chosen_slot = source.fire.chosen_slot;
    fire.chosen_type = source.fire.chosen_type;
    fire.default_slot = source.fire.default_slot;
    std::copy(std::begin(source.medal_gain), std::end(source.medal_gain), medal_gain);
}

soldier::~soldier()
{
    orders.reset();
    orders.morale = morale_record{};
}

void soldier::Read(HB_Util::ObjectStream& stream)
{
    HB_Util::ReadFields(*this, stream);
    // The flag is not in the stream and a new soldier starts with it true, so a read has to clear
    // it.
    model_created = false;
}

HB_Util::ObjectStream& soldier::Write(HB_Util::ObjectStream& stream) const
{
    if (kind != SOLDIER_MAN) return stream;  // guns and vehicles are rebuilt from their rows
    return HB_Util::WriteFields(*this, stream);
}

int soldier::GetSerializedSize() const
{
    // This must test the same condition as Write, or the declared size would not match the bytes
    // written.
    if (kind != SOLDIER_MAN) return 0;
    return HB_Util::SizeOfFields(*this);
}

bool soldier::StreamedValuesValid() const
{
    // Attributes live on a 0-1000 scale; rolls and medals move them a few
    // hundred past it at most. Counters only grow by one per event.
    auto all_within = [this](int first, int count, std::int32_t low, std::int32_t high)
    {
        for (int w = first; w < first + count; ++w)
            if (facts.word[w] < low || facts.word[w] > high) return false;
        return true;
    };
    const std::int32_t key = facts.word[soldier_facts::kKey];
    const std::int32_t rank = facts.word[soldier_facts::kRank];
    // Rank is the first streamed attribute but has its own range of -1 to 7, so the wide attribute
    // check starts one word later and covers words 8-14.
    return key >= -1 && key < 100000 && group_slot >= -1 && group_slot < kGroupSlots && rank >= -1 &&
           rank <= 7 && all_within(kStreamAttributeFirst + 1, kStreamAttributeCount - 1, -1000, 2000) &&
           all_within(kStreamCountFirst, kStreamCountCount, 0, 9999) &&
           all_within(kStreamMedalFirst, kStreamMedalCount, 0, 9999);
}

int soldier::GetMemorySize() const
{
    return HB_Util::Object::GetMemorySize() + static_cast<int>(facts.get_name().size()) +
           static_cast<int>(sizeof(soldier));
}

std::uint8_t soldier::Checksum() const
{
    if (kind != SOLDIER_MAN) return 0;
    // A copy goes into the stream: the stream's release must not touch this
    // soldier, whose owner is its slot.
    HB_Util::ObjectStream stream;
    if (!stream.Add(new soldier(*this))) return 0;
    std::vector<std::uint8_t> block;
    if (!stream.WriteBuffer(block)) return 0;
    std::uint8_t x = 0;
    // The bytes are folded by exclusive or, so 0x12 and 0x30 give 0x22. A result of 0 also stands
    // for guns, vehicles and a stream that failed.
    for (std::uint8_t b : block) x ^= b;
    return x;
}

void soldier::battle_reset()
{
    model_index = 0;
    cell_index = 100;
    previous_cell = destination_cell = -1000;
    action = 1;
    pending_arrival = false;
    for (int i = 0; i < 4; ++i) eye_height[i] = current_scenario ? current_scenario->sight_height[i] : 0.0f;
    cover_search_size = 6;
    condition = 1;
    life_state = 1;
    morale_level = 2;
    morale_threshold = 500;
    stance = 1;
    animation_value = 1;
    shown = true;
    // Only the four side links are cleared; the team, group and scenario links (4-6) keep their
    // values.
    for (int l = 0; l < 4; ++l) list_next[l] = nullptr;
    fired_on_count = 0;
    fired_on_reported = 0;
    last_attacker = nullptr;
    for (float& s : scale) s = 1.0f;
    crew_role = 0;
    fire = fire_state{};
    wound_count = 0;
    danger = 0;
    move_posture = 0;
    building_index = -1;
    fire_delay_factor = 1000;
    for (bool& f : close_assault) f = false;
    rounds_ready = 0;
    facts.word[soldier_facts::kTeamRole] = 0;
    actions.clear();
    idle = idle_state{};
    anim.reset();
    release_models();
    route = unit_route{};
    previous_action = 0;
    desired_heading = 0.0f;
    anim_weapon_class = 0;
    anim_weapon_id = 0;
    surrender_marker = 0;
    key_frame_fire = 0;
    fire_delay = 0;
    move_retries = 0;
    vehicle_speed = 0.0f;
    // This comes after the fire state is replaced: scen_init_unit takes a weapon slot only while
    // fire.weapon_slot is -1 and does not clear that field itself.
    scen_init_unit();
}

void soldier::scen_init_unit()
{
    const unit_table* units = Unit_data_base.get();
    // A man's class is his row index. Guns and vehicles use row 0: they take its weapons, armour
    // and values, but get no ammunition from it.
    int r = is_man() ? facts.word[soldier_facts::kUnitClass] : 0;
    if (r < 0)
        fix_box(
            "soldier::scen_init_unit (a) - facts.unit_class was less than zero! (used as an array index)");
    // A row outside the table arms nobody: no amounts, no instances.
    const unit_row* row = units ? units->at(r) : nullptr;

    fire.chosen_slot = fire.chosen_type = fire.default_slot = -1;
    behaviour_timer.Restart(0);
    // These draws and the ammunition draws below share one generator, so adding, dropping or
    // reordering one changes the values that follow.
    situation_timer.Restart(static_cast<std::uint32_t>(HB_Util::rand() % 5000));
    smoke_timer.Restart(static_cast<std::uint32_t>(HB_Util::rand() % 90000));

    const int factor = supply_factor_of_side(side);
    for (int s = 0; s < 4; ++s)
    {
        for (int t = 0; t < kAmmoTypes; ++t)
        {
            // Each slot has five consecutive words, one per ammunition type: slot 2, type 3 is
            // word 13 after the first.
            const int w = unit_row::kFirstAmmo + 5 * s + t;
            std::int32_t amount = 0;
            const std::int32_t b = (is_man() && row) ? row->word[w] : 0;
            if (b > 0)
            {
                // Two separate statements fix which draw comes first; inside one expression C++
                // would leave that order open.
                const std::int32_t r1 = HB_Util::rand();
                const std::int32_t r2 = HB_Util::rand();
                // The factor counts in thousandths, shifted by -199 to 199, and the 500 rounds to
                // the nearest whole. With b 4, factor 1000, r1 % 200 = 150 and r2 % 200 = 50, this
                // is (4 * 900 + 500) / 1000 = 4.
                amount = (b * (factor + r2 % 200 - r1 % 200) + 500) / 1000;
            }
            ammunition[s][t] = amount;
            unit_row_copy.word[w] = amount;
            // The first nonzero amount in slot order, then type order, decides the weapon in hand.
            // Slot 3 is passed over, so a man with nothing but grenades starts with no slot
            // selected.
            if (amount != 0 && s != 3 && fire.weapon_slot == -1)
            {
                fire.weapon_slot = fire.chosen_slot = fire.default_slot = s;
                fire.ammunition_type = fire.chosen_type = t;
            }
        }
    }
    for (int t = 0; t < kAmmoTypes; ++t) ammunition[4][t] = 0;

    for (int s = 0; s < 3; ++s)
    {
        const std::int32_t weaponRow = row ? row->word[unit_row::kFirstWeapon + s] : -1;
        if (weaponRow == -1)
        {
            carried_weapons[s] = -1;
            continue;
        }
        if (facts.word[soldier_facts::kUnitClass] < 0 && is_man())
            fix_box(
                "soldier::scen_init_unit (b) - facts.unit_class was less than zero! (used as an array "
                "index)");
        // The ammunition loop must have run before this, because the new instance takes its first
        // magazine out of ammunition[s]. unit_row_copy still holds the full amount afterwards.
        carried_weapons[s] = create_weapon_instance(weaponRow, s);
    }
    // Entries 0-2 hold indexes into weapon_slots, but these two hold weapon rows and must not be
    // used as instance indexes.
    carried_weapons[3] = 1;  // grenades and close combat have rows but no instance
    carried_weapons[4] = 0;

    weapon_values[0] = 0;
    weapon_values[1] = 1;
    morale_threshold_copy = facts.word[soldier_facts::kMoraleThreshold];
    // Without a table row, the values come from whatever the soldier's own copy of the row holds.
    const unit_row& source = row ? *row : unit_row_copy;
    for (int i = 0; i < 3; ++i)
    {
        armour[i] = source.word[unit_row::kFirstArmour + i];
        unit_values[i] = source.word[unit_row::kFirstValue + i];
    }
    unit_word16 = source.word[unit_row::kSecondUnfilled];
    // Last, because it looks at the weapons placed in slots 0-2 above.
    choose_weapon_animation();
}

int soldier::create_weapon_instance(int weaponRow, int weaponSlot)
{
    if (!current_scenario || weaponSlot < 0 || weaponSlot > 2) return -1;
    const int index = current_scenario->new_weapon_instance();
    if (index < 0) return -1;
    weapon_instance& w = *weapon_slots[static_cast<std::size_t>(index)];
    // The reset comes before the fields are filled, since it puts the links back to -1.
    w.reset(index);
    w.weapon_row = weaponRow;
    w.owner_slot = slot;
    w.owner_team = team_slot;
    w.vehicle_slot = w.mount_index = w.mount_kind = -1;
    w.weapon_slot = weaponSlot;
    w.flags =
        static_cast<std::uint8_t>((w.flags & ~weapon_instance::kFlagLoaded) | weapon_instance::kFlagGiven);
    w.loaded_type = w.previous_type = -1;
    std::int32_t* stock = ammunition[weaponSlot];
    for (int t = 0; t < kAmmoTypes; ++t)
    {
        // The lowest type in stock is loaded and one magazine leaves the stock: {0, 3, 0, 0, 2}
        // loads type 1 and leaves {0, 2, 0, 0, 2}. With no stock the weapon stays unloaded with
        // type -1.
        if (stock[t] == 0) continue;
        w.loaded_type = t;
        --stock[t];
        w.flags |= weapon_instance::kFlagLoaded;
        w.previous_type = w.requested_type = t;
        break;
    }
    // The leading :: is needed because the member function weapon_row hides the type of the same
    // name inside this class.
    const ::weapon_row* row = Weapon_data_base ? Weapon_data_base->at(weaponRow) : nullptr;
    w.rounds = row ? row->word[::weapon_row::kMagazine] : 0;
    // Taken after loading, so the magazine in the weapon is not counted; type 3, smoke, is left
    // out. The stock {0, 2, 0, 0, 2} gives 4 / 4 = 1, and fractions are dropped.
    w.magazine_average = (stock[0] + stock[1] + stock[2] + stock[4]) / 4;
    return index;
}
