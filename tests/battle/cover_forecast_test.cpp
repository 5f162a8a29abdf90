// What a battle turn waits for while its cover map fills in, rule by rule: a
// small case for each reason a group's men may halt or move in the next
// turn, where the turn's wait must have the cells they then read computed,
// and a control beside it where the reason is absent and nothing of theirs
// is waited for. Then the order the wait and the idle time take their cells
// in: free cells before those a worker holds, a halt where a man stands
// before where he goes, a cell begun finished first.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Net/net_manager.h"
#include "Net/orders.h"
#include "demodata/headless_battle.h"
#include "scenario/battle_life_cycle.h"
#include "scenario/cover_schedule.h"
#include "scenario/full_group.h"
#include "scenario/group_dispatch.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "sim/combat_rules.h"
#include "sim/cover_map.h"
#include "sim/terrain_grid.h"
#include "support/child_process.h"
#include "support/test_env.h"
#include "util/stopwatch.h"

namespace
{
namespace fs = std::filesystem;

constexpr int kGroupLink = 5;  // soldier::list_next

// Crossroads from no ".cov", no computer players; no slice for a wait, so
// that each call of a wait computes one part; cells whole or in eighths (as
// on a wide world); `workers` held over the first cell each claims.
class CoverForecast : public ::testing::Test
{
protected:
    void SetUp() override
    {
        slice_ = set_battle_cover_wait_slice_ms(0);
        budget_ = set_battle_cover_setup_budget_ms(0);
    }
    void TearDown() override
    {
        battle_.reset();
        hold_cover_workers(false);
        set_cover_sweep_from_width(-1);
        set_cover_worker_count(-1);
        set_battle_cover_wait_slice_ms(slice_);
        set_battle_cover_setup_budget_ms(budget_);
    }

    void Start(bool eighths, int workers = 0)
    {
        set_cover_sweep_from_width(eighths ? 0 : -1);
        set_cover_worker_count(workers);
        hold_cover_workers(workers > 0);
        battle_ = std::make_unique<demodata::HeadlessBattle>(dir_.Path(), 5, "Crossroads", false);
        battle_->UseCoverCache(false);
        battle_->EnableComputerPlayers(false);
        std::error_code ignored;
        for (const auto& e : fs::directory_iterator(dir_.Path() / "models/world", ignored))
            if (e.path().extension() == ".cov") fs::remove(e.path(), ignored);
        ASSERT_TRUE(battle_->Start("Crossroads", false, 5, true));
        cover_ = battle_cover_map();
        grid_ = battle_terrain_grid();
        engine_ = HB_Net::GetNetManager();
        ASSERT_TRUE(cover_ && grid_ && engine_ && !cover_->complete());
    }

    // A few seconds of battle: the start's halts are behind it, and every
    // group stands where it was placed.
    void PlayIntoTheBattle()
    {
        for (int pass = 0;
             pass < 20000 && (battle_->Deploying() || !engine_->started || battle_->Turn() < 90); ++pass)
            battle_->Tick();
        ASSERT_TRUE(engine_->started);
    }

    // The computer's rifle groups (no computer player moves them here).
    full_group* Rifles(int nth = 0)
    {
        for (full_group* g = current_scenario->first_group; g; g = g->next_group)
            if (g->side == 1 && g->first_soldier && g->first_soldier->kind == SOLDIER_MAN && nth-- == 0)
                return g;
        return nullptr;
    }

    world_point Middle() const
    {
        return grid_->origin() + world_point{1.25f * static_cast<float>(grid_->width()), 0.0f,
                                             1.25f * static_cast<float>(grid_->depth())};
    }

    // `metres` from the group's centre towards the middle of the map, turned by `turn` radians.
    world_point Towards(const full_group& g, float metres, float turn = 0.0f) const
    {
        const world_point to = Middle() - g.centre;
        const float length = std::sqrt(to.x * to.x + to.z * to.z);
        const float c = std::cos(turn), s = std::sin(turn);
        const float dx = to.x / length, dz = to.z / length;
        return clamp_to_battlefield(
            g.centre + world_point{metres * (c * dx - s * dz), 0.0f, metres * (s * dx + c * dz)});
    }

    // The group's men and its centre taken by `by`; where they go stays.
    static void Shift(full_group& g, const world_point& by)
    {
        for (soldier* s = g.first_soldier; s; s = s->list_next[kGroupLink])
        {
            s->position.x += by.x;
            s->position.z += by.z;
        }
        g.centre.x += by.x;
        g.centre.z += by.z;
    }

    // The group marching `metres` towards the middle, every fit man of it on
    // his way and far from its end; then taken `aside` metres across the way,
    // to ground nothing has read.
    full_group* Marching(float metres = 60.0f, float aside = 25.0f)
    {
        full_group* g = Rifles();
        if (!g) return nullptr;
        const world_point to = Towards(*g, metres);
        engine_->Enqueue(
            new HB_Net::OrderMove(g->side, g->slot, HB_Net::MOVE_MARCH, false, to.x, to.y, to.z));
        for (int pass = 0; pass < 20000; ++pass)
        {
            battle_->Tick();
            bool walking = !engine_->stalled && !g->orders.done;
            for (const soldier* s = g->first_soldier; s && walking; s = s->list_next[kGroupLink])
                if (s->is_fit())
                {
                    const float dx = s->destination.x - s->position.x, dz = s->destination.z - s->position.z;
                    walking = s->destination_cell >= 0 && dx * dx + dz * dz > 30.0f * 30.0f &&
                              s->fired_on_count == 0 && s->fired_on_reported == 0 && !s->orders.done;
                }
            if (walking) break;
        }
        const world_point way = to - g->centre;
        const float length = std::sqrt(way.x * way.x + way.z * way.z);
        Shift(*g, {aside * -way.z / length, 0.0f, aside * way.x / length});
        return g;
    }

    // What each fit man's halt where he stands reads (the sector he faces of
    // the cells its search may take) that is not computed yet.
    int HaltReadsMissing(const full_group& g) const
    {
        int missing = 0;
        std::vector<int> cells;
        for (const soldier* s = g.first_soldier; s; s = s->list_next[kGroupLink])
        {
            if (s->kind != SOLDIER_MAN || s->crew_role == 1 || !s->is_fit()) continue;
            const int sector = s->cover_search_possible_cells(s->position, 2, s->cover_facing, 2, cells);
            for (const int c : cells) missing += !cover_->sector_ready(c, sector);
        }
        return missing;
    }

    // What a move of the group to the point reads there (its halt where the
    // men stand aside) that is not computed yet.
    static int MoveReadsMissing(const full_group& g, const world_point& to, int mode)
    {
        const std::vector<battle_cover_read> halt =
            battle_cover_missing_for_moves({{g.slot, false, 0.0f, 0.0f, -1, true}});
        int missing = 0;
        for (const battle_cover_read& r : battle_cover_missing_for_moves({{g.slot, false, to.x, to.z, mode}}))
            missing += std::none_of(halt.begin(), halt.end(),
                                    [&](const battle_cover_read& h)
                                    { return h.cell == r.cell && h.sector == r.sector; });
        return missing;
    }

    // A turn's wait for the halts that may come in it, as the turn engine
    // makes it (a part of a cell a call) until it lets the turn run; the parts it computed.
    int WaitForTheTurn()
    {
        service_battle_cover_map();  // a turn has run: the forecast is made again
        const int parts = cover_->cell_parts_computed();
        for (int call = 0; call < 200000 && !battle_cover_ready_for_halts(false); ++call)
        {
        }
        return cover_->cell_parts_computed() - parts;
    }

    hbtest::TempWorkDir dir_;
    std::unique_ptr<demodata::HeadlessBattle> battle_;
    const cover_map* cover_ = nullptr;
    const terrain_grid* grid_ = nullptr;
    HB_Net::NetManager* engine_ = nullptr;
    int slice_ = 20, budget_ = 0;
};

// One reason a marching group's men may halt in the next turn: set on the
// group (`on`), or its near miss (`off`); either way nothing else halts it.
struct HaltReason
{
    const char* name;
    void (*set)(full_group& g, bool on);
};

void Steady(full_group& g)
{
    g.orders.morale.state = 0;
    g.orders.morale.timer.Restart(1000000);  // no morale check for a while
    g.engaged = false;
}

const HaltReason kHaltReasons[] = {
    // Its repeated order is done once no man fires: the engagement ends
    // 30 s after the last fire, within the next turn (or a second later).
    {"a repeated order whose engagement ends within the next turn",
     [](full_group& g, bool on)
     {
         Steady(g);
         g.orders.repeat = true;
         g.engaged = true;
         g.last_engaged = HB_Util::GameClockNow() - 30000 + (on ? 40 : 1000);
     }},
    // A shaken group halts at its morale check and takes up what the new state gives it.
    {"a group whose morale check falls due in the next turn",
     [](full_group& g, bool on)
     {
         Steady(g);
         g.orders.morale.state = 1;
         g.orders.morale.timer.Restart(on ? 40 : 1000);
     }},
    // A man 4 units from the end of his way may come to it in the next
    // turn: his group's order is done once all are.
    {"a man within reach of his destination",
     [](full_group& g, bool on)
     {
         Steady(g);
         soldier* s = g.first_soldier;
         while (s && !(s->is_fit() && s->crew_role == 0)) s = s->list_next[kGroupLink];
         if (!s) return;
         const float reach = on ? 3.9f : 4.1f;
         s->destination = s->position + world_point{reach * 0.6f, 0.0f, reach * 0.8f};
     }},
};
}  // namespace

// Each reason alone: the turn's wait computes the halts of the group's men
// where they stand, which the turn reads if it halts them; without it the
// group marches on and the wait leaves its ground alone.
TEST_F(CoverForecast, TheTurnWaitsForTheHaltsEachReasonMayBring)
{
    for (const HaltReason& reason : kHaltReasons)
        for (const bool on : {false, true})
        {
            SCOPED_TRACE(std::string(reason.name) + (on ? "" : ": its near miss"));
            battle_.reset();
            Start(false);
            PlayIntoTheBattle();
            full_group* g = Marching();
            ASSERT_NE(g, nullptr);
            reason.set(*g, on);
            const int missing = HaltReadsMissing(*g);
            ASSERT_GT(missing, 4) << "the group's ground was read before";
            WaitForTheTurn();
            if (on)
                EXPECT_EQ(HaltReadsMissing(*g), 0);
            else
                EXPECT_EQ(HaltReadsMissing(*g), missing);
        }
}

// A group whose order ends starts its next queued one in the same turn as
// the halt: the searches where that move goes are waited for, as well as the
// halt. Without a next order they are not.
TEST_F(CoverForecast, TheTurnWaitsForTheNextQueuedMovesSearches)
{
    for (const bool queued : {false, true})
    {
        SCOPED_TRACE(queued ? "a move queued next" : "nothing queued");
        battle_.reset();
        Start(false);
        PlayIntoTheBattle();
        full_group* g = Marching();
        ASSERT_NE(g, nullptr);
        Steady(*g);
        AIGroupOrderList& o = g->orders;
        ASSERT_TRUE(o.queue_mode);
        ASSERT_EQ(o.count, 1);
        // Off to one side of the march, on ground nothing has read.
        const world_point next = Towards(*g, 60.0f, 1.2f);
        if (queued)
        {
            ASSERT_TRUE(o.add_move(true, ORDER_MARCH, 0, next));
        }
        o.current = 0;
        o.done = true;  // the march ends in the next turn
        const int missing = MoveReadsMissing(*g, next, ORDER_MARCH);
        ASSERT_GT(missing, 10);
        WaitForTheTurn();
        EXPECT_EQ(HaltReadsMissing(*g), 0) << "the halt";
        if (queued)
            EXPECT_EQ(MoveReadsMissing(*g, next, ORDER_MARCH), 0);
        else
            EXPECT_EQ(MoveReadsMissing(*g, next, ORDER_MARCH), missing);
    }
}

// A steady group fired on whose morale check falls due may be shaken (and
// draw back) or turn to attack its foe (state 2): the wait computes the
// searches of the attack where the foe stands, and of the draw back; a
// group not fired on stays steady and neither is waited for.
TEST_F(CoverForecast, TheTurnWaitsForTheAttackASteadyGroupUnderFireMayTurnTo)
{
    for (const bool fired : {false, true})
    {
        SCOPED_TRACE(fired ? "fired on" : "not fired on");
        battle_.reset();
        Start(false);
        PlayIntoTheBattle();
        full_group* g = Marching();
        ASSERT_NE(g, nullptr);
        full_group* foe = nullptr;
        for (full_group* f = current_scenario->first_group; f && !foe; f = f->next_group)
            if (f->side != g->side && f->first_soldier && f->status == GROUP_IN_ACTION) foe = f;
        ASSERT_NE(foe, nullptr);
        Steady(*g);
        g->orders.morale.timer.Restart(40);
        g->engaged = fired;
        g->threat_group = foe->slot;
        // The foe's centre on ground nothing has read, far from the group.
        foe->centre = Towards(*g, 70.0f, -1.2f);
        const world_point attack = clamp_to_battlefield(foe->centre);
        const int missing = MoveReadsMissing(*g, attack, ORDER_ASSAULT);
        ASSERT_GT(missing, 10);
        WaitForTheTurn();
        if (fired)
            EXPECT_EQ(MoveReadsMissing(*g, attack, ORDER_ASSAULT), 0);
        else
            EXPECT_EQ(MoveReadsMissing(*g, attack, ORDER_ASSAULT), missing);
    }
}

// A frame's order that halts a group (a defend order) waits for the sector
// each man faces of the cells his halt's search may take, where cells are
// computed in eighths: no other sector stands in for it.
TEST_F(CoverForecast, AFramesHaltWaitsForTheSectorEachManFaces)
{
    Start(true);
    PlayIntoTheBattle();
    full_group* g = Rifles();
    ASSERT_NE(g, nullptr);
    // The group standing on ground nothing has read.
    const world_point to = Towards(*g, 30.0f);
    Shift(*g, to - g->centre);
    const int missing = HaltReadsMissing(*g);
    ASSERT_GT(missing, 4);
    const std::vector<battle_move> halt = {{g->slot, false, 0.0f, 0.0f, -1, true}};
    ASSERT_FALSE(battle_cover_missing_for_moves(halt).empty());
    for (int call = 0; call < 100000 && !battle_cover_ready_for_moves(halt); ++call)
    {
    }
    EXPECT_TRUE(battle_cover_missing_for_moves(halt).empty());
    EXPECT_EQ(HaltReadsMissing(*g), 0);
}

// A man whose group may not halt in the next turn (it marches on) may still
// be halted later: the idle time computes his halt where he stands before
// the one where he goes.
TEST_F(CoverForecast, TheIdleTimeTakesAMarchingMansHaltWhereHeStandsBeforeWhereHeGoes)
{
    Start(false);
    PlayIntoTheBattle();
    full_group* g = Marching();
    ASSERT_NE(g, nullptr);
    Steady(*g);
    // Where they go, on other ground nothing has read: the point moves with them.
    const world_point by = Towards(*g, 50.0f, -1.2f) - g->centre;
    for (soldier* s = g->first_soldier; s; s = s->list_next[kGroupLink])
    {
        s->destination.x = s->position.x + by.x;
        s->destination.z = s->position.z + by.z;
    }
    auto missingHalts = [&](bool going)
    {
        std::vector<battle_cover_read> reads;
        std::vector<int> cells;
        for (const soldier* s = g->first_soldier; s; s = s->list_next[kGroupLink])
        {
            if (s->kind != SOLDIER_MAN || s->crew_role == 1 || !s->is_fit()) continue;
            const int sector = s->cover_search_possible_cells(going ? s->destination : s->position, 2,
                                                              s->cover_facing, 2, cells);
            for (const int c : cells)
                if (!cover_->sector_ready(c, sector)) reads.push_back({c, sector});
        }
        return reads;
    };
    const std::vector<battle_cover_read> here = missingHalts(false), there = missingHalts(true);
    ASSERT_GT(here.size(), 4u);
    ASSERT_GT(there.size(), 4u);
    service_battle_cover_map();  // a turn: the idle work is planned again
    auto ready = [&](const std::vector<battle_cover_read>& reads)
    {
        int n = 0;
        for (const battle_cover_read& r : reads) n += cover_->sector_ready(r.cell, r.sector);
        return n;
    };
    for (int part = 0; part < 100000 && ready(here) < static_cast<int>(here.size()); ++part)
        ASSERT_TRUE(advance_battle_cover_in_idle_time());
    EXPECT_EQ(ready(there), 0) << "of " << there.size() << " where they go";
}

// The idle time carries on the cell it began before any other, even before
// cells asked for now: a cell dropped half done goes back to the workers,
// who compute it whole again.
TEST_F(CoverForecast, TheIdleTimeFinishesTheCellItBeganFirst)
{
    Start(true, 1);
    PlayIntoTheBattle();
    // Cells far from everyone, nothing of them computed.
    std::vector<int> far;
    for (int c = cover_->cell_count() - 1; c >= 0 && far.size() < 5; c -= 3)
    {
        bool untouched = !cover_->cell_ready(c) && !cover_->cell_in_hand(c);
        for (int sector = 0; sector < 8 && untouched; ++sector) untouched = !cover_->sector_ready(c, sector);
        if (untouched) far.push_back(c);
    }
    ASSERT_EQ(far.size(), 5u);
    const int begun = far.front();
    const std::vector<int> asked(far.begin() + 1, far.end());
    // The idle time on whole cells (the halts and next moves are ready), then on the first far one.
    for (int part = 0; part < 100000 && cover_->cell_begun() < 0; ++part)
        ASSERT_TRUE(advance_battle_cover_in_idle_time());
    cover_->prefer_cells({begun}, true);
    for (int part = 0; part < 100 && cover_->cell_begun() != begun; ++part)
        ASSERT_TRUE(advance_battle_cover_in_idle_time());
    ASSERT_EQ(cover_->cell_begun(), begun);
    // As many cells as the idle time takes up at a time asked for before it.
    cover_->prefer_cells(asked, true);
    const battle_cover_idle_counts before = battle_cover_idle_work_done();
    for (int part = 0; part < 64 && !cover_->cell_ready(begun); ++part) advance_battle_cover_in_idle_time();
    ASSERT_TRUE(cover_->cell_ready(begun));
    for (const int c : asked)
        for (int sector = 0; sector < 8; ++sector)
            EXPECT_FALSE(cover_->sector_ready(c, sector)) << "cell " << c << ", sector " << sector;
    // Each of its parts computed once.
    EXPECT_LE(battle_cover_idle_work_done().parts - before.parts, 8);
    EXPECT_EQ(battle_cover_idle_work_done().dropped, before.dropped);
}

// Reads of a frame of moves, one of them in a worker's hands: the worker
// holds it (it may get no core), so the wait and the idle time take the
// free ones first.
class CoverForecastHeld : public CoverForecast
{
protected:
    // Starts with one worker, in eighths, and a march of the group to a cell
    // that march reads and the worker holds: the frame's missing reads, and
    // where the held cell is among them.
    void SetUpHeld()
    {
        Start(true, 1);
        g_ = Rifles();
        ASSERT_NE(g_, nullptr);
        // A cell no man may stand on (a house's, a wall's) is read by no
        // march: the cell is one the march to it reads, with reads after it.
        const int width = grid_->width();
        for (int tried = 0; tried < 64 && held_ < 0; ++tried)
        {
            const world_point at = Towards(*g_, 30.0f + 5.0f * static_cast<float>(tried % 8),
                                           0.3f * static_cast<float>(tried / 8) - 1.0f);
            const int x = static_cast<int>((at.x - grid_->origin().x) / 2.5f);
            const int z = static_cast<int>((at.z - grid_->origin().z) / 2.5f);
            if (x < 0 || z < 0 || x >= width || z >= width) continue;
            const int c = x * width + z;
            if (cover_->cell_in_hand(c) || cover_->cell_ready(c)) continue;
            to_ = grid_->origin() + world_point{2.5f * (static_cast<float>(x) + 0.5f), 0.0f,
                                                2.5f * (static_cast<float>(z) + 0.5f)};
            moves_ = {{g_->slot, false, to_.x, to_.z, ORDER_MARCH}};
            reads_ = battle_cover_missing_for_moves(moves_);
            for (std::size_t k = 0; k + 1 < reads_.size(); ++k)
                if (reads_[k].cell == c) held_ = c;
        }
        ASSERT_GE(held_, 0) << "no march reads its own cell";
        // The worker lets go of whatever it holds, then takes this cell first and holds it.
        cover_->set_workers_urgent(true);  // it may get no core in the idle class
        hold_cover_workers_on(held_);
        cover_->prefer_cells({held_}, true);
        ASSERT_TRUE(hbtest::WaitFor([&] { return cover_->cell_in_hand(held_); }, std::chrono::seconds(60)));
        cover_->set_workers_urgent(false);
        reads_ = battle_cover_missing_for_moves(moves_);
        for (std::size_t k = 0; k < reads_.size() && at_ < 0; ++k)
            if (reads_[k].cell == held_) at_ = static_cast<int>(k);
        ASSERT_GE(at_, 0) << "the held cell " << held_ << " is read by the march";
        ASSERT_LT(at_ + 1, static_cast<int>(reads_.size())) << "reads follow the held one";
    }
    bool Ready(const battle_cover_read& r) const
    {
        return r.sector < 0 ? cover_->cell_ready(r.cell) : cover_->sector_ready(r.cell, r.sector);
    }

    full_group* g_ = nullptr;
    world_point to_;
    int held_ = -1, at_ = -1;
    std::vector<battle_move> moves_;
    std::vector<battle_cover_read> reads_;
};

// The frame's wait computes the held cell's sector last, once every other it
// waits for is done.
TEST_F(CoverForecastHeld, TheFramesWaitTakesTheCellsNoWorkerHoldsFirst)
{
    SetUpHeld();
    bool checked = false;
    for (int call = 0; call < 100000 && !checked; ++call)
    {
        const std::vector<battle_cover_read> before = battle_cover_missing_for_moves(moves_);
        battle_cover_ready_for_moves(moves_);
        if (!Ready(reads_[static_cast<std::size_t>(at_)])) continue;
        checked = true;
        int left = 0;
        for (const battle_cover_read& r : before) left += r.cell != held_ && !Ready(r);
        EXPECT_EQ(left, 0) << "of " << before.size() << " reads when the held cell was computed";
    }
    EXPECT_TRUE(checked);
}

// The idle time works on the held frame's reads in their order, but passes
// over the cell in the worker's hands while free ones follow it.
TEST_F(CoverForecastHeld, TheIdleTimeOnAHeldFramePassesOverTheCellAWorkerHolds)
{
    SetUpHeld();
    ASSERT_FALSE(battle_cover_ready_for_moves(moves_)) << "the frame is held";
    const std::vector<battle_cover_read> held = battle_cover_missing_for_moves(moves_);
    std::size_t at = held.size();
    for (std::size_t k = 0; k < held.size() && at == held.size(); ++k)
        if (held[k].cell == held_) at = k;
    ASSERT_LT(at + 1, held.size());
    for (int part = 0; part < 100000 && !Ready(held[at]); ++part)
        ASSERT_TRUE(advance_battle_cover_in_idle_time());
    ASSERT_TRUE(Ready(held[at]));
    EXPECT_TRUE(Ready(held[at + 1])) << "the next read, free, was left for the held one";
}
