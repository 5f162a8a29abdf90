#pragma once
// The per-battle record of a gun or vehicle beside the unit that moves and is
// drawn: a copy of its vehicle row, four mounts with a primary and a
// secondary weapon each, their stocks, the mount crew and the damage state.
//
// The model parts (wheels, turret, mounts, barrels, muzzle, crew figures) are
// references into the clump of the unit's current wrapper; they are rebuilt
// by setup_model_parts at every model load and are void once that clump goes.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "scenario/data_bases.h"
#include "scenario/facts.h"
#include "scenario/world_point.h"

class soldier;
class team;
struct weapon_instance;
namespace kit
{
struct Atomic;
class Clump;
struct Frame;
}  // namespace kit

// One traversing weapon mount of the model (index = kind * 4 + mount).
struct mount_part
{
    kit::Frame* frame = nullptr;
    kit::Frame* barrel = nullptr;
    std::int32_t arc_low = -1;  // degrees; 360 = free through the full circle
    std::int32_t arc_high = -1;
    std::int32_t centre = -1;
    float angle = 0.0f;            // degrees, relative to the animated pose
    float desired_bearing = 0.0f;  // world radians, 0 none
    float heading = -1.0f;         // world radians, refreshed each tick
    std::int32_t speed = 25;       // degrees per second
    world_point muzzle_offset;
};

struct wheel_part
{
    std::int32_t side = 0;     // 1 left, 2 right
    float roll_length = 0.0f;  // world units per full turn
    kit::Frame* frame = nullptr;
    float angle = 0.0f;  // degrees
};

// What the tags of one model collect before they are copied into the mounts.
struct model_tag_context
{
    int crew_count = 0;
    int wheel_count = 0;
    kit::Frame* barrel_frame[2][4] = {};  // [kind][slot]
    std::int32_t barrel_key[2][4] = {{-1, -1, -1, -1}, {-1, -1, -1, -1}};
    kit::Frame* mount_frame[2][4] = {};
    kit::Frame* mount_barrel[2][4] = {};
    std::int32_t arc[2][4][2] = {{{-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}},
                                 {{-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}}};
};

// Tokens of one tag text: blanks, tabs, CR and LF separate; a token reads as its
// leading decimal digits (none: 0). At most kMaxTagTokens tokens of a text of at
// most kMaxTagText characters are read, so a hostile model cannot run long.
inline constexpr int kMaxTagText = 256, kMaxTagTokens = 32;
std::vector<std::string> tag_tokens(const char* text);
int tag_int(const std::string& token);
float tag_real(const std::string& token);

class vehicle
{
public:
    // Status bytes.
    static constexpr int kImmobilised = 8, kDamaged = 16, kAbandoned = 17, kDestroyed = 18;

    void init_facts() { facts.reset(); }
    void reset(int newSlot);
    // Copies row `rowIndex`, links team, group and record. False (nothing
    // linked) for a row outside the table.
    bool setup(team& owner, int rowIndex, int supplyFactor);
    // Draws the stocks of every mount and type whose base stock is above 0:
    // primary mounts first, mounts 0-3, types 0-4; two draws each, the added one first.
    void randomise_stocks(int supplyFactor);
    bool create_weapon_instances();
    int create_mount_instance(int weaponRow, int value, int vehicleSlot, int mount, int mountKind);
    bool assign_crew_to_weapons();
    bool mount_has_ammunition(int mountKind, int mount) const;
    // The group has surrendered or the vehicle's unit is out of action.
    bool is_out_of_action() const;
    // World heading of mount part `part` (0-7) in [0, 2pi]; the hull's heading without a frame.
    float part_heading(int part) const;
    bool mount_can_bear(float heading, const weapon_instance* instance) const;
    // Mount 0 of the main kind whose weapon has a muzzle flash above 20: its shot is spent on the
    // gun's fire key frame, not by launch_shot.
    bool main_gun_spent_on_key_frame(const weapon_instance& instance) const;
    // Subtracts from the stock of (kind, mount, type) and returns what is left; -1 for a bad index.
    int use_ammunition(int rounds, int type, int mountKind, int mount);

    // --- model parts ---
    int setup_model_parts(int vehicleSlot, kit::Clump* clump);
    void reset_model_parts(int vehicleSlot, model_tag_context& context);
    void read_atomic_tags(kit::Atomic* atomic, model_tag_context& context);
    void read_barrel_tags(kit::Frame* frame, model_tag_context& context);
    void assign_barrel(int weaponKey, int vehicleSlot, int mountKind, int barrelSlot,
                       model_tag_context& context);
    void finish_mount_parts(int vehicleSlot, const model_tag_context& context);

    // The mount's weapon instance of kind 0 (primary) or 1 (secondary), -1 none or another kind.
    int weapon_at(int mountKind, int mount) const;
    bool has_weapon(int mountKind, int mount) const { return weapon_at(mountKind, mount) >= 0; }
    bool has_ammunition(int mountKind, int mount, int type) const;
    bool weapon_disabled(int mountKind, int mount) const;
    std::int32_t& stock(int mountKind, int mount, int type);
    std::int32_t stock(int mountKind, int mount, int type) const;

    // --- damage ---
    // Armour of a part (0-5) against a facing (0 front, 1 side, 2 rear, 3 top).
    int part_armour(int part, int facing) const;
    // Hit weights of parts 0-4 for a facing (front and rear share one set; top
    // uses words for parts 0, 3 and 2 in their places) and of part 5.
    std::array<int, 5> part_weights(int facing) const;
    int rest_weight() const;
    // Draws: top roll; side roll unless top; part roll (none when the weights sum to 0).
    void roll_hit(const world_point& shotVector, float shotHeading, int& part, int& facing) const;
    // Ammunition type 2 never gets through part 4 (no draw); otherwise protection_stops.
    bool armour_stops(int part, int facing, int ammo, int penetration, int cover) const;
    int stopped_damage(int part) const;
    void penetrating_damage(int part, int& level, int& effect) const;
    void apply_damage(int part, int facing, int level, int effect, soldier* shooter);
    // Kills one crew member by index into the group's members; false when none was left.
    bool kill_crew_member(int index, soldier* shooter);

    // The vehicle-wide outcomes (mount knock-outs, immobilising, abandoning, destroying).
    bool knock_out_mount(int mountKind, int mount);
    bool immobilise();
    bool abandon();
    bool destroy(soldier* shooter, bool explode);

    bool immobilised() const { return status[kImmobilised] != 0; }
    bool abandoned() const { return status[kAbandoned] != 0; }
    bool destroyed() const { return status[kDestroyed] != 0; }

    vehicle_facts facts;
    std::uint8_t status[20] = {};
    std::int32_t armour_class = 0;
    soldier* unit = nullptr;
    std::int32_t unit_slot = -1;
    std::int32_t team_slot = -1;
    std::int32_t group_slot = -1;
    std::int32_t slot = -1;
    std::int32_t side = -1;
    std::int32_t team_value = -1;
    std::int32_t value = -1;
    std::int32_t supply_factor = 0;  // per mille, as set up
    float motion_factor = 0.2f;
    std::int32_t move_mode = 2;  // 3-6 scale speed and turning (move_mode_factor)
    vehicle_row row;
    std::int32_t mount_crew[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    // The turret: its traverse relative to the hull (degrees, [0, 360]), this tick's step, the
    // world bearing asked by soldier::turn_mount (radians, 0 none) and its own world bearing.
    float turret_angle = 0.0f;
    float turret_step = 0.0f;
    float turret_target = 0.0f;
    float turret_bearing = 0.0f;
    world_point turret_aim[2];
    float hull_turn_step = 0.0f;  // radians this tick, 0 when not turning on the spot
    std::int32_t turret_flag = 0;
    mount_part mount_parts[8];
    wheel_part wheels[30];
    kit::Atomic* crew_figures[100] = {};  // read_atomic_tags counts on 100 and 30
    kit::Atomic* hidden_atomics[2] = {};
    kit::Frame* turret_frame = nullptr;
    kit::Frame* muzzle_frame = nullptr;
    float main_gun_length = 0.0f;
    std::int32_t crew_figure_count = 0;
    std::int32_t wheel_count = 0;
    std::uint8_t hatch_open = 0;
    std::uint8_t hatch_commander = 0;  // the vehicle has a commander's hatch that opens
    std::int32_t living_crew = 0;
    bool abandon_marked = false;
    std::int32_t damaged_model = -1;  // model words of the damaged and knocked-out look
    std::int32_t knocked_out_model = -1;
};

// Where a crewman's weapon instance stands on its vehicle's model: the vehicle record, the
// mount part, the frame a flash and the shot leave from and how far out along it (the
// main gun's barrel length, 0 for any other mount).
struct mount_muzzle
{
    vehicle* record = nullptr;
    mount_part* part = nullptr;
    kit::Frame* frame = nullptr;
    float reach = 0.0f;
    bool main_gun = false;
};
// False when the instance is not mounted on a vehicle whose model has a part there.
bool find_mount_muzzle(const weapon_instance* instance, mount_muzzle& out);
