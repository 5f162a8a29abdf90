// Cover search and cover moves, death, surrender and the set-up of stances.
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "platform/kit/random.h"
#include "scenario/battle_life_cycle.h"
#include "scenario/battle_world.h"
#include "scenario/buildings.h"
#include "scenario/cover_schedule.h"
#include "scenario/full_group.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "scenario/team.h"
#include "sim/combat.h"
#include "sim/combat_rules.h"
#include "sim/cover_search.h"
#include "sim/vehicle.h"
#include "util/grid_bounds.h"
#include "util/random.h"

int find_nearest_building(const world_point& point);

namespace
{
// The cell's element when a search may take the cell (free, passable for the
// man or vehicle), else null.
// `c`: the cell's bits as the search would find them.
const element_row* cover_candidate(const cover_search_input& in, int n, int k, terrain_cell c)
{
    if (c & (cell_bits::kReserved | cell_bits::kOccupied | cell_bits::kBlocked)) return nullptr;
    const element_row* e = in.elements ? in.elements->at(static_cast<int>(c & cell_bits::kElement)) : nullptr;
    if (!e || (e->word[element_row::kFlags] & 4)) return nullptr;
    int pass = 0;
    if (in.infantry)
        pass = e->word[24 + k];
    else if (in.movement_class >= 0 && in.movement_class <= 4)
    {
        const bool blocked = in.paths && n < in.paths->width() * in.paths->depth() &&
                             (in.paths->cell(n).mask & (1u << in.movement_class));
        pass = blocked ? 0 : e->word[27 + in.movement_class];
    }
    else if (27 + in.movement_class < element_row::kWords)
        pass = e->word[27 + in.movement_class];
    return pass == 0 ? nullptr : e;
}

const element_row* cover_candidate(const cover_search_input& in, int n, int k)
{
    return cover_candidate(in, n, k, in.grid->cells()[static_cast<std::size_t>(n)]);
}

// The widest square a cover search goes on to.
constexpr int kWidestSearch = 20;

// The squares a cover search from the point goes through, the narrowest
// first: each width from max(size, 2) to kWidestSearch, its cells in the
// grid's footprint scratch, handed to `square(width, count)` until it returns
// true (then so does the walk). The search, what it reads and the forecasts
// of its reads all walk the squares this one way.
template <class Square>
bool walk_search_squares(terrain_grid& grid, const world_point& point, int size, int footprintMode,
                         int sector, Square&& square)
{
    for (int i = std::max(size, 2); i <= kWidestSearch; ++i)
        if (square(i, grid.footprint_cells(point, i, footprintMode, sector))) return true;
    return false;
}

// A candidate's score for a search of `mode`: the search takes the best
// above 0, and goes on to a wider square when none scores.
int cover_score(const cover_search_input& in, int n, int sector, const element_row& e, int k, int mode)
{
    int fraction = 0, distance = 0;
    if (in.cover && n < in.cover->cell_count())
    {
        // Only the sector faced is read: the rest of the cell need not be computed yet.
        const auto bytes = in.cover->sector_bytes(n, sector);
        fraction = bytes[0];
        distance = bytes[1];
    }
    const int score = mode == 0 ? std::max(0, 100 - distance) + fraction
                                : (mode == 1 ? distance + fraction : distance + 255 - fraction);
    return score + e.word[9 + k] / 10 + e.word[13 + k];
}
}  // namespace

int cover_search_reads(const cover_search_input& in, const world_point& point, int size, float heading,
                       int footprintMode, std::vector<int>& cells)
{
    cells.clear();
    const int sector = angle_to_octant(heading);
    if (!in.grid || in.grid->cell_count() <= 0) return sector;
    terrain_grid& grid = *in.grid;
    const int k = std::clamp(in.stance, 0, 2);
    walk_search_squares(grid, point, size, footprintMode, sector,
                        [&](int, int count)
                        {
                            for (int step = 0; step < count; ++step)
                            {
                                const int n = grid.footprint()[static_cast<std::size_t>(step)];
                                if (cover_candidate(in, n, k)) cells.push_back(n);
                            }
                            return !cells.empty();
                        });
    return sector;
}

int cover_search_possible_reads(const cover_search_input& in, const world_point& point, int size,
                                float heading, int freeNow, std::vector<int>& cells)
{
    cells.clear();
    const int sector = angle_to_octant(heading);
    if (!in.grid || in.grid->cell_count() <= 0) return sector;
    terrain_grid& grid = *in.grid;
    const int k = std::clamp(in.stance, 0, 2);
    constexpr terrain_cell kTaken = cell_bits::kReserved | cell_bits::kOccupied;
    int free = 0;
    if (freeNow <= 0) return sector;
    walk_search_squares(grid, point, size, 0, sector,
                        [&](int, int count)
                        {
                            for (int step = 0; step < count; ++step)
                            {
                                const int n = grid.footprint()[static_cast<std::size_t>(step)];
                                const terrain_cell c = grid.cells()[static_cast<std::size_t>(n)];
                                if (cover_candidate(in, n, k, c)) ++free;
                                // A cell taken now may be left, and a stance changed, before the search runs.
                                bool any = false;
                                for (int stance = 0; stance < 3 && !any; ++stance)
                                    any = cover_candidate(in, n, stance, c & ~kTaken) != nullptr;
                                if (any && std::find(cells.begin(), cells.end(), n) == cells.end())
                                    cells.push_back(n);
                            }
                            return free >= freeNow;
                        });
    return sector;
}

int search_cover_cell(const cover_search_input& in, world_point& point, int size, float heading, int mode,
                      int footprintMode)
{
    if (!in.grid || in.grid->cell_count() <= 0) return -1;
    terrain_grid& grid = *in.grid;
    const int sector = angle_to_octant(heading);
    const int k = std::clamp(in.stance, 0, 2);
    struct candidate
    {
        int place, cell;
        const element_row* element;
    };
    std::vector<candidate> candidates;
    std::vector<int> cells;
    int found = -1;
    walk_search_squares(
        grid, point, size, footprintMode, sector,
        [&](int i, int count)
        {
            // One draw for every square tried, whatever it holds.
            const unsigned r = static_cast<unsigned>(HB_Util::rand()) % static_cast<unsigned>(i * i);
            if (count <= 0) return false;
            candidates.clear();
            for (int step = 0; step < count; ++step)
            {
                const int place =
                    static_cast<int>((r + static_cast<unsigned>(step)) % static_cast<unsigned>(count));
                const int n = grid.footprint()[static_cast<std::size_t>(place)];
                if (const element_row* e = cover_candidate(in, n, k)) candidates.push_back({place, n, e});
            }
            // The cover of every candidate is read: the missing cells are computed
            // together, on this thread and the cover map's workers.
            if (in.cover && !candidates.empty())
            {
                cells.clear();
                for (const candidate& cand : candidates) cells.push_back(cand.cell);
                note_cover_reads(*in.cover, cells.data(), static_cast<int>(cells.size()), sector);
                in.cover->ensure_sector(cells.data(), static_cast<int>(cells.size()), sector);
            }
            int best = 0, bestPlace = -1, bestCell = -1;
            for (const candidate& cand : candidates)
            {
                const int n = cand.cell;
                const int score = cover_score(in, n, sector, *cand.element, k, mode);
                if (score > best)
                {
                    best = score;
                    bestPlace = cand.place;
                    bestCell = n;
                }
            }
            if (bestPlace < 0) return false;
            const world_point o = grid.origin();
            point.x = static_cast<float>(bestCell / grid.width()) * 2.5f + o.x;
            point.z = static_cast<float>(bestCell % grid.depth()) * 2.5f + o.z;
            found = bestPlace;
            return true;
        });
    return found;
}

namespace
{
// What the man's search reads of the battle: its grids, cover map and elements.
cover_search_input battle_search_input(const soldier& s)
{
    cover_search_input in;
    in.grid = battle_terrain_to_update();
    in.cover = battle_cover_map();
    in.elements = elements_data_base.get();
    in.paths = battle_path_grid();
    in.stance = s.stance;
    in.infantry = s.kind == SOLDIER_MAN;
    if (const vehicle* v = s.get_vehicle()) in.movement_class = v->row.word[vehicle_row::kMovementClass];
    return in;
}
}  // namespace

bool cover_search_forecast_reads(const cover_search_input& in, const world_point& point, int size,
                                 float heading, int mode, int footprintMode, int found,
                                 const std::vector<cover_search_square>& before, std::vector<int>& cells,
                                 cover_search_square* last)
{
    if (!in.grid || in.grid->cell_count() <= 0) return true;
    terrain_grid& grid = *in.grid;
    const int sector = angle_to_octant(heading);
    const int k = std::clamp(in.stance, 0, 2);
    constexpr terrain_cell kTaken = cell_bits::kReserved | cell_bits::kOccupied;
    bool known = true;
    walk_search_squares(
        grid, point, size, footprintMode, sector,
        [&](int, int count)
        {
            int scoring = 0;
            cover_search_square square{grid.width(), grid.depth(), -1, -1};
            for (int step = 0; step < count; ++step)
            {
                const int n = grid.footprint()[static_cast<std::size_t>(step)];
                square.x0 = std::min(square.x0, n / grid.width());
                square.x1 = std::max(square.x1, n / grid.width());
                square.z0 = std::min(square.z0, n % grid.width());
                square.z1 = std::max(square.z1, n % grid.width());
                const terrain_cell c = grid.cells()[static_cast<std::size_t>(n)];
                // A cell taken now may be left before the search runs.
                const element_row* e = cover_candidate(in, n, k, c & ~kTaken);
                if (!e) continue;
                if (std::find(cells.begin(), cells.end(), n) == cells.end()) cells.push_back(n);
                if (in.cover && n < in.cover->cell_count() && !in.cover->sector_ready(n, sector))
                    known = false;  // its score is not known before it is computed
                else if (!(c & kTaken) && cover_score(in, n, sector, *e, k, mode) > 0)
                    ++scoring;
            }
            if (last) *last = square;
            // Each search before this one whose square meets this one may have taken a cell of it.
            for (const cover_search_square& b : before) scoring -= b.meets(square) ? 1 : 0;
            return !known || scoring >= found;
        });
    return known;
}

bool move_search_forecast_reads(const soldier& s, const world_point& target, int orderKind, int found,
                                std::vector<int>& cells)
{
    if (s.crew_role == 1) return true;
    // The stance, size and mode move_to_cover gives his search.
    const soldier::cover_move move = s.cover_move_for(s.posture_for_move(orderKind));
    cover_search_input in = battle_search_input(s);
    in.stance = move.stance;
    return cover_search_forecast_reads(in, target, move.search_size, s.cover_facing, move.search_mode, 0,
                                       found, {}, cells);
}

bool place_search_forecast_reads(const soldier& s, const world_point& target, float facing,
                                 const std::vector<cover_search_square>& before, std::vector<int>& cells,
                                 cover_search_square* last)
{
    if (s.crew_role == 1) return true;
    // The mode place_at gives his search: his stance.
    const int mode = (s.stance >= 0 && s.stance <= 2) ? s.stance : 0;
    return cover_search_forecast_reads(battle_search_input(s), target, s.cover_search_size, facing, mode, 0,
                                       1, before, cells, last);
}

int soldier::find_cover_cell(world_point& point, int searchSize, float facing, int mode, int footprintMode)
{
    if (crew_role == 1) return -1;
    return search_cover_cell(battle_search_input(*this), point, searchSize, facing, mode, footprintMode);
}

int soldier::cover_search_cells(const world_point& point, int searchSize, float facing,
                                std::vector<int>& cells) const
{
    cells.clear();
    if (crew_role == 1) return angle_to_octant(facing);
    return cover_search_reads(battle_search_input(*this), point, searchSize, facing, 0, cells);
}

int soldier::cover_search_possible_cells(const world_point& point, int searchSize, float facing, int freeNow,
                                         std::vector<int>& cells) const
{
    cells.clear();
    if (crew_role == 1) return angle_to_octant(facing);
    return cover_search_possible_reads(battle_search_input(*this), point, searchSize, facing, freeNow, cells);
}

namespace
{
int cover_byte(int cell, int sector, int offset)
{
    const cover_map* cover = battle_cover_map();
    if (!cover || sector < 0 || sector > 7 || cell < 0 || cell >= cover->cell_count()) return 0;
    return cover->sector_bytes(cell, sector)[static_cast<std::size_t>(offset)];
}
}  // namespace

int soldier::cover_fraction(int cell, int sector) const
{
    return cover_byte(cell, sector, 0);
}

int soldier::cover_distance(int cell, int sector) const
{
    return cover_byte(cell, sector, 1);
}

bool soldier::team_armed_flag() const
{
    const team* t = get_team(team_slot);
    return t && t->armed;
}

void soldier::move_to_cover(const world_point& target, int posture, int randomRange, int baseDelay)
{
    anim.speed_factor = 1.0f;
    anim.speed_max = 1.0f;
    const cover_move move = cover_move_for(posture);
    move_posture = move.posture;
    anim.set_stance(*this, move.stance);
    cover_search_size = move.search_size;
    if (kind >= 1 && kind <= 3)
        if (vehicle* v = get_vehicle()) v->move_mode = move.posture == 0 ? 5 : (move.posture == 1 ? 4 : 3);
    world_point point = target;
    find_cover_cell(point, cover_search_size, cover_facing, move.search_mode, 0);
    clear_path();
    set_grid_position(point, 0);
    // The chosen cell is booked at once, so the next man's search passes it over.
    if (path_grid* grid = battle_path_grid(); grid && grid->width() > 0)
    {
        route_unit u;
        u.slot = slot;
        u.kind = kind;
        u.crew = crew_role == 1;
        u.stance = stance;
        if (const vehicle* v = get_vehicle()) u.movement_class = v->row.word[vehicle_row::kMovementClass];
        if (destination_cell >= 0 && destination_cell < grid->width() * grid->depth())
            grid->release_destination(destination_cell, u);
        destination_cell = grid->cell_index_at(point);
        grid->reserve_destination(destination_cell, u);
    }
    fire.engaged = false;
    release_fired_on();
    queue_action(1, -1, 0, 0);
    // A range of 0 or less has no random part, and then nothing is drawn.
    const int extra = randomRange > 0 ? HB_Util::rand() % randomRange : 0;
    queue_action(21, -1, baseDelay + extra, 0);
}

int soldier::carried_posture(int posture) const
{
    const int w = anim_weapon_class;
    return posture == 2 && (w == 5 || w == 7 || w == 11 || w == 12) ? 1 : posture;
}

soldier::cover_move soldier::cover_move_for(int posture) const
{
    cover_move move;
    move.posture = carried_posture(posture);
    // Upright on an assault, crouched on a march, prone on a cautious move.
    move.stance = stance_taken(move.posture == 0 ? 2 : (move.posture == 1 ? 1 : 0));
    move.search_size = move_search_size(move.posture);
    move.search_mode = move.posture == 0 ? 0 : 1;
    return move;
}

int soldier::stance_taken(int newStance) const
{
    if (kind != SOLDIER_MAN || newStance < 0 || newStance > 2) return stance;
    const int c = anim_weapon_class;
    if ((c == 5 || c == 7 || c == 11 || c == 12) && newStance != 1) return stance;
    return newStance;
}

int soldier::move_search_size(int posture) const
{
    if (kind >= 1 && kind <= 3) return 2;
    return team_armed_flag() ? 3 : (posture == 0 ? 6 : (posture == 1 ? 5 : 4));
}

int soldier::posture_for_move(int orderKind) const
{
    if (orderKind == ORDER_ASSAULT) return 0;
    if (orderKind == ORDER_CAUTION) return 2;
    // A march goes to ground where it is shot at, or where men have fallen.
    if (kind == SOLDIER_MAN && (fired_on_count > 0 || danger > kDangerousBlock)) return 2;
    return 1;
}

void soldier::die()
{
    // His tick stops with his fall, so the end of the death animation may never come to free
    // his target: the fire he held on it ends now.
    release_fired_on();
    if (crew_role != 1)
    {
        if (life_state != 3 && (action == 26 || life_state == 4)) return;
        float h = heading;
        if (kind == SOLDIER_MAN)
        {
            const std::uint32_t f = kit::Random();
            const std::uint32_t g = kit::Random();
            const float turn = static_cast<float>(f % 20u) * 0.01f * 3.14159265f;
            h += (g & 1u) ? -turn : turn;
        }
        clear_actions();
        clear_idle_requests();
        clear_path();
        set_pose(position, h);
        if (life_state != 3) queue_action(26, -1, 0, 0);
    }
    condition = 4;
    ++wound_count;
}

void soldier::surrender()
{
    out_of_action = true;
    if (crew_role == 1) return;
    if (kind == SOLDIER_VEHICLE) show_knocked_out();
    if (kind == SOLDIER_GUN) return;
    if (life_state != 3 && (action == 26 || life_state == 4 || action == 14)) return;
    clear_actions();
    clear_idle_requests();
    clear_path();
    set_pose(position, heading);
    queue_action(14, -1, 0, 0);
    surrender_marker = 6;
}

void soldier::show_knocked_out()
{
    if (kind == SOLDIER_GUN || kind == SOLDIER_MAN || action == 25) return;
    vehicle* v = get_vehicle();
    if (v) v->knocked_out_model = v->row.word[vehicle_row::kAnimationBase] + 28;
    clear_actions();
    clear_idle_requests();
    clear_path();
    destination = position;
    set_pose(position, heading);
    queue_action(25, -1, 0, 0);
}

void soldier::show_disabled()
{
    if (kind == SOLDIER_MAN) return;
    if (kind != SOLDIER_GUN)
    {
        if (action == 24) return;
        if (vehicle* v = get_vehicle()) v->damaged_model = v->row.word[vehicle_row::kAnimationBase] + 27;
        clear_actions();
        clear_idle_requests();
        clear_path();
        destination = position;
        set_pose(position, heading);
        queue_action(24, -1, 0, 0);
        return;
    }
    if (action == 4)
    {
        clear_actions();
        clear_idle_requests();
        clear_path();
        desired_heading = heading;
        queue_action(1, -91, 0, 0);
    }
    else if (action >= 20 && action <= 22)
    {
        destination = position;
        set_destination(position, 0);
    }
}

void soldier::release_fire_links()
{
    // His target loses the one count his fire raised, not one per release.
    release_fired_on();
    fire.target_slot = -1;
    if (last_attacker)
    {
        // The attacker's burst ends only while it is still aimed at him: by now it may be
        // another man's, and that fire goes on.
        if (last_attacker->fire.engaged && last_attacker->fire.target_slot == slot)
            last_attacker->end_burst();
        last_attacker = nullptr;
    }
    for (bool& f : close_assault) f = false;
}

int soldier::terrain_stance_check()
{
    if (kind != SOLDIER_MAN) return kind;
    const terrain_grid* grid = battle_terrain_grid();
    if (!grid || grid->cell_count() <= 0) return 0;
    int x = 0, z = 0;
    grid->cell_of(position, x, z);
    const int type = static_cast<int>(grid->cell(x, z) & cell_bits::kElement);
    if (type == 17) anim.set_stance(*this, 1);
    return type;
}

void soldier::surface_height(world_point& point)
{
    const terrain_grid* grid = battle_terrain_grid();
    bool floor = false;
    if (grid && grid->cell_count() > 0)
    {
        int x = 0, z = 0;
        grid->cell_of(point, x, z);
        floor = grid->element_of(grid->cell(x, z)).flags & element_row::kFlagBuildingFloor;
    }
    if (floor)
    {
        if (building_index == -1 || !(current_scenario && current_scenario->started))
            building_index = find_nearest_building(point);
        if (const building* b = get_building(building_index))
        {
            point.y = b->floor_height;
            return;
        }
    }
    else
        building_index = -1;
    if (battle_level_loaded()) point.y = battle_ground_height(point.x, point.z);
}

bool init_soldier_stances()
{
    return init_soldier_stances({});
}

bool init_soldier_stances(const std::function<void(int, int)>& progress)
{
    const scenario* sc = current_scenario.Get();
    if (!sc) return true;
    // The first battle loads every man's model and animations here: a second or more.
    const int total = sc->soldier_count;
    int done = 0;
    for (soldier* s = sc->first_soldier; s; s = s->list_next[6])
    {
        if (progress && done++ % 8 == 0) progress(done, total);
        if (s->crew_role != 0) continue;
        s->stance = 1;
        s->start_animation(208);
    }
    return true;
}
