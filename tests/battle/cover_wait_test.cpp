// A battle whose cover map is still filling in holds a frame of move orders
// back until the cover cells the orders are known to read are computed, and
// every battle turn until the cover of the halts its groups may make is, a
// slice of work a pass: it plays turn for turn as the same battle with its
// map at hand, and the passes that run a turn find their cells done. Cells
// computed in the idle time between passes change nothing either. Where cells
// are computed in eighths, the wait computes only the sectors the men face.
// Every read a turn finds missing is one its forecast did not list: the
// seeded battles name each with the reader's reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "Net/frame.h"
#include "Net/frame_cover.h"
#include "Net/net_manager.h"
#include "Net/orders.h"
#include "demodata/headless_battle.h"
#include "scenario/battle_life_cycle.h"
#include "scenario/cover_schedule.h"
#include "scenario/full_group.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "scenario/team.h"
#include "sim/combat_rules.h"
#include "sim/cover_map.h"
#include "sim/terrain_grid.h"
#include "support/test_env.h"

namespace
{
namespace fs = std::filesystem;

// The cover map filled by hand for a test: cells whole or in eighths (as on a
// wide world), no workers and no slice for a wait, so that every cell is
// computed by the wait or by a read; the settings come back at the end.
struct CoverByHand
{
    explicit CoverByHand(bool eighths) : slice(set_battle_cover_wait_slice_ms(0))
    {
        set_cover_sweep_from_width(eighths ? 0 : -1);
        set_cover_worker_count(0);
    }
    ~CoverByHand()
    {
        set_cover_sweep_from_width(-1);
        set_cover_worker_count(-1);
        set_battle_cover_wait_slice_ms(slice);
    }
    CoverByHand(const CoverByHand&) = delete;
    CoverByHand& operator=(const CoverByHand&) = delete;
    int slice;
};

// The data set's cover caches gone: the battle computes its map.
void RemoveCoverCaches(const fs::path& root)
{
    std::error_code ignored;
    for (const auto& e : fs::directory_iterator(root / "models/world", ignored))
        if (e.path().extension() == ".cov") fs::remove(e.path(), ignored);
}

struct Played
{
    std::vector<std::uint64_t> hashes;  // after every pass that ran a turn
    int held = 0;                       // passes whose turn waited for cover cells
    // Eighths of cells computed on reading them by the passes that ran a
    // turn, and how many such passes; of them, the men's halts'.
    int eighthsReadInTurns = 0;
    int turnsThatRead = 0;
    int haltReads = 0;
    int idleParts = 0;  // parts of cells computed in the idle time
    // The reads of the turns that found their cover missing: what the
    // turns' forecasts did not list, with the reason and turn of each.
    struct read
    {
        std::string reason;
        std::int64_t turn;
        int cell, sector;
    };
    std::vector<read> unforecast;
};

// A hundred seconds of the battle: long enough for its groups to meet, fire
// halting them on the move.
constexpr int kTurns = 1500;

// The demo battle of `seed`, both sides played by the computer, for kTurns
// turns from the deployment on: with its cover map whole, or filling in with
// no workers and a slice of one part a pass (or of `sliceMs`); `idlePartsPerPass`
// parts of cells after each pass, as the main loop computes them before the
// next turn. `eighths`: its cells computed in eighths, as a wide world's are.
Played Play(const fs::path& folder, bool filling, int idlePartsPerPass = 0, bool eighths = false,
            std::uint32_t seed = 4, int sliceMs = 0)
{
    Played p;
    set_cover_worker_count(filling ? 0 : -1);
    set_cover_sweep_from_width(eighths ? 0 : -1);
    const int slice = set_battle_cover_wait_slice_ms(filling ? sliceMs : 20);
    // Filling, the set-up computes nothing ahead (its budget is wall time):
    // the turns' waits compute everything, the same on every machine.
    const int budget = set_battle_cover_setup_budget_ms(0);
    if (!filling) set_battle_cover_setup_budget_ms(budget);
    {
        demodata::HeadlessBattle battle(folder, seed, "Crossroads", false);
        battle.UseCoverCache(!filling);
        battle.EnableComputerPlayers(true);
        if (filling) RemoveCoverCaches(folder);
        if (battle.Start("Crossroads", false, seed, true))
        {
            const cover_map* cover = battle_cover_map();
            const HB_Net::NetManager* engine = HB_Net::GetNetManager();
            EXPECT_EQ(cover && !cover->complete(), filling);
            watch_cover_reads(
                [&](int cell, int sector, const char* reason) {
                    p.unforecast.push_back({reason, engine->turn, cell, sector});
                });
            for (int pass = 0; pass < 40000 && static_cast<int>(p.hashes.size()) < kTurns; ++pass)
            {
                const int read = cover ? cover->read_eighths_computed() : 0;
                battle.Tick();
                for (int part = 0; part < idlePartsPerPass; ++part) advance_battle_cover_in_idle_time();
                if (engine->stalled)
                {
                    ++p.held;
                    continue;
                }
                const int eighthsRead = cover ? cover->read_eighths_computed() - read : 0;
                p.eighthsReadInTurns += eighthsRead;
                p.turnsThatRead += eighthsRead > 0;
                p.hashes.push_back(battle.Hash());
            }
            watch_cover_reads(nullptr);
            p.idleParts = battle_cover_idle_work_done().parts;
            p.haltReads = battle_halt_cover_reads();
        }
    }
    set_battle_cover_wait_slice_ms(slice);
    set_battle_cover_setup_budget_ms(budget);
    set_cover_sweep_from_width(-1);
    set_cover_worker_count(-1);
    return p;
}

// What the forecast of a frame's moves leaves out, at most this many reads a
// battle: a man's search going on to a wider square where the men of another
// group sent to the same ground in the same turn took the cells first (6 seen).
// Counting those cells as taken (each search before whose square meets his)
// computes them all before the turn, but holds the full-size battle's turns
// about 8 s more in its first three minutes than a few reads in a turn cost.
constexpr int kMovesLeftOut = 16;

// What the halts and other searches of the turns computed on reading them:
// without a wait they computed 44 cells in 6 turns.
void ExpectLittleReadInTurns(const Played& p, const char* how)
{
    EXPECT_EQ(p.haltReads, 0) << how;
    EXPECT_LE(p.eighthsReadInTurns, kMovesLeftOut) << how << ": in " << p.turnsThatRead << " turns";
}

// Any other read a turn finds missing is a reason its forecast did not list.
void ExpectTurnsReadWhatTheirForecastsListed(const Played& p, const std::string& how)
{
    int movesLeftOut = 0;
    for (const Played::read& r : p.unforecast)
    {
        if (r.reason == std::string("a group's move to its point"))
        {
            ++movesLeftOut;
            continue;
        }
        ADD_FAILURE() << how << ": turn " << r.turn << " read cell " << r.cell << ", sector " << r.sector
                      << " for " << r.reason << ", which its forecast did not list";
    }
    EXPECT_LE(movesLeftOut, kMovesLeftOut) << how;
}

void ExpectSameBattle(const Played& played, const Played& whole, const char* how)
{
    ASSERT_EQ(played.hashes.size(), static_cast<std::size_t>(kTurns)) << how;
    for (int t = 0; t < kTurns; ++t)
        ASSERT_EQ(played.hashes[static_cast<std::size_t>(t)], whole.hashes[static_cast<std::size_t>(t)])
            << "turn " << t << " of " << kTurns << ", " << how;
}
}  // namespace

// Every turn waits until what it may read is computed: a frame's move orders
// their halts and searches, and every other turn the halts any group may make
// (fire reported to it, an order ending), each man's from every cell he may
// stand on in the turn. No turn computes cover on reading it, whether cells
// are computed whole or in eighths, and the battle is the one played with its
// map at hand, turn for turn.
TEST(CoverWait, TurnsWaitForTheirCoverAndTheBattlePlaysAsWithItsMapAtHand)
{
    hbtest::TempWorkDir dir;
    const Played whole = Play(dir.Path() / "whole", false);
    ASSERT_EQ(whole.hashes.size(), static_cast<std::size_t>(kTurns));
    EXPECT_EQ(whole.held, 0);
    struct Case
    {
        const char* how;
        int idleParts;
        bool eighths;
        int sliceMs;
    };
    // With a long slice a wait computes in one pass all it finds missing, and
    // then what that shows the searches go on to.
    for (const Case& c : {Case{"whole cells", 0, false, 0}, Case{"whole cells, idle work", 3, false, 0},
                          Case{"in eighths", 0, true, 0}, Case{"in eighths, a long slice", 0, true, 60000}})
    {
        const Played filling = Play(dir.Path() / c.how, true, c.idleParts, c.eighths, 4, c.sliceMs);
        ExpectSameBattle(filling, whole, c.how);
        if (c.sliceMs == 0)
        {
            EXPECT_GT(filling.held, 0) << c.how << ": the first turns' cover was missing";
        }
        ExpectLittleReadInTurns(filling, c.how);
        ExpectTurnsReadWhatTheirForecastsListed(filling, c.how);
        if (c.idleParts > 0)
        {
            EXPECT_GE(filling.idleParts, 3 * kTurns / 2) << "the idle time computed cells";
        }
    }
}

// The other seeds of the battle, cells in eighths: the computer's groups
// attack within a grenade's throw, fire shakes them, their orders end and
// start again in the same turn. Their halts, the searches of the moves that
// start then (a repeated order, the next one, the one a group's morale gives
// it) and those of the frames' moves, as wide as they go on ground that gives
// a man no cover, are computed before the turn.
class CoverWaitSeeds : public testing::TestWithParam<std::uint32_t>
{
};

TEST_P(CoverWaitSeeds, TurnsFindWhatTheyReadComputed)
{
    hbtest::TempWorkDir dir;
    const Played filling = Play(dir.Path(), true, 0, true, GetParam());
    ASSERT_EQ(filling.hashes.size(), static_cast<std::size_t>(kTurns));
    EXPECT_GT(filling.held, 0);
    ExpectLittleReadInTurns(filling, "in eighths");
    ExpectTurnsReadWhatTheirForecastsListed(filling, "seed " + std::to_string(GetParam()));
}

// Seed 4 is the test above's.
INSTANTIATE_TEST_SUITE_P(Crossroads, CoverWaitSeeds, testing::Values(1u, 2u, 3u, 5u, 6u, 7u, 8u),
                         [](const testing::TestParamInfo<std::uint32_t>& seed)
                         { return "seed" + std::to_string(seed.param); });

TEST(CoverWait, WhereCellsAreComputedInEighthsMoveOrdersWaitOnlyForTheSectorsTheirMenFace)
{
    hbtest::TempWorkDir dir;
    // The demo battle's world, its cells computed in eighths as a wide world's;
    // no workers, an eighth a pass: every eighth is the wait's or a read's.
    const CoverByHand byHand(true);
    demodata::HeadlessBattle battle(dir.Path(), 6, "Crossroads", false);
    battle.UseCoverCache(false);
    battle.EnableComputerPlayers(true);
    RemoveCoverCaches(dir.Path());
    ASSERT_TRUE(battle.Start("Crossroads", false, 6, true));
    const cover_map* cover = battle_cover_map();
    ASSERT_TRUE(cover && !cover->complete());
    HB_Net::NetManager* engine = HB_Net::GetNetManager();
    ASSERT_NE(engine, nullptr);

    int frames = 0, deployFrames = 0;
    int forecastCells = 0;      // distinct cells first found missing for each frame
    int waitEighths = 0;        // eighths its waits computed
    int eighthsAtRun = 0;       // read eighths when the last frame ran
    int mostReadAfterARun = 0;  // eighths computed on reading them by the frame and the next pass
    bool fresh = true;
    // The first frame of moves held back: its cover by the idle time alone.
    int idleReads = 0, idleParts = -1;
    engine->SetCoverCheck(
        [&](const HB_Net::HostFrame& frame)
        {
            const std::vector<battle_move> moves = HB_Net::FrameMoves(frame);
            if (moves.empty()) return true;
            if (fresh)
            {
                std::vector<int> cells;
                for (const battle_cover_read& r : battle_cover_missing_for_moves(moves))
                    cells.push_back(r.cell);
                std::sort(cells.begin(), cells.end());
                forecastCells += static_cast<int>(std::unique(cells.begin(), cells.end()) - cells.begin());
                fresh = false;
                if (idleParts < 0 && !moves.front().deploy && !cells.empty() &&
                    !battle_cover_ready_for_moves(moves))
                {
                    // Held: the idle time between passes takes up what it waits for first,
                    // the reads it lists as the cover computed tells how far searches go.
                    std::vector<std::pair<int, int>> listed;
                    idleParts = 0;
                    for (int part = 0; part < 10000; ++part)
                    {
                        const std::vector<battle_cover_read> missing = battle_cover_missing_for_moves(moves);
                        if (missing.empty()) break;
                        for (const battle_cover_read& r : missing) listed.emplace_back(r.cell, r.sector);
                        const int before = battle_cover_idle_work_done().parts;
                        advance_battle_cover_in_idle_time();
                        idleParts += battle_cover_idle_work_done().parts - before;
                    }
                    std::sort(listed.begin(), listed.end());
                    idleReads = static_cast<int>(std::unique(listed.begin(), listed.end()) - listed.begin());
                }
            }
            const int parts = cover->cell_parts_computed();
            const bool ready = battle_cover_ready_for_moves(moves);
            waitEighths += cover->cell_parts_computed() - parts;
            if (ready)
            {
                ++frames;
                deployFrames += moves.front().deploy;
                eighthsAtRun = cover->read_eighths_computed();
                fresh = true;
            }
            return ready;
        });
    // Read eighths from a frame's run to the end of the pass after it.
    for (int pass = 0, pending = 0, from = 0; pass < 20000 && (frames < 4 || pending > 0); ++pass)
    {
        const int before = frames;
        battle.Tick();
        if (pending > 0 && --pending == 0)
            mostReadAfterARun = std::max(mostReadAfterARun, cover->read_eighths_computed() - from);
        if (frames != before)
        {
            from = eighthsAtRun;
            pending = 1;
        }
    }
    engine->SetCoverCheck(nullptr);
    ASSERT_GE(frames, 4);
    ASSERT_GE(deployFrames, 1);
    ASSERT_GT(forecastCells, 50);
    // A man reads the sector he faces, two eighths at most; whole cells would take eight.
    EXPECT_LE(waitEighths, 2 * forecastCells + forecastCells / 4);
    ASSERT_GT(idleReads, 10);
    EXPECT_LE(idleParts, 2 * idleReads) << "the idle time went to other cover first";
    // And the sectors waited for are those read: the frames' halts and searches
    // find them done, but for the few the forecast of moves leaves out.
    EXPECT_LE(mostReadAfterARun, kMovesLeftOut);

    // Where a move goes, its men search squares sized by the move: 6 cells on
    // an assault, 5 or 4 on a march, 4 on a cautious move (3 for a team with
    // its own weapon). The forecast reads as far, at a point nothing has read yet.
    const terrain_grid* grid = battle_terrain_grid();
    ASSERT_NE(grid, nullptr);
    const world_point corner =
        grid->origin() + world_point{2.5f * static_cast<float>(grid->width() - 12), 0.0f,
                                     2.5f * static_cast<float>(grid->depth() - 12)};
    full_group* rifles = current_scenario->first_group;
    ASSERT_NE(rifles, nullptr);
    for (team* t = rifles->first_team; t; t = t->next_in_group) t->armed = false;
    auto forecast = [&](int mode) {
        return battle_cover_missing_for_moves({{rifles->slot, false, corner.x, corner.z, mode}}).size();
    };
    const std::size_t assault = forecast(HB_Net::MOVE_ASSAULT), march = forecast(HB_Net::MOVE_MARCH),
                      cautious = forecast(HB_Net::MOVE_CAUTIOUS);
    EXPECT_LT(march, assault);
    EXPECT_LE(cautious, march);

    // A deployment's men face the enemy's teams: its forecast reads that
    // sector, with the enemy's groups deployed earlier in the frame standing
    // at their points.
    const full_group *ours = nullptr, *theirs = nullptr;
    for (const full_group* g = current_scenario->first_group; g; g = g->next_group)
        if (g->first_team) (g->side == 0 ? ours : theirs) = g;
    ASSERT_TRUE(ours && theirs);
    auto sectorsNear = [&](const std::vector<battle_cover_read>& reads, const world_point& p)
    {
        int px = 0, pz = 0, sectors = 0;
        grid->cell_of(p, px, pz);
        for (const battle_cover_read& r : reads)
            if (std::abs(r.cell / grid->width() - px) <= 8 && std::abs(r.cell % grid->width() - pz) <= 8)
                sectors |= r.sector < 0 ? 0x100 : 1 << r.sector;
        return sectors;
    };
    auto facingSectors = [](float h)
    { return 1 << angle_to_octant(h - 0.1f) | 1 << angle_to_octant(h + 0.1f); };
    const int alone =
        sectorsNear(battle_cover_missing_for_moves({{theirs->slot, true, corner.x, corner.z}}), corner);
    EXPECT_EQ(alone, facingSectors(theirs->first_team->facing_to_enemy(corner)));
    // Our group deployed first, where it turns their facing into another sector.
    int moved = 0;
    for (const float fx : {0.1f, 0.5f, 0.9f})
        for (const float fz : {0.1f, 0.5f, 0.9f})
        {
            const world_point at =
                grid->origin() + world_point{2.5f * fx * static_cast<float>(grid->width()), 0.0f,
                                             2.5f * fz * static_cast<float>(grid->depth())};
            if (std::abs(at.x - corner.x) < 60.0f && std::abs(at.z - corner.z) < 60.0f) continue;
            const float facing = theirs->first_team->facing_to_enemy(
                corner, [&](const team& t) { return t.group_slot == ours->slot ? at : t.centre; });
            if (facingSectors(facing) == alone) continue;
            ++moved;
            const int afterOurs =
                sectorsNear(battle_cover_missing_for_moves(
                                {{ours->slot, true, at.x, at.z}, {theirs->slot, true, corner.x, corner.z}}),
                            corner);
            EXPECT_EQ(afterOurs, facingSectors(facing)) << "ours at " << fx << ", " << fz;
        }
    EXPECT_GT(moved, 0) << "no place of our group turns their facing";
}

// A frame that halts one group (a defend order) and moves another runs only
// once its cover is ready, and then computes none: the halt where the men
// stand and the move's halt and first searches are what was waited for,
// whether cells are computed whole or in eighths.
TEST(CoverWait, AFrameWithAHaltAndAMoveComputesNoCoverOnceItsTurnIsReady)
{
    for (const bool eighths : {false, true})
    {
        hbtest::TempWorkDir dir;
        const CoverByHand byHand(eighths);
        demodata::HeadlessBattle battle(dir.Path(), 5, "Crossroads", false);
        battle.UseCoverCache(false);
        battle.EnableComputerPlayers(false);
        RemoveCoverCaches(dir.Path());
        ASSERT_TRUE(battle.Start("Crossroads", false, 5, true));
        const cover_map* cover = battle_cover_map();
        HB_Net::NetManager* engine = HB_Net::GetNetManager();
        ASSERT_TRUE(cover && engine && !cover->complete());
        // The battle runs a few seconds: the start's halts are behind it.
        for (int pass = 0; pass < 20000 && (battle.Deploying() || !engine->started || battle.Turn() < 90);
             ++pass)
            battle.Tick();
        ASSERT_TRUE(engine->started);
        // Two rifle groups of the side that has them (the computer's).
        full_group *moving = nullptr, *halting = nullptr;
        for (full_group* g = current_scenario->first_group; g && !halting; g = g->next_group)
            if (g->side == 1 && g->first_soldier && g->first_soldier->kind == SOLDIER_MAN)
                (moving ? halting : moving) = g;
        ASSERT_TRUE(moving && halting);
        // Forty metres towards the middle of the map: ground no search has read.
        const terrain_grid* grid = battle_terrain_grid();
        const world_point middle =
            grid->origin() + world_point{1.25f * static_cast<float>(grid->width()), 0.0f,
                                         1.25f * static_cast<float>(grid->depth())};
        world_point to = middle - moving->centre;
        const float length = std::sqrt(to.x * to.x + to.z * to.z);
        ASSERT_GT(length, 50.0f);
        to = moving->centre + world_point{40.0f * to.x / length, 0.0f, 40.0f * to.z / length};
        // The halting group stands on ground nothing has read yet: its halt's cover is missing.
        world_point aside = middle - halting->centre;
        const float away = std::sqrt(aside.x * aside.x + aside.z * aside.z);
        ASSERT_GT(away, 50.0f);
        for (soldier* s = halting->first_soldier; s; s = s->list_next[5])
        {
            s->position.x += 30.0f * aside.x / away;
            s->position.z += 30.0f * aside.z / away;
            s->destination = s->position;
        }
        battle.Tick();  // a turn: the men stand there now
        engine->Enqueue(
            new HB_Net::OrderMove(moving->side, moving->slot, HB_Net::MOVE_MARCH, false, to.x, to.y, to.z));
        engine->Enqueue(
            new HB_Net::OrderDefend(halting->side, halting->slot, false, middle.x, middle.y, middle.z));
        int held = 0, ran = -1;
        for (int pass = 0; pass < 20000 && ran < 0; ++pass)
        {
            const int read = cover->read_eighths_computed();
            const world_point before = moving->destination;
            battle.Tick();
            if (engine->stalled) ++held;
            if (moving->destination.x != before.x || moving->destination.z != before.z)
                ran = cover->read_eighths_computed() - read;
        }
        ASSERT_GE(ran, 0) << "the frame never ran";
        EXPECT_GT(held, 0) << "eighths " << eighths << ": its cover was there before";
        EXPECT_EQ(ran, 0) << "eighths " << eighths << ": eighths computed in the pass that ran the frame";
    }
}
