// Searches over the sector grid.
#include <gtest/gtest.h>

#include <cmath>

#include "ai_fixture.h"

using SAI::SectorCoordinate;
using saitest::AIFixture;

namespace
{
class SectorSearch : public AIFixture
{
};

// Cover under a world point: high in the sector whose centre is at (x, z) = (45, 55).
int CoverPeak(float x, float z)
{
    return (std::fabs(x - 45.0f) < 1.0f && std::fabs(z - 55.0f) < 1.0f) ? 90 : 10;
}
}  // namespace

TEST_F(SectorSearch, NearbyCoordinatesRunDxThenDyAndStayInTheGrid)
{
    EXPECT_EQ(map_->GetNearbyCoordinates(0, 0, 0), (std::vector<SectorCoordinate>{{0, 1}, {1, 0}, {1, 1}}));
    EXPECT_EQ(map_->GetNearbyCoordinates(35, 35, 0),
              (std::vector<SectorCoordinate>{{34, 34}, {34, 35}, {35, 34}}));
    const struct
    {
        int x, y, radius;
        std::size_t count;
    } cases[] = {{5, 5, 0, 8}, {0, 5, 0, 5}, {5, 5, 1, 24}, {0, 0, 1, 8}, {-3, -3, 0, 0}, {40, 2, 1, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(map_->GetNearbyCoordinates(c.x, c.y, c.radius).size(), c.count) << c.x << "," << c.y;
    const auto around = map_->GetNeighbours(5, 5);
    ASSERT_EQ(around.size(), 8u);
    EXPECT_EQ(around.front().X, 4);
    EXPECT_EQ(around.front().Y, 4);
    EXPECT_EQ(around.back().X, 6);
    EXPECT_EQ(around.back().Y, 6);
}

TEST_F(SectorSearch, ClampPointPullsIntoTheGridAndTellsWhetherItWasOut)
{
    const struct
    {
        float x, y, cx, cy;
        bool outside;
    } cases[] = {{3.5f, 4.5f, 3.5f, 4.5f, false},   {-1.0f, 5.0f, 0.0f, 5.0f, true},
                 {36.0f, 5.0f, 35.0f, 5.0f, true},  {5.0f, 40.0f, 5.0f, 35.0f, true},
                 {35.9f, 0.0f, 35.9f, 0.0f, false}, {NAN, 2.0f, 0.0f, 2.0f, true}};
    for (const auto& c : cases)
    {
        SAI::SectorPoint p{c.x, c.y};
        EXPECT_EQ(map_->ClampPoint(p), c.outside) << c.x << "," << c.y;
        EXPECT_EQ(p.x, c.cx);
        EXPECT_EQ(p.y, c.cy);
    }
}

TEST_F(SectorSearch, ClosestOpposingPairKeepsTheTruncatedBestDistance)
{
    map_->SetClaim({10, 10, 5, 1}, 0);
    map_->SetClaim({9, 9, 5, 0}, 0);
    map_->SetClaim({11, 10, 5, 0}, 0);
    const auto pair = map_->FindClosestOpposingSectors();
    ASSERT_EQ(pair.size(), 2u);
    EXPECT_EQ(pair[0].X, 9);  // 1.41 is kept as 1, and 1.0 is not below 1
    EXPECT_EQ(pair[0].Y, 9);
    EXPECT_EQ(pair[1].X, 10);
    EXPECT_EQ(pair[1].Y, 10);
    // Asked again after the owners change, the answer follows them.
    map_->SetClaim({9, 9, 5, 1}, 0);
    const auto moved = map_->FindClosestOpposingSectors();
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_EQ(moved[0].X, 11);
    EXPECT_EQ(moved[1].X, 10);

    SAI::COwnershipMap lonely;
    lonely.SetSize(36, 36);
    lonely.Init();
    for (int y = 0; y < 36; ++y) lonely.SetClaim({3, y, 5, 0}, 0);
    EXPECT_TRUE(lonely.FindClosestOpposingSectors().empty());
}

TEST_F(SectorSearch, SortHeldLocationsAndGroupsNearby)
{
    Own(0, 0, 5, 5, 0);
    Own(6, 0, 8, 5, 1);
    SAI::SectorCell ref = Sector(0, 0);
    const auto sorted = SAI::COwnershipMap::SortByDistance(map_->GetSectorsOfSide(0), ref);
    for (std::size_t i = 1; i < sorted.size(); ++i)
        EXPECT_LE(SAI::SectorDistance(0, 0, sorted[i - 1].X, sorted[i - 1].Y),
                  SAI::SectorDistance(0, 0, sorted[i].X, sorted[i].Y));

    map_->SetVictoryLocation(2, 2, 0, 5);
    map_->SetVictoryLocation(4, 1, 1, 5);  // held by the enemy inside side 0's ground
    map_->SetVictoryLocation(7, 3, 1, 5);
    EXPECT_EQ(map_->GetHeldVictoryLocations(0), (std::vector<int>{map_->GetIndex(2, 2)}));
    EXPECT_EQ(map_->GetHeldVictoryLocations(1), (std::vector<int>{map_->GetIndex(7, 3)}));

    // Within two sectors and the same owner only.
    map_->SectorAt(5, 2)->group_ids.push_back(7);
    EXPECT_TRUE(map_->HasGroupNearby(Sector(5, 2)));
    EXPECT_TRUE(map_->HasGroupNearby(Sector(3, 4)));
    EXPECT_FALSE(map_->HasGroupNearby(Sector(2, 2)));
    EXPECT_FALSE(map_->HasGroupNearby(Sector(7, 2)));  // side 1's sector beside it
    map_->ClearGroupIds();
    EXPECT_FALSE(map_->HasGroupNearby(Sector(5, 2)));
}

TEST_F(SectorSearch, NextObjectiveIsTheNearestUntakenEnemyOrNeutralHolding)
{
    TwoTerritories();
    map_->SetVictoryLocation(30, 30, 1, 5);
    map_->SetVictoryLocation(9, 9, 2, 5);
    map_->SetVictoryLocation(12, 12, -1, 5);  // contested block: never an objective
    map_->SetVictoryLocation(4, 4, 0, 5);     // own holding
    // The position is in world units: (95, 95) lies in sector (9, 9), not near
    // sector (35, 35) as the raw numbers would suggest.
    EXPECT_EQ(map_->TakeNextObjective(0, 95.0f, 0.0f, 95.0f), map_->GetIndex(9, 9));
    EXPECT_EQ(map_->TakeNextObjective(0, 95.0f, 0.0f, 95.0f), map_->GetIndex(30, 30));
    EXPECT_EQ(map_->TakeNextObjective(0, 95.0f, 0.0f, 95.0f), -1);
    EXPECT_EQ(map_->taken_objectives[0].size(), 2u);
    // Side 1 looks for side 0's holdings and the neutral ones its own task forces have not taken:
    // nobody's (9, 9), which side 0 goes for too, is the nearer and is fought over.
    EXPECT_EQ(map_->TakeNextObjective(1, 300.0f, 0.0f, 300.0f), map_->GetIndex(9, 9));
    EXPECT_EQ(map_->TakeNextObjective(1, 300.0f, 0.0f, 300.0f), map_->GetIndex(4, 4));
    EXPECT_EQ(map_->TakeNextObjective(1, 300.0f, 0.0f, 300.0f), -1);
    EXPECT_EQ(map_->taken_objectives[1].size(), 2u);
    // A side of neither number takes nothing.
    EXPECT_EQ(map_->TakeNextObjective(-1, 95.0f, 0.0f, 95.0f), -1);
    EXPECT_EQ(map_->TakeNextObjective(2, 95.0f, 0.0f, 95.0f), -1);
    // The next battle's map hands them out afresh.
    SAI::MapManager().Resize(36, 36);
    TwoTerritories();
    map_->SetVictoryLocation(9, 9, 2, 5);
    EXPECT_TRUE(map_->taken_objectives[0].empty());
    EXPECT_TRUE(map_->taken_objectives[1].empty());
    EXPECT_EQ(map_->TakeNextObjective(0, 95.0f, 0.0f, 95.0f), map_->GetIndex(9, 9));
}

TEST_F(SectorSearch, BestCoverNeighbourReadsTheGroundUnderTheSector)
{
    Own(0, 0, 11, 35, 0);
    Own(5, 4, 5, 4, 1);  // an enemy neighbour never counts
    const SAI::CoverScoreQuery none = nullptr;
    hbtest::OnExit restore([none] { SAI::CMap::SetCoverQuery(none); });
    SAI::CMap::SetCoverQuery(&CoverPeak);
    // Sector (4, 5) has its centre at world (45, 55): the best neighbour of (4, 4) and (5, 5).
    EXPECT_EQ(map_->FindBestCoverNeighbour(Sector(4, 4)), map_->GetIndex(4, 5));
    EXPECT_EQ(map_->FindBestCoverNeighbour(Sector(5, 5)), map_->GetIndex(4, 5));
    EXPECT_EQ(map_->FindBestCoverNeighbour(Sector(4, 5)), map_->GetIndex(4, 5));
    // A neighbour holding a group is not free; with all of them taken the sector keeps its group.
    map_->SectorAt(4, 5)->group_ids.push_back(1);
    EXPECT_EQ(map_->FindBestCoverNeighbour(Sector(4, 4)), map_->GetIndex(4, 4));
    for (const auto& n : map_->GetNeighbours(10, 10)) map_->SectorAt(n.X, n.Y)->group_ids.push_back(2);
    EXPECT_EQ(map_->FindBestCoverNeighbour(Sector(10, 10)), map_->GetIndex(10, 10));
}
