#include "scenario/battle_life_cycle.h"
#include "scenario/cover_schedule.h"
#include "sim/shells.h"

#include "sim/action_queue.h"
#include "sim/unit_model_files.h"

#include "Net/net_manager.h"
#include "env/world/smokes.h"
#include "env/world/world_environment.h"
#include "platform/sys/diag.h"
#include "sai/map_manager.h"
#include "sai/player_manager.h"
#include "sai/scenario_battle.h"
#include "scenario/battle_state_hash.h"
#include "scenario/battle_tick.h"
#include "scenario/battle_world.h"
#include "scenario/buildings.h"
#include "scenario/data_bases.h"
#include "scenario/full_group.h"
#include "scenario/scenario.h"
#include "scenario/scenario_files.h"
#include "scenario/soldier.h"
#include "scenario/team.h"
#include "scenario/victory_locations.h"
#include "sim/action_queue.h"
#include "sim/combat.h"
#include "sim/presentation.h"
#include "sim/unit_model_files.h"
#include "util/archive.h"
#include "util/error_box.h"
#include "util/grid_bounds.h"
#include "util/options.h"
#include "util/stopwatch.h"

bool BattleActive = false;
std::unique_ptr<debris_table> battle_debris;
std::unique_ptr<victory_location_table> battle_victory_locations;
const char* const kNeedWorldText = "Need a Main World at this time QTR";

namespace
{
think_probe thinkProbe = nullptr;

constexpr int kGroupLink = 5;
// A man's cover search at the start: the largest a man's first try takes.
constexpr int kStartSearchSize = 6;
// The points whose cover the men's first searches read (victory locations,
// then each side's sectors from the front back).
std::vector<world_point> first_cover_points();
// Where the men of a team sent to the points stand before their searches.
std::vector<world_point> formation_points(const std::vector<world_point>& points);
// The same points, each with the widest first try a man's search takes.
std::vector<cover_search> widest_searches(const std::vector<world_point>& points);
// The cover searches of the men when the teams are placed at the points (the
// first team at the first point): each man who searches, at his formation
// place, with his own search size.
std::vector<cover_search> deployment_searches(const std::vector<world_point>& points);

// The time slicing of scenario::think. Reset by every battle set-up, so a
// battle runs the same whatever ran before it in the process.
struct slice_state
{
    IntervalTimer slice_timer{10};
    IntervalTimer group_timer{0};
    int group_cursor = 0;
    int soldier_cursor_index = 0;
};
slice_state slicing;

void ShowError(const char* text)
{
    presentation_record r;
    r.what = presentation_kind::message;
    r.text = text;
    battle_presentation().append(r);
}

void PlaceCamera()
{
    presentation_record r;
    r.what = presentation_kind::camera_placed;
    r.at = {TerrainGridBounds.worldWidth * 0.5f, 50.0f, TerrainGridBounds.worldDepth * 0.5f};
    r.to = {0.01f, 0.01f, 0.0f};
    battle_presentation().append(r);
}

void NewPerBattleObjects()
{
    // What the view was told of an earlier battle names its units: it goes with them.
    battle_presentation().clear();
    release_battle_grids();
    // A battle that was not ended gives up its units with its scenario.
    if (current_scenario) current_scenario->delete_battle_units();
    free_shells();  // and its shells in flight, whose firers were its units
    current_scenario = new scenario();
    scenario::clear_slot_arrays();
    battle_debris = std::make_unique<debris_table>();
    battle_victory_locations = std::make_unique<victory_location_table>();
    reset_battle_slicing();
    reset_battle_tick_timers();
}
}  // namespace

void feed_slicing_state(HB_Util::StateHash& hash)
{
    const std::int32_t values[] = {
        slicing.slice_timer.startTime, static_cast<std::int32_t>(slicing.slice_timer.period),
        slicing.group_timer.startTime, static_cast<std::int32_t>(slicing.group_timer.period),
        slicing.group_cursor,          slicing.soldier_cursor_index};
    hash.Add(values, sizeof values);
}

void reset_battle_slicing()
{
    slicing = slice_state{};
    slicing.slice_timer.Start();
    slicing.group_timer.Start();
}

think_probe set_think_probe(think_probe probe)
{
    const think_probe previous = thinkProbe;
    thinkProbe = probe;
    return previous;
}

const char* const kLoadingWorldStep = "Loading the world";
const char* const kPreparingBattleStep = "Preparing the battlefield";

namespace
{
// About 2,000 cells of a full-size world on eight cores: the deployment
// phase opens within seconds and the workers go on with the rest.
int coverSetupBudgetMs = 3000;
using setup_clock = std::chrono::steady_clock;
setup_clock::time_point coverSetupStart;
setup_clock::time_point coverSetupDeadline = setup_clock::time_point::max();

// How far the set-up's cover work is: its share of the cells or of the
// budget's time, whichever is further.
int cover_setup_percent(int from, int span, int done, int total)
{
    double share = static_cast<double>(done) / std::max(1, total);
    if (coverSetupDeadline != setup_clock::time_point::max())
    {
        const double budget = std::chrono::duration<double>(coverSetupDeadline - coverSetupStart).count();
        const double spent = std::chrono::duration<double>(setup_clock::now() - coverSetupStart).count();
        if (budget > 0.0) share = std::max(share, spent / budget);
    }
    return from + static_cast<int>(span * std::min(1.0, share));
}
}  // namespace

int set_battle_cover_setup_budget_ms(int ms)
{
    const int previous = coverSetupBudgetMs;
    coverSetupBudgetMs = ms;
    return previous;
}

battle_setup::battle_setup(std::string_view name) : name_(name) {}

battle_setup::~battle_setup()
{
    // A set-up left half-way leaves no half-built battle behind.
    if (stage_ != stage::done && stage_ != stage::begin) end_battle();
}

void battle_setup::fail()
{
    stage_ = stage::done;
    succeeded_ = false;
    end_battle();
}

void battle_setup::begin_cover(std::vector<cover_search> searches, int from, int span)
{
    coverSearches_ = std::move(searches);
    coverTotal_ = battle_cover_missing_count(coverSearches_);
    coverFrom_ = from;
    coverSpan_ = span;
}

bool battle_setup::cover_slice(int sliceMs)
{
    setup_clock::time_point until = coverSetupDeadline;
    const setup_clock::time_point now = setup_clock::now();
    if (sliceMs >= 0) until = std::min(until, now + std::chrono::milliseconds(sliceMs));
    // The workers keep what a slice or the budget leaves, first in line; a
    // slice within the budget computes a cell at least, however short.
    const int atLeast = sliceMs >= 0 && now < coverSetupDeadline ? 1 : 0;
    prepare_battle_cover_for_searches(coverSearches_, {}, until, atLeast);
    const int missing = battle_cover_missing_count(coverSearches_);
    progress_ = {kPreparingBattleStep,
                 cover_setup_percent(coverFrom_, coverSpan_, coverTotal_ - missing, coverTotal_)};
    return missing == 0 || setup_clock::now() >= coverSetupDeadline;
}

bool battle_setup::advance(int sliceMs)
{
    scenario* battle = current_scenario.Get();
    switch (stage_)
    {
        case stage::begin:
            if (HB_Net::NetManager* engine = HB_Net::GetNetManager()) engine->ResetForBattle();
            NewPerBattleObjects();
            progress_ = {kLoadingWorldStep, 0};
            stage_ = stage::read;
            return true;
        case stage::read:
            if (!battle || !battle->read_battle(name_))
            {
                fail();
                return false;
            }
            progress_ = {kLoadingWorldStep, 10};
            stage_ = stage::ground;
            return true;
        case stage::ground:
            if (!battle_level_loaded() || !build_battle_grids(true))
            {
                ShowError(kNeedWorldText);
                fail();
                return false;
            }
            progress_ = {kPreparingBattleStep, 15};
            stage_ = stage::deploy;
            return true;
        case stage::deploy:
            coverSetupStart = setup_clock::now();
            coverSetupDeadline = coverSetupBudgetMs < 0
                                     ? setup_clock::time_point::max()
                                     : coverSetupStart + std::chrono::milliseconds(coverSetupBudgetMs);
            battle->begin_deployment();
            starts_ = battle->team_start_points();
            // The men's first cover searches read the cells around their start
            // points: on a world whose cover map is not yet built they are computed
            // first, on every core, rather than one at a time by the searches.
            // Each man's own place and size first, the cells his search reads
            // first; then the widest try at every place, which a search that
            // finds nothing there goes on to.
            {
                std::vector<cover_search> searches = deployment_searches(starts_);
                const std::vector<cover_search> widest = widest_searches(starts_);
                searches.insert(searches.end(), widest.begin(), widest.end());
                begin_cover(std::move(searches), 15, 35);
            }
            stage_ = stage::start_cover;
            return true;
        case stage::start_cover:
            if (cover_slice(sliceMs))
            {
                nextTeam_ = battle->first_team;
                placed_ = 0;
                stage_ = stage::place_teams;
            }
            return true;
        case stage::place_teams:
            if (nextTeam_ && static_cast<std::size_t>(placed_) < starts_.size())
            {
                progress_ = {kPreparingBattleStep, 50 + 10 * placed_ / static_cast<int>(starts_.size())};
                nextTeam_->destination = starts_[static_cast<std::size_t>(placed_++)];
                nextTeam_->deploy_members();
                nextTeam_->update_centre();
                nextTeam_ = nextTeam_->next_team;
                return true;
            }
            battle->end_deployment();
            if (setup_clock::now() >= coverSetupDeadline)
            {
                // A budget spent on the start points leaves these behind what is left of them.
                prefer_battle_cover_for_searches(formation_points(first_cover_points()), kStartSearchSize);
                finish();
                return false;
            }
            begin_cover(widest_searches(first_cover_points()), 60, 39);
            stage_ = stage::first_cover;
            return true;
        case stage::first_cover:
            if (!cover_slice(sliceMs)) return true;
            finish();
            return false;
        case stage::done:
            break;
    }
    return false;
}

void battle_setup::finish()
{
    coverSetupDeadline = setup_clock::time_point::max();
    progress_ = {kPreparingBattleStep, 100};
    stage_ = stage::done;
    succeeded_ = true;
    present(presentation_kind::camera_follow_cleared);
    // The men stand at their start points: the cover map's workers begin around them.
    service_battle_cover_map();
    if (SmokeController* smokes = GetWorldObjects().smokes)
    {
        FireHooks fire;
        fire.burnUnits = [](const kit::V3& p, float radius) {
            burn_units_in_radius({p.x, p.y, p.z}, radius);
        };
        fire.damageBuilding = [](const kit::V3& p, float strength) {
            damage_building_at({p.x, p.y, p.z}, strength, 1);
        };
        smokes->SetFireHooks(std::move(fire));
    }
    BattleActive = true;
}

bool start_battle(std::string_view name)
{
    battle_setup setup(name);
    while (setup.advance(-1))
    {
    }
    return setup.succeeded();
}

bool load_battle_world(std::string_view name)
{
    NewPerBattleObjects();
    battle_debris.reset();
    battle_victory_locations.reset();
    const bool ok = current_scenario->set_up_world(name);
    present(presentation_kind::camera_follow_cleared);
    return ok;
}

void end_battle()
{
    SAI::MapManager().Shutdown();
    if (SAI::current_player_manager)
    {
        SAI::current_player_manager->StopAI();
        SAI::current_player_manager->SetVictoryPointSource(nullptr);
        SAI::current_player_manager->SetBattleLink(nullptr);
    }
    // Nothing stays selected of the units deleted below.
    present(presentation_kind::selection, -1);
    battle_unload_level();
    release_battle_grids();
    free_shells();
    battle_debris.reset();
    battle_victory_locations.reset();
    if (current_scenario) current_scenario->delete_battle_units();
    current_scenario = nullptr;
    // No entry may point at a deleted object between battles.
    scenario::clear_slot_arrays();
    reset_buildings();
    present(presentation_kind::textures_released);
    BattleActive = false;
}

bool scenario::read_battle(std::string_view name)
{
    face_variant_count = count_face_variants();
    clear_unit_model_cache();
    load_turn_animation_durations();
    set_defaults();
    support_queue.clear();
    // Both machines of a network game draw the same names from the same seed.
    clear_used_names();
    if (!read_scenario_file(name)) return false;
    present(presentation_kind::selection, 0);
    return true;
}

void scenario::begin_deployment()
{
    // The houses the world placed, with their parts and damage stages.
    take_world_buildings();
    build_side_list(0);
    build_side_list(1);
    init_soldier_stances();
}

void scenario::end_deployment()
{
    init_idle_behaviours();
    // Once per battle, phased to its start: a world-only set-up adds no timer.
    reset_countdown_timers_for_battle(&refresh_battle_block_owners);
    PlaceCamera();
    present(presentation_kind::play_time_reset);
    running = started = decided = ended = false;
    defeated_side = -1;
    basic_training = current_options && current_options->game_kind == 3;
    SAI::MapManager().ComputeSectorBounds();
    SAI::MapManager().FindFrontierSectors();
    if (battle_victory_locations) battle_victory_locations->place(battle_block_access());
    if (SAI::current_player_manager)
    {
        SAI::current_player_manager->SetVictoryPointSource(&SAI::MapVictoryPoints());
        SAI::current_player_manager->SetBattleLink(&SAI::ScenarioBattle());
        SAI::current_player_manager->StartAI();
    }
}

bool scenario::set_up_world(std::string_view name)
{
    set_defaults();
    // The selection screen has put the name into the options record already.
    (void)name;
    if (!read_scenario_world()) return false;
    present(presentation_kind::selection, -1);
    if (!battle_level_loaded() || !build_battle_grids(false))
    {
        ShowError(kNeedWorldText);
        return false;
    }
    init_idle_behaviours();
    PlaceCamera();
    present(presentation_kind::play_time_reset);
    return true;
}

bool scenario::start()
{
    running = true;
    started = true;
    if (basic_training && SAI::current_player_manager)
        SAI::current_player_manager->SetPendingInput(SAI::CPlayerManager::kInputBattleOver);
    return true;
}

bool scenario::pause()
{
    running = false;
    return true;
}

bool scenario::resume()
{
    if (started && !ended) running = true;
    return true;
}

bool scenario::finish()
{
    if (!ended)
    {
        running = false;
        ended = true;
    }
    return true;
}

void scenario::think(std::int32_t tickMs)
{
    if (!running || tickMs <= 0) return;
    slicing.slice_timer.Restart(10);
    if (slicing.group_timer.IsDue())
    {
        if (slicing.group_cursor < 0 || slicing.group_cursor >= group_count) slicing.group_cursor = 0;
        while (slicing.slice_timer.Elapsed() < 10 && slicing.group_cursor >= 0 &&
               slicing.group_cursor < group_count)
        {
            if (full_group* g = get_group(slicing.group_cursor))
            {
                if (thinkProbe) thinkProbe(0, slicing.group_cursor);
                g->think();
            }
            ++slicing.group_cursor;
        }
        slicing.group_timer.Restart(1000);
    }
    else
    {
        if (slicing.soldier_cursor_index < 0 || slicing.soldier_cursor_index >= soldier_count)
            slicing.soldier_cursor_index = 0;
        while (slicing.slice_timer.Elapsed() < 10 && slicing.soldier_cursor_index >= 0 &&
               slicing.soldier_cursor_index < soldier_count)
        {
            soldier* s = get_soldier(slicing.soldier_cursor_index);
            if (s && s->is_fit())
            {
                if (thinkProbe) thinkProbe(1, slicing.soldier_cursor_index);
                s->think();
            }
            ++slicing.soldier_cursor_index;
        }
    }
    fire_due_support_rounds();
    check_side_eliminated();
}

bool scenario::check_side_eliminated()
{
    if (side_count <= 0) return decided;
    for (int side = 0; side < side_count && !decided; ++side)
    {
        bool inBattle = false;
        for (int i = 0; i < soldier_count && !inBattle; ++i)
        {
            const soldier* s = get_soldier(i);
            if (!s || s->kind != SOLDIER_MAN || s->side != side || !s->is_fit() || s->out_of_action) continue;
            const full_group* g = get_group(s->group_slot);
            inBattle = g && g->orders.morale.state != 3;
        }
        if (!inBattle)
        {
            decided = true;
            defeated_side = side;
        }
    }
    return decided;
}

void scenario::update_group_visibility()
{
    for (int i = 0; i < group_count; ++i)
    {
        full_group* g = get_group(i);
        if (!g) continue;
        bool seen = false;
        if (g->status == 0)
            for (const soldier* s = g->first_soldier; s && !seen; s = s->list_next[kGroupLink])
                seen = s->is_fit() && s->crew_role != 1 && s->shown;
        g->visibility = seen ? 3 : 0;
    }
}

namespace
{
std::vector<world_point> formation_points(const std::vector<world_point>& points)
{
    std::vector<world_point> out;
    out.reserve(10 * points.size());
    for (const world_point& p : points)
        for (int k = 0; k < 10; ++k) out.push_back(p + team_formation_offsets[k]);
    return out;
}

std::vector<cover_search> widest_searches(const std::vector<world_point>& points)
{
    std::vector<cover_search> out;
    out.reserve(10 * points.size());
    for (const world_point& p : formation_points(points)) out.push_back({p, kStartSearchSize});
    return out;
}

std::vector<cover_search> deployment_searches(const std::vector<world_point>& points)
{
    // As team::deploy_members places them and soldier::place_at searches: the
    // crew of a gun or vehicle searches for nothing.
    constexpr int kTeamLink = 4;
    std::vector<cover_search> out;
    std::size_t next = 0;
    for (const team* t = current_scenario ? current_scenario->first_team : nullptr; t && next < points.size();
         t = t->next_team)
    {
        const world_point& point = points[next++];
        int k = 0;
        for (const soldier* s = t->first_member; s; s = s->list_next[kTeamLink])
        {
            if (s->crew_role != 1) out.push_back({point + team_formation_offsets[k], s->cover_search_size});
            if (t->kind == 0) k = (k + 1) % 10;
        }
    }
    return out;
}

// The computer deploys its groups to the centres of its own sectors, its
// front first, and sends them at the other side's front and the victory
// locations when the battle starts: the cover there is computed before the
// clock runs, the victory locations first and then each side's sectors from
// the front back, as far as the set-up's budget goes; the workers go on with
// the rest in that order.
std::vector<world_point> first_cover_points()
{
    std::vector<world_point> points;
    if (battle_victory_locations)
        for (int i = 0; i < battle_victory_locations->count; ++i)
            points.push_back(battle_victory_locations->records[static_cast<std::size_t>(i)].position);
    if (const SAI::COwnershipMap* map = SAI::MapManager().GetCurrentMap())
    {
        const std::vector<SAI::SectorCell> facing = map->FindClosestOpposingSectors();
        std::vector<SAI::SectorCell> sides[2];
        for (int side = 0; side < 2; ++side)
        {
            sides[side] = map->GetSectorsOfSide(side);
            if (facing.size() == 2)
                sides[side] = SAI::COwnershipMap::SortByDistance(std::move(sides[side]),
                                                                 facing[static_cast<std::size_t>(side)]);
        }
        for (std::size_t k = 0; k < std::max(sides[0].size(), sides[1].size()); ++k)
            for (const auto& list : sides)
                if (k < list.size())
                {
                    float c[3];
                    list[k].GetCentre(c);
                    points.push_back({c[0], c[1], c[2]});
                }
    }
    return points;
}
}  // namespace

std::vector<world_point> scenario::team_start_points()
{
    world_point point{50.0f, 0.0f, 50.0f};
    std::vector<world_point> points;
    for (team* t = first_team; t; t = t->next_team)
    {
        if (t->deploy_point.x == -1.0f)
        {
            point.x += 50.0f * static_cast<float>(t->slot);
            point.z += 50.0f * static_cast<float>(t->slot);
        }
        else
        {
            point.x = t->deploy_point.x;
            point.z = t->deploy_point.z;
        }
        PlaceOnTerrain(point);
        points.push_back(point);
    }
    return points;
}

int scenario::place_teams_at_start()
{
    const std::vector<world_point> points = team_start_points();
    prepare_battle_cover_for_searches(deployment_searches(points), {}, coverSetupDeadline);
    std::size_t placed = 0;
    for (team* t = first_team; t && placed < points.size(); t = t->next_team)
    {
        t->destination = points[placed++];
        t->deploy_members();
        t->update_centre();
    }
    return 0;
}
