#pragma once
// The battlefield's destructible houses: each one model whose parts are cut
// away when the player looks into it, whose damage accumulates until the
// model is replaced by its next damage-stage model, and whose cells on the
// terrain grid can be marked or turned to rubble.
//
// The table holds at most 50 buildings, taken in the world's order when the
// battle's world is loaded; the index in the table is the building id the
// world's terrain-logic cells carry. The models belong to the world (the
// environment's building table) unless a building was given its own. Main
// thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "scenario/world_point.h"

class ClumpWrapperClass;
class terrain_grid;
namespace kit
{
struct Atomic;
}
namespace HB_Util
{
class StateHash;
}

class building
{
public:
    static constexpr int kParts = 10;
    // Damage-stage files are "<base>d<n>.dff" with one digit.
    static constexpr int kMaxDamageStages = 9;
    static constexpr std::int32_t kCollisionType = 32;
    // The sixth part is the roof.
    static constexpr int kRoofPart = 5;

    struct part_record
    {
        kit::Atomic* part = nullptr;
        std::int32_t tag = -1;
        std::int32_t value = -1;
        bool visible = true;
        float facing = 0.0f;
    };

    building();
    ~building();
    building(const building&) = delete;
    building& operator=(const building&) = delete;

    // Parts, size factor and radius from the model; facings from the part tags
    // and the heading. After every model change.
    void set_part_facings();
    // Counts the stage files beside the model's file (at most 9).
    void count_damage_stages();
    // Loads the model `steps` stages on (the last stage turns the cells to
    // rubble first). False at the last stage already or for steps below 1. A
    // stage model that cannot be read leaves no model; the stage still advances.
    bool switch_damage_stage(int steps);
    // Sets the blocked bit of the building's cells; -1 (nothing marked) at the
    // last damage stage, with size factor 2, or when its id is not found.
    std::int32_t mark_cells(std::int32_t value);
    void make_rubble();
    // The building id of the first floor cell in a growing square around the
    // position; -1 when none lies within the footprint.
    int find_building_id() const;

    // Takes ownership of a model made for this building alone.
    void own_model(ClumpWrapperClass* owned);

    part_record parts[kParts];
    world_point position;
    float heading = 0.0f;
    float radius = 0.0f;
    float floor_height = 0.0f;
    ClumpWrapperClass* model = nullptr;
    // The model file of stage 0 ("models\\Buildings\\house01.dff").
    std::string model_name;
    std::int32_t part_count = 0;
    std::int32_t index = -1;
    bool near = false;
    bool has_damage_stages = false;
    std::int32_t accumulated_damage = 0;
    std::int32_t current_stage = 0;
    std::int32_t stage_count = 0;
    std::int32_t size_factor = 0;
    std::int32_t marked_value = 0;

private:
    std::unique_ptr<ClumpWrapperClass> owned_;
};

struct building_table_type
{
    static constexpr int kMaxBuildings = 50;
    std::array<std::unique_ptr<building>, kMaxBuildings> entries;
    std::int32_t count = 0;
};
extern building_table_type building_table;

// Appends a building (its index becomes its place); false when the table is full.
bool add_building(std::unique_ptr<building> b);
// The building of the index, or null.
building* get_building(int index);
// Makes the table's buildings from the world's placed buildings (their models
// stay the world's): parts, facings and stage counts.
void take_world_buildings();
// Deletes every building and empties the table.
void free_buildings();

// The nearest building whose radius contains the point (the earlier one of
// equal distances); -1 when none.
int find_nearest_building(const world_point& point);
// Damage at a point: the building there accumulates it and may switch one
// stage; without a switch a non-zero mark value marks its cells.
void damage_building_at(const world_point& point, float damage, std::int32_t mark);

// The near flags from the units the local player may see inside buildings
// (the view then cuts the near ones away for its camera).
void mark_near_buildings();
// Every part shown; in near buildings the walls facing `yaw` are hidden below
// a pitch of 0.619252 and the roof above pi / 8.
void apply_building_cutaways(float yaw, float pitch);

// What the buildings read and mark of the terrain: the battle's terrain grid
// and the building id of a logic cell. Null restores the battle's own (tests).
struct building_terrain
{
    terrain_grid* grid = nullptr;
    std::uint8_t (*building_id)(int column, int row) = nullptr;
};
const building_terrain* set_building_terrain(const building_terrain* terrain);

// Damage, stages and marks of every building, in table order.
void feed_buildings(HB_Util::StateHash& hash);
