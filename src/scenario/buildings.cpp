/*
 * Keeps the table of battlefield houses, takes damage on them and decides which of their parts are
 * drawn. The table is filled from the placed buildings of the world; each entry then reads its
 * parts, facings and radius from its model and counts its stage files. Damage goes to the nearest
 * house around the point and either loads the next stage model or marks the house's terrain cells.
 * For the view, the near flags must be set before the cutaways are applied, since only near houses
 * lose parts.
 */
#include "scenario/buildings.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "env/world/clump_wrapper.h"
#include "env/world/collision.h"
#include "env/world/scenery_objects.h"
#include "platform/kit/model.h"
#include "platform/kit/world.h"
#include "platform/sys/file.h"
#include "sai/player_manager.h"
#include "scenario/battle_life_cycle.h"
#include "scenario/battle_world.h"
#include "scenario/data_bases.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "sim/terrain_grid.h"
#include "util/archive.h"
#include "util/options.h"

building_table_type building_table;

namespace
{
constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kWallPitch = 0.619252f;
constexpr float kRoofPitch = kPi / 8.0f;
constexpr std::int32_t kRubbleElement = 55;
// The flags of a part in view. Cutting a part away sets its flags to 0, which takes away the
// collision test bit along with the render bit.
constexpr std::uint32_t kShown = kit::kAtomicCollisionTest | kit::kAtomicRender;

// Borrowed, not copied: the structure must outlive its use here. While it is set, both the grid
// and the building ids come from it.
const building_terrain* terrainOverride = nullptr;

terrain_grid* grid()
{
    return terrainOverride ? terrainOverride->grid : battle_terrain_to_update();
}

std::uint8_t building_id_at(int x, int z)
{
    if (terrainOverride) return terrainOverride->building_id ? terrainOverride->building_id(x, z) : 0;
    return battle_logic_building(x, z);
}

// The integer at the start of the first text of the frame's user data; -1 without one.
std::int32_t read_part_tag(const kit::Atomic* atomic)
{
    // Only the first text entry counts: "12_wall" gives 12, and one that does not start with a
    // number gives -1 without a look at later entries.
    if (!atomic || !atomic->frame) return -1;
    const int arrays = kit::FrameUserDataCount(atomic->frame);
    for (int i = 0; i < arrays; ++i)
    {
        if (!kit::FrameUserDataIsText(atomic->frame, i)) continue;
        const char* text = kit::FrameUserDataText(atomic->frame, i, 0);
        if (!text) return -1;
        char* end = nullptr;
        errno = 0;
        const long v = std::strtol(text, &end, 10);
        if (end == text || errno == ERANGE || v < INT_MIN || v > INT_MAX) return -1;
        return static_cast<std::int32_t>(v);
    }
    return -1;
}

// Each ten of tags is one side of the house, a quarter turn apart. Tag 12 at heading pi / 2 gives
// pi / 2 + 3 pi / 2 = 2 pi, folded to 0. One subtraction is enough for headings from 0 up to 2 pi.
float facing_for(std::int32_t tag, float heading)
{
    float f;
    if (tag >= 0 && tag <= 9)
        f = heading + kPi;
    else if (tag >= 10 && tag <= 19)
        f = heading + 3.0f * kPi / 2.0f;
    else if (tag >= 20 && tag <= 29)
        f = heading;
    else if (tag >= 30 && tag <= 39)
        f = heading + kPi / 2.0f;
    else
        return 0.0f;
    if (f >= 2.0f * kPi) f -= 2.0f * kPi;
    return f;
}

// |a - b| folded into 0..pi.
float angle_apart(float a, float b)
{
    // Directions on either side of the zero angle are close: 0.1 and 6.2 differ by 6.1, which
    // folds to about 0.18.
    float d = std::fmod(std::fabs(a - b), 2.0f * kPi);
    if (d > kPi) d = 2.0f * kPi - d;
    return d;
}

float distance(const world_point& a, const world_point& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The model file without its extension.
std::string base_of(const std::string& name)
{
    // A dot before the last separator belongs to a folder name, so such a path comes back whole.
    const std::size_t dot = name.rfind('.');
    const std::size_t slash = name.find_last_of("\\/");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return name;
    return name.substr(0, dot);
}

bool is_floor(const terrain_grid& g, terrain_cell c)
{
    return (g.element_of(c).flags & element_row::kFlagBuildingFloor) != 0;
}

int footprint_size(float radius)
{
    // Radius 12.3 rounds up to 13, times 0.4 is 5.2, cut to 5, plus 2 gives 7. A radius that is
    // not finite counts as 0 and gives 2.
    const float r = std::isfinite(radius) ? std::clamp(radius, 0.0f, 1000.0f) : 0.0f;
    return 2 + static_cast<int>(0.4f * std::ceil(r));
}

// Calls `visit` with every cell index of the building's footprint that is a floor of building `id`.
template <class Visit>
void for_building_cells(terrain_grid& g, const building& b, int id, Visit visit)
{
    const int s = footprint_size(b.radius);
    // The cells land in the grid's own footprint list, so `visit` must not ask the grid for
    // another footprint while this loop reads it.
    const int n = g.footprint_cells(b.position, s, 0, 0);
    const int w = g.width();
    if (w <= 0) return;
    for (int i = 0; i < n; ++i)
    {
        const int cell = g.footprint()[static_cast<std::size_t>(i)];
        const terrain_cell c = g.cells()[static_cast<std::size_t>(cell)];
        // An index holds x times the width plus z: at width 100, cell 203 is x 2, z 3. The id test
        // keeps a neighbour's floor inside the same square untouched.
        if (is_floor(g, c) && building_id_at(cell / w, cell % w) == id) visit(cell);
    }
}
}  // namespace

building::building() = default;
building::~building() = default;

void building::own_model(ClumpWrapperClass* owned)
{
    // Frees the model owned before; `model` is only a second pointer to the new one.
    owned_.reset(owned);
    model = owned;
}

// Starts from nothing because the recorded parts point into the model's clump and mean nothing
// after another model is loaded. The heading must be set before the call.
void building::set_part_facings()
{
    size_factor = 0;
    part_count = 0;
    for (part_record& p : parts) p = part_record{};
    kit::Clump* clump = model ? model->GetClump() : nullptr;
    if (clump)
    {
        for (kit::Atomic* atomic : clump->Atomics())
        {
            const std::int32_t tag = read_part_tag(atomic);
            // The last tagged part decides the size.
            if (tag != -1) size_factor = tag / 10;
            // Parts past the tenth are not recorded, but their tags still count for the size
            // above: a last tag of 23 gives size factor 2.
            if (part_count >= kParts) continue;
            part_record& p = parts[part_count++];
            p.part = atomic;
            p.tag = p.value = tag;
        }
    }
    radius = model ? model->GetRadius() : 0.0f;
    for (int i = 0; i < part_count; ++i)
    {
        parts[i].facing = facing_for(parts[i].tag, heading);
        parts[i].visible = true;
    }
}

void building::count_damage_stages()
{
    const std::string base = base_of(model_name);
    stage_count = 0;
    // Stage names carry one digit, so the count stops at 9.
    while (stage_count < kMaxDamageStages &&
           sys::FileSize(base + "d" + std::to_string(stage_count + 1) + ".dff") >= 0)
        ++stage_count;
    has_damage_stages = stage_count > 0;
}

bool building::switch_damage_stage(int steps)
{
    if (current_stage >= stage_count || steps < 1) return false;
    // Limiting the steps keeps the sum from overflowing. With 3 stages, 5 steps from stage 1 give
    // 6, which is cut to stage 3 and its "d3" file.
    int next = current_stage + std::min(steps, kMaxDamageStages);
    if (next >= stage_count)
    {
        next = stage_count;
        // Must come before the new model is loaded: the cells are found with the radius of the
        // model still standing.
        make_rubble();
    }
    const std::string path =
        base_of(model_name) + (next ? "d" + std::to_string(next) : std::string()) + ".dff";
    if (model)
    {
        model->Load(path, -1);
        model->AddToWorld();
        model->type = CollisionType::Building;
    }
    set_part_facings();
    current_stage = next;
    return true;
}

int building::find_building_id() const
{
    terrain_grid* g = grid();
    if (!g || g->width() <= 0) return -1;
    const int s = footprint_size(radius);
    const int w = g->width();
    // Growing the square one size at a time makes the floor nearest the position decide, so a
    // neighbour's floor further out does not win.
    for (int e = 1; e <= s; ++e)
    {
        const int n = g->footprint_cells(position, e, 0, 0);
        for (int i = 0; i < n; ++i)
        {
            const int cell = g->footprint()[static_cast<std::size_t>(i)];
            if (is_floor(*g, g->cells()[static_cast<std::size_t>(cell)]))
                return building_id_at(cell / w, cell % w);
        }
    }
    return -1;
}

std::int32_t building::mark_cells(std::int32_t value)
{
    // A house without stage files has both numbers at 0, so it counts as being at its last stage
    // and is never marked.
    if (current_stage == stage_count || size_factor == 2) return -1;
    terrain_grid* g = grid();
    const int id = find_building_id();
    if (!g || id < 0) return -1;
    for_building_cells(*g, *this, id,
                       [&](int cell) { g->cells()[static_cast<std::size_t>(cell)] |= cell_bits::kBlocked; });
    marked_value = value;
    return value;
}

void building::make_rubble()
{
    terrain_grid* g = grid();
    const int id = find_building_id();
    if (!g || id < 0) return;
    for_building_cells(*g, *this, id,
                       [&](int cell)
                       {
                           terrain_cell& c = g->cells()[static_cast<std::size_t>(cell)];
                           // Only the element bits are replaced; the cell's other bits stay as
                           // they were.
                           c = (c & ~cell_bits::kElement) | kRubbleElement;
                       });
    // Told once, after all the cells have changed, as their new element may alter what can be seen
    // across them.
    g->sight_cells_changed();
}

bool add_building(std::unique_ptr<building> b)
{
    // The building was passed by value, so a refused one is destroyed here.
    if (!b || building_table.count >= building_table_type::kMaxBuildings) return false;
    b->index = building_table.count;
    building_table.entries[static_cast<std::size_t>(building_table.count++)] = std::move(b);
    return true;
}

building* get_building(int index)
{
    if (index < 0 || index >= building_table.count) return nullptr;
    return building_table.entries[static_cast<std::size_t>(index)].get();
}

void take_world_buildings()
{
    free_buildings();
    const int n = std::min<int>(BuildingTable::Count(), building_table_type::kMaxBuildings);
    for (int i = 0; i < n; ++i)
    {
        auto b = std::make_unique<building>();
        // A record the world skipped keeps its place, so ids still match the cells.
        if (WorldBuilding* w = BuildingTable::Get(i))
        {
            b->model = w->model;
            b->model_name = w->model ? w->model->GetName() : "";
            b->position = {w->position.x, w->position.y, w->position.z};
            b->heading = w->heading;
            b->floor_height = w->floorHeight;
            // Needs the model and heading set above, as the stage count needs the model name.
            b->set_part_facings();
            b->count_damage_stages();
        }
        add_building(std::move(b));
    }
}

void free_buildings()
{
    // Frees only models a building owns; those of the world stay. Pointers from get_building are
    // dead afterwards.
    for (auto& b : building_table.entries) b.reset();
    building_table.count = 0;
}

void reset_buildings()
{
    free_buildings();
}

int find_nearest_building(const world_point& point)
{
    int nearest = -1;
    // Also the furthest distance considered, whatever a building's radius.
    float best = 1000.0f;
    for (int i = 0; i < building_table.count; ++i)
    {
        const building* b = get_building(i);
        if (!b) continue;
        const float d = distance(point, b->position);
        if (d <= b->radius && d < best)
        {
            best = d;
            nearest = i;
        }
    }
    return nearest;
}

void damage_building_at(const world_point& point, float damage, std::int32_t mark)
{
    building* b = get_building(find_nearest_building(point));
    if (!b) return;
    if (damage != 0.0f && std::isfinite(damage))
    {
        const double sum = static_cast<double>(b->accumulated_damage) + static_cast<double>(damage);
        // The total is cut to a whole number at each hit, so 10 plus 2.7 is kept as 12, and it
        // stops at the integer limits instead of wrapping.
        b->accumulated_damage = static_cast<std::int32_t>(std::clamp(sum, double{INT_MIN}, double{INT_MAX}));
        const std::size_t stage = static_cast<std::size_t>(std::clamp(b->current_stage, 0, 14));
        // Multiplied in 64 bits so it cannot overflow. With a table entry of 100 and size factor
        // 2, a total of 201 switches and 200 does not. The total is not reset by a switch, so the
        // entries are compared with all damage so far.
        const std::int64_t threshold = std::int64_t{building_damage_thresholds[stage]} * b->size_factor;
        if (b->accumulated_damage > threshold)
        {
            b->switch_damage_stage(1);
            // One hit moves one stage at most, however large. At the last stage nothing switches,
            // and no mark is lost by returning, since mark_cells refuses that stage too.
            return;
        }
    }
    if (mark != 0) b->mark_cells(mark);
}

void apply_building_cutaways(float yaw, float pitch)
{
    for (int i = 0; i < building_table.count; ++i)
    {
        building* b = get_building(i);
        if (!b) continue;
        for (int p = 0; p < b->part_count; ++p)
        {
            building::part_record& part = b->parts[p];
            // Everything is shown again first, so a house that is no longer near, or was seen from
            // another side, gets its parts back.
            part.visible = true;
            if (part.part) part.part->flags = kShown;
        }
        if (!b->near) continue;
        for (int p = 0; p < b->part_count; ++p)
        {
            building::part_record& part = b->parts[p];
            // With heading 0 and yaw 0.3, a wall tagged 23 faces 0 and is hidden, while one tagged
            // 5 faces pi, is about 2.84 away and stays. The roof goes by its place in the list,
            // not its tag. At pitches between pi / 8 and 0.619252, such as 0.5, walls and roof can
            // both be hidden.
            const bool wall = part.tag >= 0 && part.tag <= 39 && pitch < kWallPitch &&
                              angle_apart(part.facing, yaw) < kPi / 2.0f;
            const bool roof = p == building::kRoofPart && pitch > kRoofPitch;
            if (!wall && !roof) continue;
            part.visible = false;
            if (part.part) part.part->flags = 0;
        }
    }
}

void mark_near_buildings()
{
    for (int i = 0; i < building_table.count; ++i)
        if (building* b = get_building(i)) b->near = false;
    const int localSide =
        SAI::current_player_manager ? SAI::current_player_manager->GetLocalPlayerSide() : -1;
    const bool allVisible = current_options && current_options->rule_enemies_visible;
    const int soldiers = current_scenario ? current_scenario->soldier_count : 0;
    for (int slot = 0; slot < soldiers && slot < kSoldierSlots; ++slot)
    {
        const soldier* s = soldier_slots[static_cast<std::size_t>(slot)];
        if (!s || s->building_index == -1 || (s->side != localSide && !allVisible)) continue;
        for (int i = 0; i < building_table.count; ++i)
        {
            building* b = get_building(i);
            // Being inside any building makes a soldier count, but the flag goes to every house
            // whose radius holds him, not just the one he is in.
            if (b && distance(s->position, b->position) <= b->radius) b->near = true;
        }
    }
}

const building_terrain* set_building_terrain(const building_terrain* terrain)
{
    // The old pointer is handed back so that a caller can restore it when done.
    const building_terrain* previous = terrainOverride;
    terrainOverride = terrain;
    return previous;
}

void feed_buildings(HB_Util::StateHash& hash)
{
    hash.Add(&building_table.count, sizeof building_table.count);
    for (int i = 0; i < building_table.count; ++i)
    {
        const building* b = get_building(i);
        // The order of the values is part of the hash. The near flags and part visibility are left
        // out: they follow the local player and the camera.
        const std::int32_t values[5] = {b ? b->accumulated_damage : -1, b ? b->current_stage : -1,
                                        b ? b->stage_count : -1, b ? b->size_factor : -1,
                                        b ? b->marked_value : -1};
        hash.Add(values, sizeof values);
    }
}
