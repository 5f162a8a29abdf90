#pragma once
// A fake battle for the computer-player tests: the fake group table with row
// i of group type code i, a scenario whose groups are made by hand (side,
// code, place, value), a 36 x 36 sector map over a 360-unit field (10 units a
// sector), the roster's two default players, a game clock the test moves and
// a sink that records every order the computer sends.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "sai/ai_order.h"
#include "sai/map_manager.h"
#include "sai/player.h"
#include "sai/player_manager.h"
#include "sai_fixture.h"
#include "scenario/full_group.h"
#include "scenario/scenario.h"
#include "support/guards.h"
#include "util/grid_bounds.h"
#include "util/options.h"
#include "util/random.h"
#include "util/stopwatch.h"

namespace saitest
{

inline std::int32_t& ClockNow()
{
    static std::int32_t now = 0;
    return now;
}
inline std::int32_t FakeGameClock()
{
    return ClockNow();
}
inline std::vector<SAI::AIOrder>& SentOrders()
{
    static std::vector<SAI::AIOrder> orders;
    return orders;
}
inline void RecordOrder(const SAI::AIOrder& order)
{
    SentOrders().push_back(order);
}

class AIFixture : public GroupTableTest
{
protected:
    void SetUp() override
    {
        GroupTableTest::SetUp();
        for (int i = 0; i < kRows; ++i)
            Group_data_base->rows[static_cast<std::size_t>(i)].word[group_row::kGroupType] = i;
        ClockNow() = 0;
        HB_Util::SetGameClockSource(&FakeGameClock);
        savedBounds_ = TerrainGridBounds;
        TerrainGridBounds.worldWidth = 362.0f;  // a span of 360 after the 2-unit margin
        TerrainGridBounds.worldDepth = 362.0f;
        SentOrders().clear();
        previousSink_ = SAI::SetAIOrderSink(&RecordOrder);
        savedOptions_ = current_options;
        current_options = new AIOptionsC;
        current_scenario = new scenario();
        current_scenario->set_defaults();
        scenario::clear_slot_arrays();
        // A battle torn down earlier in the program leaves the map manager shut down.
        if (!SAI::MapManager().GetCurrentMap()) SAI::MapManager().Init();
        SAI::MapManager().Resize(36, 36);
        map_ = SAI::MapManager().GetCurrentMap();
        ASSERT_NE(map_, nullptr);
        map_->ComputeSectorBounds();
        // Another roster of the test program may be the program's one: this one is, for the test.
        savedRoster_ = SAI::current_player_manager;
        SAI::current_player_manager = &roster_;
        roster_.CreateDefaultPlayers();
        HB_Util::srand(4242);
    }
    void TearDown() override
    {
        roster_.ClearPlayers();
        SAI::current_player_manager = savedRoster_;
        if (current_scenario) current_scenario->delete_battle_units();
        current_scenario = nullptr;
        scenario::clear_slot_arrays();
        SAI::MapManager().Resize(0, 0);
        current_options = savedOptions_;
        SAI::SetAIOrderSink(previousSink_);
        TerrainGridBounds = savedBounds_;
        HB_Util::SetGameClockSource(nullptr);
        GroupTableTest::TearDown();
    }

    // A group in action of the side and type code, centred at (x, z), worth
    // `value` of its `price`.
    int AddGroup(int side, int code, float x = 50.0f, float z = 50.0f, int value = 10, int price = 10)
    {
        const int slot = current_scenario->new_group();
        full_group& g = *group_slots[static_cast<std::size_t>(slot)];
        g.side = side;
        g.player = side;
        g.facts.word[group_facts::kRow] = code;
        g.base_strength = price;
        g.strength = value;
        g.strength_per_mille = price ? value * 1000 / price : 0;
        g.status = GROUP_IN_ACTION;
        g.centre = {x, 0.0f, z};
        return slot;
    }
    SAI::SectorCell Sector(int x, int y) const { return map_->GetSectorAt(map_->GetIndex(x, y)); }
    full_group& Group(int slot) { return *group_slots[static_cast<std::size_t>(slot)]; }

    // Gives every sector of the rectangle to the side (bounds included).
    void Own(int x0, int y0, int x1, int y1, int side)
    {
        for (int x = x0; x <= x1; ++x)
            for (int y = y0; y <= y1; ++y) map_->SetClaim({x, y, 5, side}, 0);
        map_->FindFrontierSectors();
    }
    // Side 0 owns columns 0-11, side 1 columns 24-35, the middle nobody's.
    void TwoTerritories()
    {
        Own(0, 0, 11, 35, 0);
        Own(24, 0, 35, 35, 1);
    }

    SAI::CPlayer& Player(int index) { return *roster_.GetPlayer(index); }
    void Advance(std::int32_t ms) { ClockNow() += ms; }

    SAI::CPlayerManager roster_;
    SAI::COwnershipMap* map_ = nullptr;

private:
    TerrainGridBoundsClass savedBounds_;
    SAI::AIOrderSink previousSink_ = nullptr;
    HB_Util::RefPtr<AIOptionsC> savedOptions_;
    SAI::CPlayerManager* savedRoster_ = nullptr;
};

}  // namespace saitest
