#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "sai/map_manager.h"
#include "sai/sector_map.h"
#include "support/guards.h"
#include "util/grid_bounds.h"
#include "util/stopwatch.h"

namespace
{
std::int32_t fakeNow = 0;
std::int32_t FakeClock()
{
    return fakeNow;
}
// Owner bytes of a 36 x 36 block map over a 360-unit field (10-unit blocks).
signed char owners[36][36];
int OwnerAt(float x, float z)
{
    const int bx = std::clamp(static_cast<int>(x / 10.0f), 0, 35);
    const int bz = std::clamp(static_cast<int>(z / 10.0f), 0, 35);
    return owners[bx][bz];
}

class SectorMapTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fakeNow = 0;
        HB_Util::SetGameClockSource(&FakeClock);
        savedBounds = TerrainGridBounds;
        TerrainGridBounds.worldWidth = 362.0f;  // a span of 360 after the 2-unit margin
        TerrainGridBounds.worldDepth = 362.0f;
        SAI::CMap::SetGroundQueries(nullptr, &OwnerAt);
        for (auto& row : owners)
            for (auto& b : row) b = -1;
        map = std::make_unique<SAI::COwnershipMap>();
        map->SetSize(36, 36);
        map->Init();
    }
    void TearDown() override
    {
        map.reset();
        SAI::CMap::SetGroundQueries(nullptr, nullptr);
        TerrainGridBounds = savedBounds;
        HB_Util::SetGameClockSource(nullptr);
    }
    bool Claim(int x, int y, int side)
    {
        if (!map->CanClaim(x, y, 1, side)) return false;
        map->SetClaim({x, y, 1, side}, 0);
        return true;
    }

    TerrainGridBoundsClass savedBounds;
    std::unique_ptr<SAI::COwnershipMap> map;
};
}  // namespace

TEST_F(SectorMapTest, IndexClampsToTheNearestEdgeSector)
{
    EXPECT_EQ(map->GetIndex(0, 0), 0);
    EXPECT_EQ(map->GetIndex(1, 0), 36);
    EXPECT_EQ(map->GetIndex(0, 1), 1);
    EXPECT_EQ(map->GetIndex(-3, 40), 35);
    EXPECT_EQ(map->sectors.size(), 1296u);
    EXPECT_EQ(map->GetSectorAt(36).X, 1);
    EXPECT_EQ(map->GetSectorAt(36).Y, 0);
}

TEST_F(SectorMapTest, ConversionIsGuardedAgainstAnEmptyWorldAndBadPoints)
{
    float x = 3.0f, z = 7.0f;
    map->SectorToWorld(x, z);
    EXPECT_FLOAT_EQ(x, 30.0f);
    EXPECT_FLOAT_EQ(z, 70.0f);
    EXPECT_EQ(map->WorldToIndex(35.0f, 75.0f), map->GetIndex(3, 7));
    EXPECT_EQ(map->WorldToIndex(std::nanf(""), 1e30f), 0);
    EXPECT_EQ(map->WorldToIndex(1e30f, -1e30f), map->GetIndex(35, 0));
    TerrainGridBounds.worldWidth = 0.0f;  // before any world is loaded
    x = 5.0f, z = 5.0f;
    map->WorldToSector(x, z);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(map->WorldToIndex(100.0f, 100.0f), 0);
}

TEST_F(SectorMapTest, BoundsAndCentreInWholeUnits)
{
    TerrainGridBounds.worldWidth = TerrainGridBounds.worldDepth = 146.0f;  // sectors of 4 units
    map->ComputeSectorBounds();
    const SAI::SectorCell cell = map->GetSectorAt(map->GetIndex(3, 7));
    EXPECT_FLOAT_EQ(cell.low[0], 12.0f);
    EXPECT_FLOAT_EQ(cell.high[2], 32.0f);
    float centre[3];
    cell.GetCentre(centre);
    EXPECT_FLOAT_EQ(centre[0], 14.0f);
    EXPECT_FLOAT_EQ(centre[2], 30.0f);
}

TEST_F(SectorMapTest, ClaimsDecideOwnersAndTerritoriesNeverTouch)
{
    ASSERT_TRUE(Claim(10, 10, 0));
    for (const auto& s : map->sectors) EXPECT_EQ(s.owner, (s.X == 10 && s.Y == 10) ? 0 : 2);
    // Side 1 next to, or diagonally next to, side 0: refused and nothing changes.
    for (auto [x, y] : {std::pair{11, 10}, {9, 9}, {11, 11}, {10, 9}})
        EXPECT_FALSE(Claim(x, y, 1)) << x << "," << y;
    EXPECT_EQ(map->GetSectorsOfSide(1).size(), 0u);
    EXPECT_TRUE(Claim(12, 10, 1));
    EXPECT_EQ(map->GetSectorOwner(12, 10), 1);
    // Side 2 is always allowed and makes the sector contested.
    EXPECT_TRUE(Claim(10, 10, 2));
    EXPECT_EQ(map->GetSectorOwner(10, 10), 2);
    EXPECT_EQ(map->GetSectorOwner(40, 0), -1);
}

TEST_F(SectorMapTest, FrontiersOfABlockAndOfTheWholeGrid)
{
    for (int x = 4; x <= 6; ++x)
        for (int y = 4; y <= 6; ++y) ASSERT_TRUE(Claim(x, y, 0));
    map->FindFrontierSectors();
    EXPECT_EQ(map->GetFrontierSectors(0).size(), 8u);
    EXPECT_EQ(map->GetFrontierSectors(1).size(), 0u);
    EXPECT_TRUE(map->GetFrontierSectors(5).empty());

    for (auto& s : map->sectors) s.SetClaim({s.X, s.Y, 1, 1});
    map->UpdateOwners();
    map->FindFrontierSectors();
    EXPECT_EQ(map->GetFrontierSectors(1).size(), 0u);
}

TEST_F(SectorMapTest, VictoryLocationHoldersFollowTheBlockUnderTheSector)
{
    map->SetVictoryLocation(3, 7, 2, 3);
    map->SetVictoryLocation(3, 7, 2, 3);  // listed twice, handled alike
    map->SetVictoryLocation(20, 20, 2, 2);
    EXPECT_EQ(map->victory_locations.size(), 3u);

    owners[3][7] = 1;
    owners[20][20] = static_cast<signed char>(0xFE);
    fakeNow = 30000;
    map->Update();  // an inactive map (no battle screen) is never refreshed
    EXPECT_EQ(map->GetSectorAt(map->GetIndex(3, 7)).holder, 2);
    map->active = true;
    fakeNow = 0;
    map->refresh.Start();
    fakeNow = 15000;
    map->Update();  // not yet: more than 15000 ms are needed
    EXPECT_EQ(map->GetSectorAt(map->GetIndex(3, 7)).holder, 2);
    fakeNow = 15001;
    map->Update();
    EXPECT_EQ(map->GetSectorAt(map->GetIndex(3, 7)).holder, 1);
    EXPECT_EQ(map->GetSectorAt(map->GetIndex(20, 20)).holder, -1);
    owners[3][7] = -1;
    map->RefreshVictoryLocationHolders();
    EXPECT_EQ(map->GetSectorAt(map->GetIndex(3, 7)).holder, 2);

    owners[3][7] = 0;
    owners[20][20] = 0;
    EXPECT_TRUE(map->SideHoldsAllVictoryLocations(0));
    EXPECT_FALSE(map->SideHoldsAllVictoryLocations(1));
}

TEST_F(SectorMapTest, NeighboursNeverWrapAroundAnEdge)
{
    const struct
    {
        int x, y;
        std::size_t count;
    } cases[] = {{5, 35, 5}, {5, 0, 5}, {35, 35, 3}, {0, 0, 3}, {35, 10, 5}, {10, 10, 8}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        const std::vector<int> near = map->GetNearbyIndices(c.x, c.y);
        EXPECT_EQ(near.size(), c.count);
        for (int index : near)
        {
            const SAI::SectorCell& s = map->sectors[static_cast<std::size_t>(index)];
            EXPECT_LE(std::abs(s.X - c.x), 1);
            EXPECT_LE(std::abs(s.Y - c.y), 1);
        }
    }
    // A map emptied by Clear answers with empty sectors, not with reads past its list.
    map->Clear();
    map->sectors.shrink_to_fit();  // no storage left behind to read by accident
    EXPECT_EQ(map->GetSectorAt(map->GetIndex(3, 3)).owner, -1);
    EXPECT_EQ(map->SectorAt(3, 3), nullptr);
}

TEST_F(SectorMapTest, BlockReadsStayInsideASmallField)
{
    // A 146-unit field: sector (35, 35) lies over block (14, 14), not block (35, 35).
    TerrainGridBounds.worldWidth = 146.0f;
    TerrainGridBounds.worldDepth = 146.0f;
    owners[14][14] = 1;
    map->SetVictoryLocation(35, 35, 2, 1);
    map->RefreshVictoryLocationHolders();
    EXPECT_EQ(map->GetSectorAt(map->GetIndex(35, 35)).holder, 1);
}

TEST_F(SectorMapTest, PointsAndEmptyVictoryList)
{
    EXPECT_TRUE(map->SideHoldsAllVictoryLocations(0));
    EXPECT_TRUE(map->SideHoldsAllVictoryLocations(1));
    ASSERT_TRUE(Claim(2, 2, 1));
    map->SetVictoryLocation(2, 2, 0, 5);    // held by 0 but owned by 1: not counted
    map->SetVictoryLocation(30, 30, 0, 3);  // contested sector: counted
    EXPECT_EQ(map->GetVictoryPoints(0), 3);
    EXPECT_EQ(map->GetVictoryPoints(1), 0);
}

TEST(MapManager, ShutdownAndResize)
{
    SAI::CMapManager& manager = SAI::MapManager();
    manager.Init();
    manager.Resize(36, 36);
    EXPECT_TRUE(manager.ClaimSector({5, 5, 1, 0}, 0));
    EXPECT_FALSE(manager.ClaimSector({6, 6, 1, 1}, 0));
    manager.SetVictoryLocation(5, 5, manager.GetSectorOwner(5, 5), 2);
    EXPECT_EQ(manager.GetSector(5, 5).holder, 0);
    manager.ClearVictoryLocation(5, 5);
    EXPECT_EQ(manager.GetSector(5, 5).points, 0);
    EXPECT_EQ(manager.GetSector(5, 5).holder, -1);
    // Coordinates keep their order through the manager.
    EXPECT_TRUE(manager.ClaimSector({3, 9, 1, 1}, 0));
    EXPECT_EQ(manager.GetSectorOwner(3, 9), 1);
    EXPECT_NE(manager.GetSectorOwner(9, 3), 1);
    SAI::VictoryLocationRecord record;
    record.x = 3;
    record.y = 9;
    record.points = 4;
    record.holder = 1;
    EXPECT_TRUE(manager.SetVictoryLocationFromRecord(record));
    EXPECT_EQ(manager.GetSector(3, 9).points, 4);
    EXPECT_EQ(manager.GetSector(3, 9).holder, 1);
    EXPECT_EQ(manager.GetSector(9, 3).points, 0);
    manager.Activate();
    EXPECT_TRUE(manager.GetCurrentMap()->active);
    manager.Deactivate();
    EXPECT_FALSE(manager.GetCurrentMap()->active);
    manager.Resize(36, 36);
    EXPECT_EQ(manager.GetSectorOwner(5, 5), -1);
    EXPECT_TRUE(manager.GetCurrentMap()->victory_locations.empty());

    manager.Shutdown();
    EXPECT_EQ(manager.GetCurrentMap(), nullptr);
    manager.Update();
    manager.Activate();
    EXPECT_FALSE(manager.ClaimSector({1, 1, 1, 0}, 0));
    EXPECT_EQ(manager.GetSectors().size(), 0u);
    manager.Init();
    EXPECT_NE(manager.GetCurrentMap(), nullptr);
    EXPECT_EQ(SAI::current_map_manager, &manager);
}
