#pragma once
// The battle being played: the battle-wide state that belongs to no group,
// team or soldier, the five slot arrays, and the sections of the scenario
// file that the scenario reads itself.
//
// Ownership: the slot arrays own the battle's groups, teams, soldiers, vehicle
// records and weapon instances (raw pointers, reference count 0; never hand
// one to an ObjectStream, which would release it). delete_battle_units deletes
// soldiers, teams, groups and weapon instances and nulls their entries; the
// scenario's destructor deletes the vehicle records and the group list.
//
// Slots are taken from 0 upward; a full array gives -1 and creates nothing.
// A slot from outside is valid when 0 <= slot < its count and the entry is set
// (the get_* functions apply that test and give null otherwise).

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "scenario/facts.h"
#include "scenario/support_fire.h"
#include "scenario/world_point.h"
#include "util/archive.h"
#include "util/hb_string.h"
#include "util/object.h"
#include "util/object_stream.h"

class ParserClass;
class full_group;
namespace HB_Net
{
class OrderSupport;
}
class team;
class soldier;
class vehicle;
struct weapon_instance;

inline constexpr int kGroupSlots = 280;
inline constexpr int kTeamSlots = 280;
inline constexpr int kSoldierSlots = 280;
inline constexpr int kVehicleSlots = 280;
inline constexpr int kWeaponSlots = 2000;

extern std::array<full_group*, kGroupSlots> group_slots;
extern std::array<team*, kTeamSlots> team_slots;
extern std::array<soldier*, kSoldierSlots> soldier_slots;
extern std::array<vehicle*, kVehicleSlots> vehicle_slots;
extern std::array<weapon_instance*, kWeaponSlots> weapon_slots;

// Counts the times the soldier slots were emptied (clear_slot_arrays, delete_battle_units):
// a slot holds the unit it held only while the count stays, even where a new unit takes
// the old one's address. Not battle state: each machine counts its own battles.
std::uint32_t soldier_slots_generation();

// What the scenario readers need of the roster: the player count and each
// player's side. Only player indices 0 and 1 are ever used.
struct scenario_roster
{
    int player_count = 0;
    int player_side[2] = {-1, -1};
};

class scenario : public HB_Util::Object
{
public:
    static const HB_Util::ClassDescriptor ClassInfo;
    static int Register();

    static constexpr int kTextCount = 17;
    static constexpr int kBriefingLength = 1024;
    static constexpr int kSupportKinds = 9;

    scenario();
    ~scenario() override;
    scenario(const scenario&) = delete;
    scenario& operator=(const scenario&) = delete;

    const HB_Util::ClassDescriptor* GetClass() const override { return &ClassInfo; }
    HB_STREAMED_OBJECT
    int GetMemorySize() const override;

    // The version slot is always written 0; a group count reads only when it
    // fits the group slots (-1: no battle yet).
    template <class Archive>
    void Serialize(Archive& ar)
    {
        Object::Serialize(ar);
        ar.Fixed(stream_version, 0);
        ar.Value(group_count);
        ar.Check(group_count >= -1 && group_count <= kGroupSlots);
    }

    // Selection, sight heights, side count, counts and list heads for a new battle.
    void set_defaults();
    // The text 0-16; an empty text for any other index.
    const HB_Util::String& get_text(int index) const;

    // --- file sections (the parser holds the parsed scenario file) ---
    bool read_miscellaneous(ParserClass& parser, const scenario_roster& roster);
    bool read_links(ParserClass& parser);
    bool read_victory_sections(ParserClass& parser);
    bool read_victory_texts();
    bool read_briefings(ParserClass& parser);
    bool read_support_lists(ParserClass& parser, const scenario_roster& roster);
    void build_side_list(int side);

    // --- medals after the battle (medals.cpp; the quota state is in medals.h) ---
    // Wound medals for the side's wounded, incapacitated and dead men, then the
    // valour medals of the tier that the fit men and the result level 0-4 give:
    // with `manual` only the side's quotas are set up (the result of that
    // set-up), otherwise awarded at once to the best men. False for a side
    // outside 0-3.
    bool award_medals(int side, int resultLevel, bool manual);
    // Slot -1 sets up the side's quotas from tier `kind` (0-6; another tier
    // gives 6 and false) and leaves every other side's state alone. Otherwise
    // gives (or takes back) a medal of kind 0-4 to the man of the side in
    // `soldierSlot` from the side's quota. False, with no change, for a side
    // outside 0-3, a slot that is no man of the side, or another kind.
    bool award_medal(int side, int soldierSlot, int kind, bool give);
    // The side's medals of the kind still to give; 0 outside sides 0-3 and kinds 0-4.
    int medals_left(int side, int kind) const;

    // --- after the battle (battle_results.cpp), run in this order by the roster ---
    // Marks lost the defeated side's units and the abandoned or destroyed
    // vehicles nearest an enemy group (whose vehicle group then surrenders).
    void resolve_captures();
    // Experience and both skills of every surviving man grow toward 999.
    void award_experience();
    // Copies every group into result_list and readies the copies for the next
    // battle: statuses by effectiveness, promotions, refills from broken
    // groups, and the ineffective groups taken out of their player's force.
    void reorganise_after_battle();
    // Kind 0 men killed or captured, 1 lost vehicles of armour class 1, 2 and 3
    // lost vehicles of class 2; -1 for any other kind.
    int count_losses(int side, int kind) const;
    // The copy of the soldier of `soldierSlot` in result_list; null when none.
    soldier* find_result_soldier(int soldierSlot) const;

    // --- saved forces (saved_forces.cpp) ---
    // Adds a scenario object whose group count is the number of result_list
    // groups in action, then each such group with its men (not its gun or
    // vehicle record). False, with nothing added, when a saved man is a
    // casualty or a group's men differ from its member count.
    bool write_group_list(HB_Util::ObjectStream& stream);

    // --- battle life cycle (battle_life_cycle.cpp) ---
    // The battle's set-up steps, in this order (battle_setup runs them):
    // set_defaults and the scenario file with its world (false when it cannot
    // be read: the caller ends the battle); the buildings, side lists and
    // stances; the teams placed at team_start_points; the rest.
    bool read_battle(std::string_view name);
    void begin_deployment();
    void end_deployment();
    // The world-only set-up of the selection screen.
    bool set_up_world(std::string_view name);
    // The turn engine's events and the battle screen's end; each true.
    bool start();
    bool pause();
    bool resume();
    bool finish();
    // The scenario's share of one tick of `tickMs` (nothing at 0 or while not running).
    void think(std::int32_t tickMs);
    // Every group's visibility value: 3 when a fit man of it is shown to the local player.
    void update_group_visibility();
    // Decides the battle when a side has no fit man left in a group that is not broken.
    bool check_side_eliminated();
    // Teams to their deploy points (or a running point), members placed. 0.
    int place_teams_at_start();
    // Where the teams start, in team order, on the ground.
    std::vector<world_point> team_start_points();
    // Fires the support queue's entries whose delay has passed, smallest delay
    // first; stops at a first entry that is not yet due.
    void fire_due_support_rounds();
    // A support order of the player in the order, at its point: false when
    // nothing of that family is left or the mission was refused.
    bool order_artillery(const HB_Net::OrderSupport& order);
    bool order_air_support(const HB_Net::OrderSupport& order);
    bool order_naval_support(const HB_Net::OrderSupport& order);

    // --- support fire (support_fire.cpp) ---
    // Counters by player index (0 or 1 below the player count) and kind: 0-3
    // artillery, 4 naval, 5-8 air. -1 outside those ranges.
    int support_count(int player, int kind) const;
    void decrement_support(int player, int kind);
    // The kind an order of the class would use: the first kind when its count
    // is above 0, else the first other kind whose count is not 0; -1 for none.
    int artillery_kind(int player) const;
    int air_kind(int player) const;
    int naval_kind(int player) const;
    bool has_artillery(int player) const { return artillery_kind(player) >= 0; }
    bool has_air_support(int player) const { return air_kind(player) >= 0; }
    bool has_naval_support(int player) const { return naval_kind(player) >= 0; }
    // One counter of the chosen kind used up; nothing without one.
    void use_artillery(int player);
    void use_air_support(int player);
    void use_naval_support(int player);
    // Queues a sound (sound >= 0, side -1, 0 or 1) or a shot (on the
    // battlefield, a weapon row of the table, ammunition -1 to 4); false when refused.
    bool queue_support_round(const world_point& point, std::uint32_t delay, int weaponRow, int ammoType,
                             int side, int sound);
    // The nearest unit of condition 1-3 (no crew) within r (men) or 2r (guns
    // and vehicles) by Chebyshev distance; the man when he is nearer. Null for none.
    soldier* nearest_unit_at(const world_point& point, float r) const;

    // --- slot arrays ---
    static void clear_slot_arrays();
    int new_group();
    int new_team();
    // -1 when the array is full or the key has no row (nothing is created then).
    int new_soldier(std::int32_t unit_key, bool vehicle_flag);
    int new_vehicle();
    int new_weapon_instance();
    // Deletes every soldier, team and group (in that order) and every weapon
    // instance, nulls their slot entries, zeroes those counts and empties the lists.
    void delete_battle_units();

    // --- fields ---
    std::int32_t selected_soldier = -2;
    std::int32_t selected_team = -2;
    std::int32_t selected_group = 0;
    std::int32_t selection_level = 2;
    float sight_height[4] = {0.67f, 1.5f, 2.0f, 3.0f};
    std::int32_t stream_version = -1;
    std::int32_t side_count = 2;
    std::int32_t team_count = -1;
    std::int32_t group_count = -1;
    std::int32_t soldier_count = -1;
    std::int32_t weapon_count = -1;
    std::int32_t vehicle_count = -1;
    full_group* first_group = nullptr;
    team* first_team = nullptr;
    team* team_cursor = nullptr;
    soldier* first_soldier = nullptr;
    soldier* soldier_cursor = nullptr;
    // Group copies after the battle, each chain holding one reference (saved_forces.h).
    full_group* result_list = nullptr;
    // Set by new_vehicle: only the battle's own scenario deletes the vehicle records.
    bool owns_vehicle_records = false;
    bool running = false;
    bool started = false;
    bool ended = false;
    bool decided = false;
    std::int32_t defeated_side = -1;
    bool basic_training = false;
    std::int32_t supply_status[2] = {1, 1};  // by player index
    std::int32_t weather = 0;
    std::int32_t support_counts[2][kSupportKinds] = {};
    AISupportFireQueueC support_queue;
    HB_Util::String texts[kTextCount];

private:
    bool read_victory_from(ParserClass& parser);
};

// The battle's scenario; null outside a battle.
extern HB_Util::RefPtr<scenario> current_scenario;

// Null unless the slot is valid for the current scenario.
full_group* get_group(int slot);
team* get_team(int slot);
soldier* get_soldier(int slot);
vehicle* get_vehicle_record(int slot);
weapon_instance* get_weapon_instance(int slot);

// The supply factor (per mille) of a side: 1000, 900 or 600 for supply status
// 0, 1 or 2 of that side; 900 for any other side or status, or no scenario.
int supply_factor_of_side(int side);

// Whether the scenario file the options select is complete enough to play.
bool check_scenario_file();
