// The cover a battle's turns read, computed ahead of them: what a turn waits
// for, the idle time's work and the workers' order and class. See cover_schedule.h.
#include "scenario/cover_schedule.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/sys/diag.h"
#include "scenario/battle_life_cycle.h"
#include "scenario/battle_world.h"
#include "scenario/full_group.h"
#include "scenario/group_dispatch.h"
#include "scenario/group_order.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "scenario/team.h"
#include "sim/combat_rules.h"
#include "sim/cover_map.h"
#include "sim/cover_search.h"
#include "sim/distances.h"
#include "sim/terrain_grid.h"
#include "util/stopwatch.h"

namespace
{
// The battle's terrain grid (its footprint scratch is used here).
terrain_grid* Terrain()
{
    return battle_terrain_to_update();
}

std::unique_ptr<cover_map> battleCover;
int coverWaitSliceMs = 20;
// A man's halt searches for cover where he stands over this size.
constexpr int kHaltSearchSize = 2;
// A halt's forecast widens the search until this many of its cells are free
// now: men coming in during the turn take some.
constexpr int kHaltFreeCells = 2;
// A man giving way to one standing by his destination searches round it over
// this size; he is at most this far from it then (the other man's cell, and
// his own next to it, with a turn's step).
constexpr int kGiveWaySearchSize = 3;
// His team comes in round him there: the forecast widens until as many cells as men are free.
constexpr int kGiveWayFreeCells = 10;
constexpr float kArrivingDistance = 8.0f;
// Squared: a man this near his destination stands there (a placed man's is where he stands).
constexpr float kAtDestination = 0.25f;
// Soldier slots a forecast keeps a position for.
constexpr int kMostSoldierSlots = 1 << 16;
int coverServiceCalls = 0;  // the first call after set-up points the workers
int haltCoverReads = 0;     // eighths halts computed on reading them
int startHaltsAsked = 0;    // calls of battle_cover_start_halts_ready that found cells missing
// What battle_cover_ready_for_halts waited for when it last returned false (the log).
const char* haltsWaitFor = "";
// The log of the turns' waits and of the cover they compute on reading it (measuring).
bool logTurnReads = false;
void flush_turn_reads();
// The wait of the turn held for cover: reads missing when it began (the most
// since) and now; none while no turn waits.
struct cover_wait_state
{
    int total = 0, left = 0;
};
cover_wait_state coverWait;
void note_cover_wait(int left)
{
    if (left <= 0)
    {
        coverWait = {};
        return;
    }
    coverWait.total = std::max(coverWait.total, left);
    coverWait.left = left;
}

// Moves known before the turn that may start them, and what they read that
// is missing, in the order of work; `done` once none is.
struct moves_ahead
{
    std::vector<battle_move> moves;
    std::vector<battle_cover_read> reads;
    std::size_t next = 0;  // reads before it are ready
    bool done = true;
    int madeAt = -1;  // idle_cover_plan::turns when `reads` was made
};

// The battle thread's idle work on the cover map: what it takes next.
struct idle_cover_plan
{
    bool stale = true;  // a turn has run since `men` was made
    // The cells each fit man's halt reads where he goes and where he stands,
    // with the sector he faces: a search reads that one sector, a quarter
    // of a cell's work.
    std::vector<battle_cover_read> halts;
    std::size_t haltsNext = 0;               // reads before it are ready
    std::vector<std::uint32_t> haltsListed;  // per cell: `generation` << 8 | the sectors listed in `halts`
    // The halts where the men stand now (not where they go), nearest the enemy first:
    // every man's (the battle's first turns halt every group), and those of
    // the men whose group may halt in the next turn.
    std::vector<battle_cover_read> haltsHere;
    std::vector<battle_cover_read> haltsSoon;
    std::vector<std::uint8_t> groupMayHalt;  // per group slot
    // The moves those groups' next orders may start as they halt: the turn waits for their searches too.
    std::vector<battle_move> nextMoves;
    // The moves the morale checks falling due in the next seconds (not the next turn) may start.
    std::vector<battle_move> aheadMoves;
    // What a frame of move orders held back still waits for: the idle time
    // takes it before anything else, as the frame's next slice would.
    std::vector<battle_cover_read> held;
    std::size_t heldNext = 0;  // reads before it are ready
    // Its moves: how far their searches widen shows as the cover comes in, so
    // `held` is made again once it is done.
    std::vector<battle_move> heldMoves;
    // The frame filled for a later turn, and the moves the groups' morale
    // checks falling due in the next seconds may start: what they read, made
    // again once done (at most once a turn).
    moves_ahead coming, ahead;
    int turns = 0;  // turns since set-up
    // The halts of the next turn: reads before it are ready.
    std::size_t haltsSoonNext = 0;
    // The same for `nextMoves`, after the halts; `nextDone` once none is
    // missing (until the next turn: the cover only comes in).
    std::vector<battle_cover_read> nextReads;
    std::size_t nextReadsNext = 0;
    bool nextDone = false;
    std::vector<int> men;              // the men's search squares' missing cells, a man's square at a time
    std::size_t menNext = 0;           // cells before it are done
    std::vector<int> rest;             // every cell, nearest a man first
    std::size_t restNext = 0;          // cells before it are done
    int restAge = 0;                   // turns since `rest` was made
    std::vector<std::uint32_t> taken;  // per cell: the `generation` that listed it
    std::uint32_t generation = 0;
    std::vector<int> pick;   // this part's list
    std::vector<int> reads;  // a halt's cells
    int begun = -1;          // the cell left begun by the last part
    // Scratch of the men's list, kept to spare allocations each turn.
    std::vector<const soldier*> order;
    // Per soldier slot: where he stood when the last turn began, to tell how
    // far and which way he goes in a turn.
    std::vector<world_point> seen;
    std::vector<std::uint8_t> seenValid;
    std::vector<int> possible;  // a halt's cells from one of the cells he may stand on
    std::vector<float> enemyDistance;
    std::vector<std::size_t> rank;
    battle_cover_idle_counts done;
};
idle_cover_plan idleCover;
}  // namespace

const cover_map* battle_cover_map()
{
    return battleCover.get();
}

namespace
{
// Where each man stands as a turn begins: the next forecast of his halts
// takes his last turn's step from it.
void note_men_positions()
{
    idle_cover_plan& plan = idleCover;
    const scenario* battle = current_scenario.Get();
    for (const soldier* s = battle ? battle->first_soldier : nullptr; s; s = s->list_next[6])
    {
        if (s->slot < 0 || s->slot >= kMostSoldierSlots) continue;
        const auto k = static_cast<std::size_t>(s->slot);
        if (plan.seen.size() <= k)
        {
            plan.seen.resize(k + 1);
            plan.seenValid.resize(k + 1, 0);
        }
        plan.seen[k] = s->position;
        plan.seenValid[k] = std::isfinite(s->position.x) && std::isfinite(s->position.z);
    }
}

// The most a man goes in a turn (running, with a margin); a longer step since
// the last turn is a placing, not a walk.
constexpr float kMostStep = 1.5f;
// The idle time's forecast of a halt where a man stands reaches this many of
// his steps on (the wait's, two).
constexpr float kIdleHaltSteps = 4.0f;

// The cells a halt of the man may read in the next turn, from `at`: where he
// stands (`standing`: then from every cell his last turn's step, taken again
// and a little beside, may bring him to) or where he goes. Every cell its
// search may take, whoever then stands near and whatever his stance; the
// sector he faces is returned. `size`: a wider search's (its first square
// holds the halt's).
int halt_forecast_cells(const soldier& s, const world_point& at, bool standing, std::vector<int>& cells,
                        int size = kHaltSearchSize, int freeNow = kHaltFreeCells, float steps = 2.0f)
{
    idle_cover_plan& plan = idleCover;
    cells.clear();
    float stepX = 0.0f, stepZ = 0.0f;
    const auto k = static_cast<std::size_t>(s.slot);
    if (standing && s.slot >= 0 && k < plan.seen.size() && plan.seenValid[k])
    {
        stepX = at.x - plan.seen[k].x;
        stepZ = at.z - plan.seen[k].z;
        if (!(std::abs(stepX) <= kMostStep && std::abs(stepZ) <= kMostStep)) stepX = stepZ = 0.0f;
    }
    const float aside = 0.5f * std::max(std::abs(stepX), std::abs(stepZ));
    const world_point lo{at.x + std::min(0.0f, steps * stepX) - aside, 0.0f,
                         at.z + std::min(0.0f, steps * stepZ) - aside};
    const world_point hi{at.x + std::max(0.0f, steps * stepX) + aside, 0.0f,
                         at.z + std::max(0.0f, steps * stepZ) + aside};
    int x0 = 0, z0 = 0, x1 = 0, z1 = 0;
    Terrain()->cell_of(lo, x0, z0);
    Terrain()->cell_of(hi, x1, z1);
    const world_point o = Terrain()->origin();
    int sector = angle_to_octant(s.cover_facing);
    for (int x = x0; x <= x1; ++x)
        for (int z = z0; z <= z1; ++z)
        {
            // The cell's centre: the search's squares depend on the cell alone.
            const world_point centre{o.x + (static_cast<float>(x) + 0.5f) * 2.5f, at.y,
                                     o.z + (static_cast<float>(z) + 0.5f) * 2.5f};
            sector = s.cover_search_possible_cells(centre, size, s.cover_facing, freeNow, plan.possible);
            for (const int c : plan.possible)
                if (std::find(cells.begin(), cells.end(), c) == cells.end()) cells.push_back(c);
        }
    return sector;
}
}  // namespace

void service_battle_cover_map()
{
    // A turn: the men may stand elsewhere now.
    idleCover.stale = true;
    ++idleCover.turns;
    if (logTurnReads) flush_turn_reads();
    ++idleCover.restAge;
    if (!battleCover || !Terrain()) return;
    note_men_positions();
    if (battleCover->complete())
    {
        battleCover->save_when_complete();
        return;
    }
    const scenario* battle = current_scenario.Get();
    // About once a second of play; the men search for cover where they stand and where they go.
    if (coverServiceCalls++ % 15 != 0) return;
    constexpr int kRadius = 6;
    for (const soldier* s = battle ? battle->first_soldier : nullptr; s; s = s->list_next[6])
    {
        if (s->life_state == 4) continue;
        int x = 0, z = 0;
        Terrain()->cell_of(s->destination, x, z);
        battleCover->prefer(x, z, kRadius);
        Terrain()->cell_of(s->position, x, z);
        battleCover->prefer(x, z, kRadius);
    }
}

namespace
{
// The widest first try of a move's or a deployment's cover search (men 3 to
// 6 cells, vehicles 2): its square holds those of the narrower ones.
constexpr int kFirstSearchSize = 6;

// The missing cells a search of `size` from the point tries first, each once (`taken`).
void add_missing_search_cells(std::vector<int>& cells, std::vector<std::uint8_t>& taken, const world_point& p,
                              int size)
{
    if (!std::isfinite(p.x) || !std::isfinite(p.z) || size <= 0) return;
    const int count = Terrain()->footprint_cells(p, size, 0, 0);
    for (int k = 0; k < count; ++k)
    {
        const int c = Terrain()->footprint()[static_cast<std::size_t>(k)];
        if (c < 0 || c >= battleCover->cell_count() || taken[static_cast<std::size_t>(c)]) continue;
        taken[static_cast<std::size_t>(c)] = 1;
        if (!battleCover->cell_ready(c)) cells.push_back(c);
    }
}

// The missing cells a cover search of `size` from one of the points tries
// first, as it picks them, each once, in the points' order.
std::vector<int> missing_search_cells(const std::vector<world_point>& points, int size)
{
    std::vector<int> cells;
    if (!battleCover || !Terrain() || battleCover->complete() || size <= 0) return cells;
    std::vector<std::uint8_t> taken(static_cast<std::size_t>(battleCover->cell_count()), 0);
    for (const world_point& p : points) add_missing_search_cells(cells, taken, p, size);
    return cells;
}

// The same for searches of their own sizes, in the searches' order.
std::vector<int> missing_search_cells(const std::vector<cover_search>& searches)
{
    std::vector<int> cells;
    if (!battleCover || !Terrain() || battleCover->complete()) return cells;
    std::vector<std::uint8_t> taken(static_cast<std::size_t>(battleCover->cell_count()), 0);
    for (const cover_search& s : searches) add_missing_search_cells(cells, taken, s.at, s.size);
    return cells;
}

// A group's men search for cover around its point at the ten formation places.
std::vector<world_point> formation_around(float x, float z)
{
    std::vector<world_point> points;
    const world_point centre{x, 0.0f, z};
    for (int k = 0; k < 10; ++k) points.push_back(centre + team_formation_offsets[k]);
    return points;
}
}  // namespace

bool battle_cover_filling()
{
    return battleCover && Terrain() && !battleCover->complete();
}

void prefer_battle_cover_near(float x, float z)
{
    if (!battleCover || !Terrain() || battleCover->complete() || !std::isfinite(x) || !std::isfinite(z))
        return;
    // What the order's first searches read comes before anything else; the
    // ground around it after.
    battleCover->prefer_cells(missing_search_cells(formation_around(x, z), kFirstSearchSize));
    int cx = 0, cz = 0;
    Terrain()->cell_of({x, 0.0f, z}, cx, cz);
    battleCover->prefer(cx, cz, 8);
}

void ready_battle_cover_near(float x, float z)
{
    if (!std::isfinite(x) || !std::isfinite(z)) return;
    ready_battle_cover_for_searches(formation_around(x, z), kFirstSearchSize);
}

namespace
{
constexpr int kTeamLink = 4, kGroupLink = 5;  // soldier::list_next

// A man's first cover search at the end of a move of `mode` (-1: not known,
// as wide as an assault's): a march goes in posture 1, or 2 under fire,
// which searches no wider.
int move_search_size(const soldier& s, int mode)
{
    const int posture = mode == ORDER_CAUTION ? 2 : (mode == ORDER_MARCH ? 1 : 0);
    return s.cover_move_for(posture).search_size;
}

// A read's cover is computed: the sector's, or the whole cell's.
bool read_ready(const battle_cover_read& r)
{
    return r.sector < 0 ? battleCover->cell_ready(r.cell) : battleCover->sector_ready(r.cell, r.sector);
}

// What moves known ahead read is still missing (as far as it is listed).
bool reads_left(moves_ahead& m)
{
    if (m.done || !battle_cover_filling()) return false;
    while (m.next < m.reads.size() && read_ready(m.reads[m.next])) ++m.next;
    return m.next < m.reads.size();
}

// The same moves, their points within `near` metres.
bool same_moves(const std::vector<battle_move>& a, const std::vector<battle_move>& b, float near = 0.0f)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [near](const battle_move& x, const battle_move& y)
                      {
                          return x.group == y.group && x.deploy == y.deploy && std::abs(x.x - y.x) <= near &&
                                 std::abs(x.z - y.z) <= near && x.mode == y.mode && x.haltOnly == y.haltOnly;
                      });
}

// Moves known ahead: their list made when they change, and again once done
// (at most once a turn: how far their searches widen shows as the cover
// comes in, and the men they halt move), until none is missing. The workers
// take it up first.
void note_moves_ahead(moves_ahead& m, const std::vector<battle_move>& moves, bool keep = false)
{
    // Groups drift a little from turn to turn: their moves' list is kept
    // until it is done, then made again from where they go now. `keep`: so
    // is a list of other moves (the morale checks' moves change as fire
    // comes and goes, and most of what they read stays the same).
    constexpr float kDrift = 5.0f;
    if (!same_moves(moves, m.moves, kDrift) && !(keep && !moves.empty() && !m.done))
    {
        m.moves = moves;
        m.reads.clear();
        m.next = 0;
        m.done = moves.empty();
        m.madeAt = -1;
    }
    else
        m.moves = moves;
    if (m.done || !battle_cover_filling())
    {
        m.done = true;
        return;
    }
    if (reads_left(m) || m.madeAt == idleCover.turns) return;
    m.reads = battle_cover_missing_for_moves(m.moves);
    m.next = 0;
    m.madeAt = idleCover.turns;
    m.done = m.reads.empty();
    std::vector<int> cells;
    for (auto r = m.reads.rbegin(); r != m.reads.rend(); ++r) cells.push_back(r->cell);
    if (!cells.empty()) battleCover->prefer_cells(cells, true);
}

// What searches read of a cell: a bit per sector, kWholeCell where it is not
// known before which sector.
constexpr std::uint16_t kWholeCell = 1u << 8;

// The sectors `read` of cell `c`, listed when not computed yet. `taken` marks
// what is listed.
void add_missing_reads(std::vector<battle_cover_read>& reads, std::vector<std::uint16_t>& taken, int c,
                       std::uint16_t read)
{
    if (c < 0 || c >= battleCover->cell_count()) return;
    std::uint16_t& mark = taken[static_cast<std::size_t>(c)];
    if (mark & kWholeCell) return;
    for (int sector = read & kWholeCell ? -1 : 0; sector < 8; ++sector)
    {
        const std::uint16_t bit = sector < 0 ? kWholeCell : static_cast<std::uint16_t>(1u << sector);
        if (!(read & bit) || (mark & bit)) continue;
        mark = static_cast<std::uint16_t>(mark | bit);
        const battle_cover_read r{c, sector};
        if (!read_ready(r)) reads.push_back(r);
        if (sector < 0) return;  // the whole cell holds every sector
    }
}

// The same for the cells a search of `size` from the point tries first.
void add_missing_search_reads(std::vector<battle_cover_read>& reads, std::vector<std::uint16_t>& taken,
                              const world_point& p, int size, std::uint16_t read)
{
    if (!std::isfinite(p.x) || !std::isfinite(p.z) || size <= 0) return;
    const int count = Terrain()->footprint_cells(p, size, 0, 0);
    for (int k = 0; k < count; ++k)
        add_missing_reads(reads, taken, Terrain()->footprint()[static_cast<std::size_t>(k)], read);
}

// A group's halt: each man reads the free cells of the smallest square round
// him that has any (the men of his team stand on those next to him).
void add_halt_reads(std::vector<battle_cover_read>& reads, std::vector<std::uint16_t>& taken,
                    const full_group& g)
{
    std::vector<int> halt;
    for (const soldier* s = g.first_soldier; s; s = s->list_next[kGroupLink])
        if (s->crew_role != 1 && s->kind == SOLDIER_MAN && std::isfinite(s->position.x) &&
            std::isfinite(s->position.z))
        {
            const int sector = halt_forecast_cells(*s, s->position, true, halt);
            for (const int c : halt)
                add_missing_reads(reads, taken, c, static_cast<std::uint16_t>(1u << sector));
        }
}

// The cover a move order of the group reads when it runs, as far as it can be
// told before: a deployment places each man at his formation place around
// the point and searches there, facing the enemy's teams as they stand then;
// a move first halts the men where they stand (a search of 2 each), then
// sends each team's men to formation places around the point, where they
// search. A man's searches read the sector of his cover facing, which only
// placing him sets. `placed`: the groups deployed earlier in the frame, whose
// teams will stand round their points; `booked`: the squares the placing
// searches before these take a cell each from, to which these add theirs.
// What this misses is computed where it is read.
void add_move_reads(std::vector<battle_cover_read>& reads, std::vector<std::uint16_t>& taken,
                    const battle_move& move, const std::vector<std::pair<int, world_point>>& placed,
                    std::vector<cover_search_square>& booked)
{
    const world_point centre = clamp_to_battlefield({move.x, 0.0f, move.z});
    const full_group* g = get_group(move.group);
    if (!g)
    {
        for (int k = 0; k < 10; ++k)
            add_missing_search_reads(reads, taken, centre + team_formation_offsets[k], kFirstSearchSize,
                                     kWholeCell);
        return;
    }
    // Every team of the group faces the same way, from the same point: to the
    // enemy's teams, some of them placed by this frame first. Their centres
    // are known only roughly then, so a facing near a sector's edge reads both.
    std::vector<float> deployFacings;
    if (move.deploy && g->first_team)
    {
        const float facing =
            g->first_team->facing_to_enemy(centre,
                                           [&](const team& t)
                                           {
                                               for (auto p = placed.rbegin(); p != placed.rend(); ++p)
                                                   if (p->first == t.group_slot) return p->second;
                                               return t.centre;
                                           });
        constexpr float kRough = 0.1f;  // radians
        for (const float h : {facing - kRough, facing + kRough})
            if (deployFacings.empty() || angle_to_octant(h) != angle_to_octant(deployFacings.front()))
                deployFacings.push_back(h);
    }
    if (!move.deploy) add_halt_reads(reads, taken, *g);
    std::vector<int> search;
    // The bounds of two squares: a man who may search in either takes a cell in one.
    auto either = [](const cover_search_square& a, const cover_search_square& b)
    {
        if (a.x1 < a.x0) return b;
        if (b.x1 < b.x0) return a;
        return cover_search_square{std::min(a.x0, b.x0), std::min(a.z0, b.z0), std::max(a.x1, b.x1),
                                   std::max(a.z1, b.z1)};
    };
    // The placing searches before whose squares may meet those of the searches
    // round the point: the places lie within 2 cells of it, a search's square
    // 10 further, or 20 where the map's edge pushes it in.
    std::vector<cover_search_square> near;
    if (move.deploy)
    {
        constexpr int kReach = 22;
        const world_point o = Terrain()->origin();
        const int cx = static_cast<int>((centre.x - o.x) / 2.5f),
                  cz = static_cast<int>((centre.z - o.z) / 2.5f);
        const cover_search_square around{cx - kReach, cz - kReach, cx + kReach, cz + kReach};
        for (const cover_search_square& b : booked)
            if (b.meets(around)) near.push_back(b);
    }
    for (const team* t = g->first_team; t; t = t->next_in_group)
    {
        // Deployed men take the places in turn; moving ones a shuffle of the first `members`.
        int k = 0, size = 0, men = 0;
        std::uint16_t sectors = 0;
        for (const soldier* s = t->first_member; s; s = s->list_next[kTeamLink])
        {
            if (move.deploy)
            {
                // Placed in turn, each takes a cell before the next man's search: a search
                // goes on to wider squares while the men before him took what scores.
                if (s->crew_role != 1)
                {
                    cover_search_square square;
                    for (const float h : deployFacings)
                    {
                        search.clear();
                        cover_search_square last;
                        place_search_forecast_reads(*s, centre + team_formation_offsets[k], h, near, search,
                                                    &last);
                        square = either(square, last);
                        for (const int c : search)
                            add_missing_reads(reads, taken, c,
                                              static_cast<std::uint16_t>(1u << angle_to_octant(h)));
                    }
                    booked.push_back(square);
                    near.push_back(square);
                }
                if (t->kind == 0) k = (k + 1) % 10;
                continue;
            }
            if (s->crew_role != 0 || !s->is_fit()) continue;
            size = std::max(size, move_search_size(*s, move.mode));
            sectors = static_cast<std::uint16_t>(sectors | 1u << angle_to_octant(s->cover_facing));
            ++men;
        }
        if (move.deploy || men == 0) continue;
        const int places =
            t->kind == 0 && t->member_count >= 2 ? std::min(std::max(t->member_count, men), 10) : 1;
        // Which man takes which place is shuffled as the order runs: each
        // place is read in the sectors of all of them (most teams face one way).
        for (int p = 0; p < places; ++p)
            add_missing_search_reads(reads, taken, centre + team_formation_offsets[p], size, sectors);
        // A search goes on to wider squares until one holds a cell it may take
        // whose cover scores (open ground, the cells his team took before him):
        // each man's, from each place, as far as the cover computed so far
        // tells; the rest is listed as the wait computes it. The cells other
        // groups' men take in the same turn are not counted: counting them held
        // the full-size battle's turns for seconds, where the few reads they
        // leave to the turn cost it milliseconds.
        for (const soldier* s = t->first_member; s; s = s->list_next[kTeamLink])
        {
            if (s->crew_role != 0 || !s->is_fit()) continue;
            for (int p = 0; p < places; ++p)
            {
                search.clear();
                move_search_forecast_reads(*s, centre + team_formation_offsets[p], move.mode, men, search);
                for (const int c : search)
                    add_missing_reads(reads, taken, c,
                                      static_cast<std::uint16_t>(1u << angle_to_octant(s->cover_facing)));
            }
        }
    }
}
}  // namespace

std::vector<battle_cover_read> battle_cover_missing_for_moves(const std::vector<battle_move>& moves)
{
    std::vector<battle_cover_read> reads;
    if (!battleCover || !Terrain() || battleCover->complete()) return reads;
    std::vector<std::uint16_t> taken(static_cast<std::size_t>(battleCover->cell_count()), 0);
    std::vector<std::pair<int, world_point>> placed;
    std::vector<cover_search_square> booked;
    for (const battle_move& m : moves)
    {
        if (m.haltOnly)
        {
            if (const full_group* g = get_group(m.group)) add_halt_reads(reads, taken, *g);
            continue;
        }
        if (!std::isfinite(m.x) || !std::isfinite(m.z)) continue;
        add_move_reads(reads, taken, m, placed, booked);
        if (m.deploy) placed.emplace_back(m.group, clamp_to_battlefield({m.x, 0.0f, m.z}));
    }
    return reads;
}

bool battle_cover_ready_for_moves(const std::vector<battle_move>& moves)
{
    std::vector<battle_cover_read> missing = battle_cover_missing_for_moves(moves);
    note_cover_wait(static_cast<int>(missing.size()));
    if (missing.empty()) return true;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, coverWaitSliceMs));
    idle_cover_plan& plan = idleCover;
    bool first = true;
    // What is computed may show a search going on to a wider square: the list
    // is taken again until nothing is missing or the slice is spent.
    while (!missing.empty())
    {
        // The workers take the cells up beside this thread (whole: the same
        // bytes), from the list's far end: this thread starts at its near one.
        std::vector<int> cells, whole;
        for (auto r = missing.rbegin(); r != missing.rend(); ++r)
        {
            cells.push_back(r->cell);
            if (r->sector < 0) whole.push_back(r->cell);
        }
        battleCover->prefer_cells(cells, true);
        // Until the frame runs, the idle time between passes works on the same.
        plan.held = missing;
        plan.heldNext = 0;
        plan.heldMoves = moves;
        // A sector is a quarter of a cell's work on a wide world: they go first,
        // those of cells no worker holds before the rest.
        int parts = 0;
        for (const bool all : {false, true})
            for (const battle_cover_read& r : missing)
                while (r.sector >= 0 && (all || !battleCover->cell_in_hand(r.cell)) && !read_ready(r))
                {
                    if (!first && std::chrono::steady_clock::now() >= deadline) return false;
                    first = false;
                    battleCover->advance_sector(r.cell, r.sector);
                    ++parts;
                }
        if (!whole.empty())
        {
            if (!first && std::chrono::steady_clock::now() >= deadline) return false;
            first = false;
            if (battleCover->advance(whole, deadline, false) != 0) return false;
            ++parts;
        }
        // Nothing left to compute of what was listed: the list stands.
        if (parts == 0) break;
        missing = battle_cover_missing_for_moves(moves);
        note_cover_wait(static_cast<int>(missing.size()));
    }
    plan.held.clear();
    plan.heldMoves.clear();
    note_cover_wait(0);
    if (battleCover->complete()) battleCover->save_when_complete();
    return true;
}

int battle_halt_cover_reads()
{
    return haltCoverReads;
}

void count_halt_cover_reads(int eighths)
{
    haltCoverReads += eighths;
}

int set_battle_cover_wait_slice_ms(int ms)
{
    const int previous = coverWaitSliceMs;
    coverWaitSliceMs = ms;
    return previous;
}

void ready_battle_cover_for_searches(const std::vector<world_point>& points, int size)
{
    // Every worker starts on them now; each search then reads what is done
    // and computes its share of the rest.
    if (battleCover) battleCover->prefer_cells(missing_search_cells(points, size), true);
}

void prefer_battle_cover_for_searches(const std::vector<world_point>& points, int size)
{
    if (battleCover) battleCover->prefer_cells(missing_search_cells(points, size));
}

int battle_cover_missing_count(const std::vector<world_point>& points, int size)
{
    return static_cast<int>(missing_search_cells(points, size).size());
}

void prepare_battle_cover_for_searches(const std::vector<world_point>& points, int size,
                                       const std::function<void(int, int)>& progress,
                                       std::chrono::steady_clock::time_point deadline, int atLeast)
{
    if (!battleCover || !Terrain() || battleCover->complete() || size <= 0) return;
    battleCover->prepare(missing_search_cells(points, size), progress, deadline, atLeast);
}

int battle_cover_missing_count(const std::vector<cover_search>& searches)
{
    return static_cast<int>(missing_search_cells(searches).size());
}

void prepare_battle_cover_for_searches(const std::vector<cover_search>& searches,
                                       const std::function<void(int, int)>& progress,
                                       std::chrono::steady_clock::time_point deadline, int atLeast)
{
    if (!battleCover || !Terrain() || battleCover->complete()) return;
    battleCover->prepare(missing_search_cells(searches), progress, deadline, atLeast);
}

void finish_battle_cover_map()
{
    if (!battleCover) return;
    battleCover->finish();
    battleCover->save_when_complete();
}

namespace
{
// Cells of each kind in a part's list: when a worker holds the first, the
// part goes to the next.
constexpr std::size_t kIdleChoice = 4;
// The rest's order goes stale as the men move: made again after this many turns.
constexpr int kIdleRestTurns = 150;

// `unfitToo`: also the men no longer fit, whose group's halt still has them search.
template <typename Each>
void each_searching_man(Each&& each, bool unfitToo = false)
{
    const scenario* battle = current_scenario.Get();
    for (const soldier* s = battle ? battle->first_soldier : nullptr; s; s = s->list_next[6])
    {
        // Every fit man on foot halts (a search of 2 x 2 whatever his own size); a gun's crew never searches.
        if (s->kind != SOLDIER_MAN || s->crew_role == 1 || (!unfitToo && !s->is_fit()) || s->life_state == 4)
            continue;
        if (!std::isfinite(s->position.x) || !std::isfinite(s->position.z)) continue;
        each(*s);
    }
}

// A group on the move halts as it comes to its order's point.
constexpr float kArrivalReach = 3.0f + 6.0f;
// A man this near his destination may come to the end of his way in the next turn.
constexpr float kManArrivalReach = 4.0f;
// A group no longer engaged this long after its last fire (full_group::think).
constexpr std::int32_t kEngagedMs = 30000;
// Game time the next turn may take (the slowest speed's turn, with a margin).
constexpr std::int32_t kNextTurnMs = 250;
// How far ahead the morale checks falling due are listed for the idle time and the workers.
constexpr std::int32_t kMoraleAheadMs = 5000;
std::int32_t moraleAheadMs = kMoraleAheadMs;

// The moves a group's morale of `state` sends it on (full_group::plan_by_morale),
// from each group it may fear or fight then.
void add_morale_moves(const full_group& g, int state, std::vector<battle_move>& moves)
{
    if (state < 1 || state > 3) return;
    std::vector<const full_group*> targets;
    const auto add = [&](const full_group* t)
    {
        if (t && t->status == GROUP_IN_ACTION &&
            std::find(targets.begin(), targets.end(), t) == targets.end())
            targets.push_back(t);
    };
    add(g.orders.morale_target());
    add(get_group(g.threat_group));
    if (const team* t = get_team(g.remembered_team)) add(get_group(t->group_slot));
    for (const soldier* s = g.first_soldier; s; s = s->list_next[kGroupLink])
        if (s->is_fit() && s->chosen_target && s->chosen_target->is_fit())
            add(get_group(s->chosen_target->group_slot));
    const auto away = [](const world_point& v)
    {
        const float len = std::sqrt(v.x * v.x + v.z * v.z);
        return len > 0.0f ? world_point{v.x / len, 0.0f, v.z / len} : world_point{0.0f, 0.0f, -1.0f};
    };
    const auto move = [&](const world_point& p)
    {
        const world_point at = clamp_to_battlefield(p);
        moves.push_back({g.slot, false, at.x, at.z, ORDER_ASSAULT});
    };
    if (state == 3)
    {
        // Back towards its own side, from whichever side frightens it.
        for (const int from : {0, 1})
            if (from != g.side || targets.empty())
            {
                const world_point back = away(side_enemy_direction(from));
                move({g.centre.x + 20.0f * back.x, 0.0f, g.centre.z + 20.0f * back.z});
            }
        return;
    }
    for (const full_group* t : targets)
    {
        if (state == 2)
            move(t->centre);
        else
        {
            const world_point off = away(g.centre - t->centre);
            move({g.centre.x + 20.0f * off.x, 0.0f, g.centre.z + 20.0f * off.z});
        }
    }
}

bool may_halt_next_turn(const soldier& s)
{
    const auto& groups = idleCover.groupMayHalt;
    const auto g = static_cast<std::size_t>(s.group_slot);
    return s.group_slot < 0 || (g < groups.size() && groups[g] != 0);
}

// The groups whose men may halt in the next turn, read without changing
// anything. Fire reported to a group (or a man wounded) halts it: a man under
// fire has a report to come, or more fire. A man or vehicle at the end of
// his way is done, and a group whose men (or vehicle) are done starts its
// next order with a halt; so does one that comes to its order's point, and
// one whose repeated order is done whenever no man fires. A frame's orders
// wait for their own halts.
void mark_groups_that_may_halt()
{
    std::vector<std::uint8_t>& groups = idleCover.groupMayHalt;
    const scenario* battle = current_scenario.Get();
    groups.assign(static_cast<std::size_t>(battle ? std::max(0, battle->group_count) : 0), 0);
    const auto mark = [&](int slot)
    {
        if (slot >= 0 && static_cast<std::size_t>(slot) < groups.size())
            groups[static_cast<std::size_t>(slot)] = 1;
    };
    // Per group: a fit man of it still on his way, whose order does not end in the next turn.
    std::vector<std::uint8_t> going(groups.size(), 0);
    for (const soldier* s = battle ? battle->first_soldier : nullptr; s; s = s->list_next[6])
    {
        if (s->life_state == 4) continue;
        const bool underFire = s->fired_on_count > 0 || s->fired_on_count != s->fired_on_reported;
        const float dx = s->destination.x - s->position.x, dz = s->destination.z - s->position.z;
        const bool arriving =
            s->destination_cell >= 0 && !(dx * dx + dz * dz >= kManArrivalReach * kManArrivalReach);
        // A man's own think ends his move at its point, or takes up his group's.
        bool thinksDone = false;
        if (!s->orders.done && s->crew_role != 1)
        {
            const int own = s->order_kind();
            if (own >= ORDER_ASSAULT && own <= ORDER_CAUTION)
                thinksDone = chebyshev_distance(s->order_in_force().point_a, s->position) < kManArrivalReach;
            else
                thinksDone = true;
        }
        if (underFire || arriving || thinksDone || s->orders.done) mark(s->group_slot);
        if (s->is_fit() && !(arriving || thinksDone || s->orders.done) && s->group_slot >= 0 &&
            static_cast<std::size_t>(s->group_slot) < going.size())
            going[static_cast<std::size_t>(s->group_slot)] = 1;
    }
    const std::int32_t now = HB_Util::GameClockNow();
    std::vector<battle_move>& moves = idleCover.nextMoves;
    moves.clear();
    idleCover.aheadMoves.clear();
    for (int slot = 0; battle && slot < battle->group_count; ++slot)
    {
        const full_group* g = get_group(slot);
        if (!g || g->status != GROUP_IN_ACTION) continue;
        const AIGroupOrderList& o = g->orders;
        // Its think ends the engagement once its last fire is old enough.
        const bool engaged = g->engaged && now + kNextTurnMs < g->last_engaged + kEngagedMs;
        const AIGroupOrder* order = &o.immediate;
        if (o.queue_mode && o.current >= 0 && o.current < AIGroupOrderList::kMaxOrders &&
            o.orders[o.current].valid)
            order = &o.orders[o.current];
        // Its order may end in the next turn, and the next one start.
        const bool ends = o.done || (o.repeat && !engaged) || !going[static_cast<std::size_t>(slot)] ||
                          (order->is_move() && chebyshev_distance(g->centre, order->point_a) < kArrivalReach);
        if (ends) mark(slot);
        // Its morale may change in the turn (its check falls due), or has: the
        // group halts and takes up the order the new state gives it.
        const bool moraleDue = o.morale.timer.Elapsed() + kNextTurnMs >= o.morale.timer.period;
        // Every group's check falls due together (their clocks start with the
        // battle): the cover of the moves they may start is computed in the
        // seconds before, not all in the turn that waits for it.
        const bool moraleSoon = o.morale.timer.Elapsed() + moraleAheadMs >= o.morale.timer.period;
        if (moraleSoon)
        {
            std::vector<battle_move>& out = moraleDue ? moves : idleCover.aheadMoves;
            // The states that send it moving (full_group::next_morale_state):
            // a steady group shaken under fire, a shaken one broken, one whose
            // foe is gone.
            bool fired = g->engaged, broken = g->engaged;
            for (const soldier* s = g->first_soldier; s; s = s->list_next[kGroupLink])
                if (s->is_fit())
                {
                    fired = fired || s->fired_on_count > 0;
                    broken = broken && s->orders.morale.state >= 5;
                }
            const full_group* target = o.morale_target();
            const bool targetGone = !target || target->status != GROUP_IN_ACTION;
            const int state = o.morale.state;
            if (moraleDue && (state != 0 || fired)) mark(slot);
            if (state == 0 && fired) add_morale_moves(*g, 1, out), add_morale_moves(*g, 2, out);
            if (state == 1 && broken) add_morale_moves(*g, 3, out);
            if (state == 2 && targetGone) add_morale_moves(*g, 1, out);
        }
        if (o.state_changed) mark(slot);
        if (!ends && !o.state_changed) continue;
        add_morale_moves(*g, o.morale.state, moves);
        if (!o.queue_mode || o.morale.state != 0) continue;
        // Its next order starts in the same turn as the halt: the current
        // move again (repeated, or its point not reached) or the next queued one.
        for (const int k : {o.current, o.current + 1})
            if (o.is_move(k))
            {
                const AIGroupOrder next = o.order_at(k);
                moves.push_back({slot, false, next.point_b.x, next.point_b.z, next.kind});
            }
    }
}

// Every missing cell of the searches each fit man makes where he stands, a
// man's whole square at a time (a search reads all of it: a square done is a
// search that computes nothing in its tick). The men nearest the enemy come
// first: they are the ones fire sends looking for cover.
void make_idle_men_cells()
{
    idle_cover_plan& plan = idleCover;
    plan.stale = false;
    plan.men.clear();
    plan.menNext = 0;
    plan.halts.clear();
    plan.haltsNext = 0;
    plan.haltsHere.clear();
    plan.haltsSoon.clear();
    plan.haltsSoonNext = 0;
    plan.nextReads.clear();
    plan.nextReadsNext = 0;
    plan.nextDone = false;
    plan.taken.resize(static_cast<std::size_t>(battleCover->cell_count()), 0);
    plan.haltsListed.resize(static_cast<std::size_t>(battleCover->cell_count()), 0);
    // The halts' marks keep 24 bits of it.
    if (++plan.generation == 1u << 24)
    {
        std::fill(plan.taken.begin(), plan.taken.end(), 0);
        std::fill(plan.haltsListed.begin(), plan.haltsListed.end(), 0);
        plan.generation = 1;
    }
    std::vector<const soldier*>& men = plan.order;
    men.clear();
    each_searching_man([&](const soldier& s) { men.push_back(&s); }, true);
    std::vector<float>& nearest = plan.enemyDistance;
    nearest.assign(men.size(), std::numeric_limits<float>::max());
    for (std::size_t i = 0; i < men.size(); ++i)
        for (std::size_t j = i + 1; j < men.size(); ++j)
            if (men[i]->side != men[j]->side && men[i]->is_fit() && men[j]->is_fit())
            {
                const float dx = men[i]->position.x - men[j]->position.x;
                const float dz = men[i]->position.z - men[j]->position.z;
                const float d = dx * dx + dz * dz;
                nearest[i] = std::min(nearest[i], d);
                nearest[j] = std::min(nearest[j], d);
            }
    mark_groups_that_may_halt();
    std::vector<std::size_t>& rank = plan.rank;
    rank.resize(men.size());
    for (std::size_t i = 0; i < rank.size(); ++i) rank[i] = i;
    std::stable_sort(rank.begin(), rank.end(),
                     [&](std::size_t a, std::size_t b) { return nearest[a] < nearest[b]; });
    // First every man's halt (a group halting, an order changing, fire
    // reported), which reads the sector he faces of the cells its search
    // takes up: where he may stand in the next turn, which waits for them,
    // then where he goes. Then the rest of each man's own square, whole; a
    // man on the move stands at his destination for longer than anywhere on
    // the way: it comes first there.
    // Where they stand, the men whose group may halt in the next turn come
    // first: the turn waits for them.
    // The idle time takes those men's halts a turn further on next: the
    // wait's list is made after the turn that moved them, with no idle time
    // between, and what is computed ahead it finds done.
    struct pass
    {
        bool halts, going, soonOnly;
        float steps = 2.0f;  // of the last turn's step ahead (halt_forecast_cells)
    };
    for (const pass p :
         {pass{true, false, true}, pass{true, false, true, kIdleHaltSteps}, pass{true, false, false},
          pass{true, true, false}, pass{false, true, false}, pass{false, false, false}})
        for (const std::size_t i : rank)
        {
            const bool halts = p.halts, going = p.going;
            {
                const soldier& s = *men[i];
                if (p.soonOnly && !may_halt_next_turn(s)) continue;
                if (!halts && !s.is_fit()) continue;  // he searches no more of his own
                const bool moving = s.destination_cell >= 0 && std::isfinite(s.destination.x) &&
                                    std::isfinite(s.destination.z);
                if (going && !moving) continue;
                const world_point& at = going ? s.destination : s.position;
                // A halt reads the free cells of the smallest square round him
                // that has any (the men of his team stand on those next to him).
                int count = 0, sector = 0;
                // A man about to arrive who finds a man standing by his
                // destination searches round it over 3 cells instead: the
                // wider square holds the halt's there, and the turn waits for it.
                const float dx = s.destination.x - s.position.x, dz = s.destination.z - s.position.z;
                const float d2 = dx * dx + dz * dz;
                const bool arriving =
                    going && d2 <= kArrivingDistance * kArrivingDistance && d2 >= kAtDestination;
                if (halts)
                {
                    sector = arriving ? halt_forecast_cells(s, at, false, plan.reads, kGiveWaySearchSize,
                                                            kGiveWayFreeCells)
                                      : halt_forecast_cells(s, at, !going, plan.reads, kHaltSearchSize,
                                                            kHaltFreeCells, p.steps);
                    count = static_cast<int>(plan.reads.size());
                }
                else
                    count = Terrain()->footprint_cells(at, s.cover_search_size, 0, 0);
                for (int k = 0; k < count; ++k)
                {
                    const int c = halts ? plan.reads[static_cast<std::size_t>(k)]
                                        : Terrain()->footprint()[static_cast<std::size_t>(k)];
                    if (c < 0 || c >= battleCover->cell_count()) continue;
                    if (halts)
                    {
                        if (battleCover->sector_ready(c, sector)) continue;
                        // Men sharing a cell list it twice here: the second is found ready.
                        const bool waited = p.steps == 2.0f;  // the wait's reach, not the idle time's
                        if (!going && p.soonOnly && waited) plan.haltsSoon.push_back({c, sector});
                        if (!going && !p.soonOnly) plan.haltsHere.push_back({c, sector});
                        std::uint32_t& listed = plan.haltsListed[static_cast<std::size_t>(c)];
                        if (listed >> 8 != plan.generation) listed = plan.generation << 8;
                        const std::uint32_t bit = 1u << sector;
                        if (listed & bit) continue;
                        listed |= bit;
                        plan.halts.push_back({c, sector});
                        continue;
                    }
                    std::uint32_t& mark = plan.taken[static_cast<std::size_t>(c)];
                    if (mark == plan.generation) continue;
                    mark = plan.generation;
                    if (!battleCover->cell_ready(c)) plan.men.push_back(c);
                }
            }
        }
}

// Every cell in the order of its distance (8 ways round) from the nearest
// man's cell; in index order when no man stands.
void make_idle_rest_cells()
{
    idle_cover_plan& plan = idleCover;
    plan.rest.clear();
    plan.restNext = 0;
    plan.restAge = 0;
    const int count = battleCover->cell_count();
    std::vector<std::uint8_t> seen(static_cast<std::size_t>(count), 0);
    plan.rest.reserve(static_cast<std::size_t>(count));
    auto add = [&](int x, int z)
    {
        if (!Terrain()->inside(x, z)) return;
        const int c = Terrain()->cell_index(x, z);
        if (c < 0 || c >= count || seen[static_cast<std::size_t>(c)]) return;
        seen[static_cast<std::size_t>(c)] = 1;
        plan.rest.push_back(c);
    };
    each_searching_man(
        [&](const soldier& s)
        {
            int x = 0, z = 0;
            Terrain()->cell_of(s.position, x, z);
            add(x, z);
        });
    const int width = Terrain()->width();
    if (plan.rest.empty() || width <= 0)
    {
        plan.rest.resize(static_cast<std::size_t>(count));
        for (int c = 0; c < count; ++c) plan.rest[static_cast<std::size_t>(c)] = c;
        return;
    }
    for (std::size_t k = 0; k < plan.rest.size(); ++k)
    {
        const int x = plan.rest[k] / width, z = plan.rest[k] % width;
        for (int dx = -1; dx <= 1; ++dx)
            for (int dz = -1; dz <= 1; ++dz) add(x + dx, z + dz);
    }
}

// Up to `most` missing cells of `list` from `next` on, not yet in `pick`;
// `next` passes the done ones at its front.
void take_missing(const std::vector<int>& list, std::size_t& next, std::vector<int>& pick, std::size_t most)
{
    while (next < list.size() && battleCover->cell_ready(list[next])) ++next;
    // Bounded: cells the workers have done further on are passed over here each time.
    constexpr std::size_t kMostLooked = 256;
    std::size_t added = 0;
    for (std::size_t k = next; k < list.size() && k < next + kMostLooked && added < most; ++k)
    {
        const int c = list[k];
        if (battleCover->cell_ready(c) || std::find(pick.begin(), pick.end(), c) != pick.end()) continue;
        pick.push_back(c);
        ++added;
    }
}
}  // namespace

namespace
{
// One part of what `r` reads, computed in the idle time and counted there.
void advance_in_idle_time(const battle_cover_read& r)
{
    battle_cover_idle_counts& done = idleCover.done;
    const int parts = battleCover->cell_parts_computed(), cells = battleCover->cells_computed_ahead();
    if (r.sector >= 0)
        battleCover->advance_sector(r.cell, r.sector);
    else
        battleCover->advance({r.cell}, std::chrono::steady_clock::now(), false);
    done.parts += battleCover->cell_parts_computed() - parts;
    done.cells += battleCover->cells_computed_ahead() - cells;
    if (battleCover->complete()) battleCover->save_when_complete();
}
}  // namespace

bool advance_battle_cover_in_idle_time()
{
    if (!battle_cover_filling()) return false;
    idle_cover_plan& plan = idleCover;
    if (plan.stale) make_idle_men_cells();
    // The cell left begun here last time, now neither done nor begun: another
    // list of work dropped it, with its parts.
    if (plan.begun >= 0 && !battleCover->cell_ready(plan.begun) && battleCover->cell_begun() != plan.begun)
    {
        ++plan.done.dropped;
        plan.begun = -1;  // counted once
    }
    // A frame held back for its cover first: the battle stands still until it is done.
    while (plan.heldNext < plan.held.size() && read_ready(plan.held[plan.heldNext])) ++plan.heldNext;
    if (plan.heldNext == plan.held.size() && !plan.heldMoves.empty())
    {
        plan.held = battle_cover_missing_for_moves(plan.heldMoves);
        plan.heldNext = 0;
        if (plan.held.empty()) plan.heldMoves.clear();
    }
    if (plan.heldNext < plan.held.size())
    {
        // One no worker holds, if any in the next few.
        std::size_t k = plan.heldNext;
        for (std::size_t j = k; j < plan.held.size() && j < k + kIdleChoice * 4; ++j)
            if (!read_ready(plan.held[j]) && !battleCover->cell_in_hand(plan.held[j].cell))
            {
                k = j;
                break;
            }
        advance_in_idle_time(plan.held[k]);
        return true;
    }
    // The halts the next turn waits for, then the frame filled for a later turn.
    while (plan.haltsSoonNext < plan.haltsSoon.size() && read_ready(plan.haltsSoon[plan.haltsSoonNext]))
        ++plan.haltsSoonNext;
    if (plan.haltsSoonNext < plan.haltsSoon.size())
    {
        advance_in_idle_time(plan.haltsSoon[plan.haltsSoonNext]);
        return true;
    }
    if (reads_left(plan.coming))
    {
        advance_in_idle_time(plan.coming.reads[plan.coming.next]);
        return true;
    }
    // Then those of the morale checks falling due in the next seconds: every
    // group's at once, a wait of many turns where they are left to it.
    note_moves_ahead(plan.ahead, plan.aheadMoves, true);
    if (reads_left(plan.ahead))
    {
        advance_in_idle_time(plan.ahead.reads[plan.ahead.next]);
        return true;
    }
    // The men's halts next, a sector at a time: fire reported or an order
    // ending halts whole groups at once, and a quarter of a cell each makes
    // them the cheapest way to keep a tick from computing many.
    while (plan.haltsNext < plan.halts.size() && read_ready(plan.halts[plan.haltsNext])) ++plan.haltsNext;
    if (plan.haltsNext < plan.halts.size())
    {
        advance_in_idle_time(plan.halts[plan.haltsNext]);
        return true;
    }
    // Then the searches of the moves the groups' next orders may start.
    while (plan.nextReadsNext < plan.nextReads.size() && read_ready(plan.nextReads[plan.nextReadsNext]))
        ++plan.nextReadsNext;
    if (plan.nextReadsNext == plan.nextReads.size() && !plan.nextDone)
    {
        plan.nextReads = battle_cover_missing_for_moves(plan.nextMoves);
        plan.nextReadsNext = 0;
        plan.nextDone = plan.nextReads.empty();
    }
    if (plan.nextReadsNext < plan.nextReads.size())
    {
        advance_in_idle_time(plan.nextReads[plan.nextReadsNext]);
        return true;
    }
    std::vector<int>& pick = plan.pick;
    pick.clear();
    // A cell begun stays first: its parts done so far are kept, but the
    // workers would compute it whole.
    if (const int begun = battleCover->cell_begun(); begun >= 0) pick.push_back(begun);
    for (const int c : battleCover->cells_asked_soon(static_cast<int>(kIdleChoice)))
        if (std::find(pick.begin(), pick.end(), c) == pick.end()) pick.push_back(c);
    take_missing(plan.men, plan.menNext, pick, kIdleChoice);
    if (pick.size() < kIdleChoice)
    {
        if (plan.rest.empty() || plan.restAge >= kIdleRestTurns) make_idle_rest_cells();
        take_missing(plan.rest, plan.restNext, pick, kIdleChoice);
    }
    if (pick.empty()) return false;
    const int parts = battleCover->cell_parts_computed(), cells = battleCover->cells_computed_ahead();
    // One part: the caller slices its idle time by parts.
    battleCover->advance(pick, std::chrono::steady_clock::now(), false);
    plan.done.parts += battleCover->cell_parts_computed() - parts;
    plan.done.cells += battleCover->cells_computed_ahead() - cells;
    plan.begun = battleCover->cell_begun();
    if (battleCover->complete()) battleCover->save_when_complete();
    return battleCover->cell_parts_computed() != parts;
}

bool battle_cover_ready_for_halts(bool everyone)
{
    if (!battle_cover_filling())
    {
        note_cover_wait(0);
        return true;
    }
    idle_cover_plan& plan = idleCover;
    if (plan.stale) make_idle_men_cells();
    const std::vector<battle_cover_read>& halts = everyone ? plan.haltsHere : plan.haltsSoon;
    int left = 0;
    for (const battle_cover_read& r : halts) left += !read_ready(r);
    note_cover_wait(left);
    if (left == 0 && (everyone || plan.nextMoves.empty() || plan.nextDone)) return true;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, coverWaitSliceMs));
    // The workers take them up too, from the list's far end (whole cells: the same bytes).
    std::vector<int> cells;
    for (auto r = halts.rbegin(); r != halts.rend(); ++r)
        if (!read_ready(*r)) cells.push_back(r->cell);
    if (!cells.empty()) battleCover->prefer_cells(cells, true);
    bool first = true;
    haltsWaitFor = "the halts the groups may make";
    for (const auto& [cell, sector] : halts)
        while (!battleCover->sector_ready(cell, sector))
        {
            if (!first && std::chrono::steady_clock::now() >= deadline) return false;
            first = false;
            battleCover->advance_sector(cell, sector);
        }
    // Then the searches of the moves their next orders start.
    if (!everyone && !plan.nextMoves.empty() && !plan.nextDone)
    {
        for (;;)
        {
            haltsWaitFor = "the moves the groups' next orders start";
            // Made again as cells come in: how far a search widens shows in the cover computed.
            const std::vector<battle_cover_read> next = battle_cover_missing_for_moves(plan.nextMoves);
            note_cover_wait(static_cast<int>(next.size()));
            plan.nextDone = next.empty();
            if (plan.nextDone) break;
            cells.clear();
            for (auto r = next.rbegin(); r != next.rend(); ++r) cells.push_back(r->cell);
            battleCover->prefer_cells(cells, true);
            for (const battle_cover_read& r : next)
                while (!read_ready(r))
                {
                    if (!first && std::chrono::steady_clock::now() >= deadline) return false;
                    first = false;
                    if (r.sector >= 0)
                        battleCover->advance_sector(r.cell, r.sector);
                    else
                        battleCover->advance({r.cell}, deadline, false);
                }
        }
    }
    note_cover_wait(0);
    if (battleCover->complete()) battleCover->save_when_complete();
    return true;
}

bool battle_cover_start_halts_ready()
{
    if (!battle_cover_filling()) return true;
    idle_cover_plan& plan = idleCover;
    if (plan.stale) make_idle_men_cells();
    std::vector<int> cells;
    for (const battle_cover_read& r : plan.haltsHere)
        if (!read_ready(r)) cells.push_back(r.cell);
    if (cells.empty()) return true;
    // Ahead of every other request: the deployment's orders ask for the
    // ground round their points, far more than the halts read. Asked again
    // every few turns, so that later requests do not bury them.
    constexpr int kStartHaltsAskTurns = 5;
    if (startHaltsAsked++ % kStartHaltsAskTurns == 0) battleCover->prefer_cells(cells, true);
    return false;
}

namespace
{
// The turn held for its cover now, for the log: what it waits for, since
// when, for how many passes and how many reads it first found missing.
struct held_turn_log
{
    const char* what = nullptr;
    std::int32_t game = 0;
    std::chrono::steady_clock::time_point since;
    int passes = 0, missing = 0;
};
held_turn_log heldTurn;

void log_held_turn(const char* what)
{
    held_turn_log& h = heldTurn;
    if (what && h.what == what)
    {
        ++h.passes;
        return;
    }
    if (h.what)
    {
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - h.since)
                .count();
        sys::DebugOut("battle_cover_ready_for_turn() - game " + std::to_string(h.game) +
                      " ms: a turn waited " + std::to_string(h.passes) + " passes, " + std::to_string(ms) +
                      " ms, for " + h.what + " (" + std::to_string(h.missing) + " reads missing)\n");
    }
    h = {};
    if (!what) return;
    h.what = what;
    h.game = HB_Util::GameClockNow();
    h.since = std::chrono::steady_clock::now();
    h.passes = 1;
    h.missing = coverWait.total;
}
}  // namespace

bool battle_cover_ready_for_turn(const battle_turn_cover& turn)
{
    const char* waits = nullptr;
    if (!turn.moves.empty() && battle_cover_filling() && !battle_cover_ready_for_moves(turn.moves))
        waits = "its frame's orders";
    else if (turn.halts && !battle_cover_ready_for_halts(turn.everyone))
        waits = turn.everyone ? "every man's halt" : haltsWaitFor;
    const bool ready = !waits;
    // A pass without a turn to run neither starts nor ends a wait.
    if (logTurnReads && (waits || !turn.moves.empty() || turn.halts)) log_held_turn(waits);
    note_moves_ahead(idleCover.coming, turn.coming);
    note_moves_ahead(idleCover.ahead, idleCover.aheadMoves, true);
    // In the battle past its first turns the workers also leave the idle
    // class while what the coming frame or the morale checks falling due
    // read is missing: a turn is due to wait for it.
    const bool dueToWait =
        turn.halts && !turn.everyone && (reads_left(idleCover.coming) || reads_left(idleCover.ahead));
    set_battle_cover_urgent(!ready || (turn.deploying && !battle_cover_start_halts_ready()) || dueToWait);
    return ready;
}

int set_battle_cover_morale_ahead_ms(int ms)
{
    const int previous = moraleAheadMs;
    moraleAheadMs = ms < 0 ? kMoraleAheadMs : ms;
    return previous;
}

void log_battle_cover_waits(bool on)
{
    logTurnReads = on;
}

void set_battle_cover_urgent(bool urgent)
{
    if (battleCover) battleCover->set_workers_urgent(urgent && battle_cover_filling());
}

bool battle_cover_urgent()
{
    return battleCover && battleCover->workers_urgent();
}

int battle_cover_wait_percent()
{
    if (coverWait.left <= 0 || coverWait.total <= 0) return -1;
    return std::clamp(100 * (coverWait.total - coverWait.left) / coverWait.total, 0, 99);
}

battle_cover_idle_counts battle_cover_idle_work_done()
{
    return idleCover.done;
}

bool start_battle_cover(const terrain_grid& grid)
{
    coverServiceCalls = 0;
    haltCoverReads = 0;
    startHaltsAsked = 0;
    coverWait = {};
    idleCover = idle_cover_plan{};
    battleCover = std::make_unique<cover_map>();
    if (!battleCover->allocate(grid)) return false;
    std::string worldName = battle_level_path();
    if (const std::size_t dot = worldName.rfind('.'); dot != std::string::npos) worldName.resize(dot);
    // The cells missing from the cache are computed when first read and
    // by workers behind the battle; the bytes are the same either way.
    battleCover->load_or_build(grid, worldName, cover_worker_count());
    return true;
}

void end_battle_cover()
{
    // Finished since the last tick: kept for the next battle on this world.
    if (battleCover) battleCover->save_when_complete();
    battleCover.reset();
    idleCover = idle_cover_plan{};
    coverWait = {};
}

namespace
{
const char* coverReadReason = "a read nobody named";
cover_read_watch coverReadWatch;
}  // namespace

cover_read_reason::cover_read_reason(const char* why) : previous_(coverReadReason)
{
    coverReadReason = why;
}

cover_read_reason::~cover_read_reason()
{
    coverReadReason = previous_;
}

void watch_cover_reads(cover_read_watch watch)
{
    coverReadWatch = std::move(watch);
}

namespace
{
// Cover a turn computed on reading it, for the log: per reason, the game
// time of the turn and the cells (sectors) read missing.
struct turn_reads_log
{
    std::int32_t game = 0;
    std::vector<std::pair<const char*, int>> reasons;
};
turn_reads_log turnReads;

void flush_turn_reads()
{
    for (const auto& [why, n] : turnReads.reasons)
        sys::DebugOut("note_cover_reads() - game " + std::to_string(turnReads.game) +
                      " ms: " + std::to_string(n) + " reads computed in the turn: " + why + "\n");
    turnReads.reasons.clear();
}

void log_turn_reads(const cover_map& cover, const int* cells, int count, int sector)
{
    int missing = 0;
    for (int k = 0; k < count; ++k)
    {
        const int c = cells[k];
        if (c >= 0 && c < cover.cell_count() &&
            (sector < 0 ? !cover.cell_ready(c) : !cover.sector_ready(c, sector)))
            ++missing;
    }
    if (missing == 0) return;
    if (const std::int32_t now = HB_Util::GameClockNow(); now != turnReads.game)
    {
        flush_turn_reads();
        turnReads.game = now;
    }
    for (auto& [why, n] : turnReads.reasons)
        if (why == coverReadReason)
        {
            n += missing;
            return;
        }
    turnReads.reasons.emplace_back(coverReadReason, missing);
}
}  // namespace

void note_cover_reads(const cover_map& cover, const int* cells, int count, int sector)
{
    if (&cover != battleCover.get()) return;
    if (logTurnReads) log_turn_reads(cover, cells, count, sector);
    if (!coverReadWatch) return;
    for (int k = 0; k < count; ++k)
    {
        const int c = cells[k];
        if (c < 0 || c >= cover.cell_count()) continue;
        if (sector < 0 ? !cover.cell_ready(c) : !cover.sector_ready(c, sector))
            coverReadWatch(c, sector, coverReadReason);
    }
}
