/*
 * Checks which markers SoldierDataGraphicsController plans for a battle frame by reading textures,
 * sizes and positions from the draw list, with no pixels involved. The fixture fills one
 * MarkerFrame with two men of side 1 and a man, a fallen man and a tank of side 0; tests alter
 * some fields and call Plan again. Several checks index the list directly, so the order of its
 * entries matters as well as their content. Order arrows take another route, through the callbacks
 * of an OrderArrowPool.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/guards.h"
#include "view/camera.h"
#include "view/soldier_markers.h"

namespace
{
using Drawn = SoldierDataGraphicsController::Drawn;

// The length of a row's first three elements is the scale on that axis whatever the rotation, so
// turned markers can be measured too.
float RowLength(const gfx::Matrix4& m, int r)
{
    return std::sqrt(m.m[r][0] * m.m[r][0] + m.m[r][1] * m.m[r][1] + m.m[r][2] * m.m[r][2]);
}

// Integer division puts two slots in a team and four in a group: slot 5 gives team 2 and group 1,
// slot 8 team 4 and group 2.
MarkerUnit Man(int slot, int side, int rank, kit::V3 at)
{
    MarkerUnit u;
    u.slot = slot;
    u.team = slot / 2;
    u.group = slot / 4;
    u.side = side;
    u.rank = rank;
    u.position = at;
    u.at = {0, 0, 1};
    return u;
}

class Markers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MarkerScale = 1.0f;
        frame.battleRunning = true;
        frame.units = {Man(0, 1, 0, {10, 0, 10}), Man(1, 1, 3, {20, 0, 10}), Man(5, 0, 2, {30, 0, 10})};
        MarkerUnit fallen = Man(6, 0, 0, {40, 0, 10});
        fallen.displayedCondition = 3;
        fallen.bloodVariant = 2;
        frame.units.push_back(fallen);
        MarkerUnit tank = Man(8, 0, 0, {50, 0, 10});
        tank.kind = 2;
        tank.footprint[0] = 4;
        tank.footprint[1] = 6;
        frame.units.push_back(tank);
        frame.selectedSoldier = 0;
        // Must follow the last push_back: growing the vector can move its elements, which would
        // leave a pointer taken earlier dangling.
        frame.selectedUnit = &frame.units[0];
    }
    // MarkerScale is a global that outlives the fixture, so a raised value would otherwise carry
    // over into the next test.
    void TearDown() override { MarkerScale = 1.0f; }
    std::vector<Drawn> Plan()
    {
        std::vector<Drawn> out;
        markers.Plan(frame, out);
        return out;
    }

    SoldierDataGraphicsController markers;
    MarkerFrame frame;
};

TEST_F(Markers, SelectedPrivateRankedManAndMarkerScale)
{
    auto out = Plan();
    ASSERT_FALSE(out.empty());
    // The selected side-1 private: "Mark3", 0.3 wide, 0.7 from the model along its facing turned by 30
    // degrees.
    EXPECT_EQ(out[0].texture, 1);
    EXPECT_NEAR(RowLength(out[0].world, 0), 0.3f, 1e-5f);
    const float dx = out[0].world.m[3][0] - 10.0f, dz = out[0].world.m[3][2] - 10.0f;
    EXPECT_NEAR(std::sqrt(dx * dx + dz * dz), 0.7f, 1e-5f);
    // The angle is measured from +z, the facing set by Man: straight ahead gives 0, and 30 degrees
    // gives pi/6 = 0.5235988. The fabs accepts a turn to either side.
    EXPECT_NEAR(std::fabs(std::atan2(dx, dz)), 0.5235988f, 1e-3f);
    // Rank 3: 0.6 wide, centred; a friend of the selected man.
    EXPECT_EQ(out[1].texture, 4 + 1);
    EXPECT_NEAR(RowLength(out[1].world, 0), 0.6f, 1e-5f);
    EXPECT_NEAR(out[1].world.m[3][0], 20.0f, 1e-5f);
    // The enemy gets case 1.
    EXPECT_EQ(out[2].texture, 2);

    MarkerScale = 3.0f;  // camera 150 above the ground
    auto wide = Plan();
    // 0.3 wide at scale 1 becomes 0.3 * 3 = 0.9.
    EXPECT_NEAR(RowLength(wide[0].world, 0), 0.9f, 1e-5f);
    EXPECT_NEAR(RowLength(wide[0].world, 1), 1.0f, 1e-5f);

    frame.battleRunning = false;
    EXPECT_TRUE(Plan().empty());
}

TEST_F(Markers, HighlightingMarkersForAllOffAndBlood)
{
    frame.highlighting = true;
    frame.localSide = 1;
    frame.units[1].rank = 2;
    // The selected man while highlighting: texture 6; own side rank 2: texture 7 at 20, scale not applied.
    MarkerScale = 3.0f;
    auto out = Plan();
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out[0].texture, 6);
    bool found = false;
    for (const Drawn& d : out)
        if (d.texture == 7 && std::fabs(d.world.m[3][0] - 20.0f) < 1e-3f)
        {
            found = true;
            EXPECT_NEAR(RowLength(d.world, 0), 20.0f, 1e-4f);
        }
    EXPECT_TRUE(found);

    frame.highlighting = false;
    frame.markersForAll = false;
    out = Plan();
    // With markers for all off, three entries remain from five units: the fallen man's blood, the
    // tank's shadow and the selected man's marker.
    int blood = 0, shadows = 0, others = 0;
    for (const Drawn& d : out)
    {
        if (d.texture == 18)
            ++blood;
        else if (d.texture == 15)
            ++shadows;
        else
            ++others;
    }
    EXPECT_EQ(blood, 1);
    EXPECT_EQ(shadows, 1);
    EXPECT_EQ(others, 1);  // only the selected man
    frame.bloodMarks = false;
    out = Plan();
    for (const Drawn& d : out) EXPECT_NE(d.texture, 18);
}

TEST_F(Markers, NoSelectedSoldierMeansNoSelectionAndTheLocalSideIsFriendly)
{
    frame.selectedSoldier = -1;
    frame.selectedUnit = nullptr;
    frame.localSide = 0;
    auto out = Plan();
    for (const Drawn& d : out) EXPECT_GT(d.texture, 1) << "nothing is drawn as selected";
    // Side 0 units are friends (case 2, texture 4), side 1 enemies (case 1, texture 3).
    EXPECT_EQ(out[0].texture, 3);
    EXPECT_EQ(out[2].texture, 4);
}

TEST_F(Markers, OrdersAndTheDefendArc)
{
    MarkerOrder given;
    // Captures the order by reference, so later edits to it reach the next Plan call without
    // installing the callback again. It answers true for whichever group is asked about.
    frame.groupOrder = [&given](std::int32_t, MarkerOrder& o)
    {
        o = given;
        return true;
    };
    given.kind = 5;  // fire at a group that no longer exists
    given.point = {60, 0, 70};
    given.targetGroup = 12;
    given.targetExists = false;
    auto out = Plan();
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out[1].texture, 9);
    EXPECT_NEAR(out[1].world.m[3][0], 60.0f, 1e-4f);
    given.targetGroup = 9999;  // out of range even when said to exist
    given.targetExists = true;
    out = Plan();
    EXPECT_EQ(out[1].texture, 9);

    // Defend: eight arrows on an arc of radius 40 about the group centre.
    std::vector<kit::V3> starts, ends;
    int next = 0;
    OrderArrowPool pool;
    // Returning kSize is how the pool says it is full; valid indices run from 0 to kSize - 1.
    pool.allocate = [&next] { return next < OrderArrowPool::kSize ? next++ : OrderArrowPool::kSize; };
    pool.setStart = [&starts](int, const kit::V3& p) { starts.push_back(p); };
    pool.setEnd = [&ends](int, const kit::V3& p) { ends.push_back(p); };
    int built = 0;
    pool.build = [&built](int a)
    {
        // Guards against the "full" value being used as an arrow index. A failed ASSERT leaves
        // just this lambda, not the test.
        ASSERT_LT(a, OrderArrowPool::kSize);
        ++built;
    };
    // The callbacks refer to locals of this test, so the controller must not plan with this pool
    // once the body has ended.
    markers.SetArrowPool(pool);
    given = MarkerOrder{};
    given.kind = 3;
    given.groupCentre = {100, 0, 100};
    given.range = 40;
    Plan();
    EXPECT_EQ(markers.arrowCount, 8);
    EXPECT_TRUE(markers.arcShown);
    ASSERT_EQ(ends.size(), 8u);
    for (const kit::V3& e : ends) EXPECT_NEAR(std::hypot(e.x - 100.0f, e.z - 100.0f), 40.0f, 1e-3f);
    // A pool with room for three: allocation stops there.
    next = OrderArrowPool::kSize - 3;
    built = 0;
    Plan();
    EXPECT_EQ(built, 3);
    EXPECT_EQ(markers.arrowCount, 3);
}

}  // namespace

namespace
{
TEST_F(Markers, UnitsInsideBuildingsComeSecondLiftedAndDepthTested)
{
    frame.units[1].building = 4;
    auto out = Plan();
    ASSERT_FALSE(out.empty());
    const Drawn& last = out.back();
    EXPECT_TRUE(last.depthTested);
    EXPECT_NEAR(last.world.m[3][0], 20.0f, 1e-4f);
    EXPECT_NEAR(last.world.m[3][1], 0.01f, 1e-6f);
    // Stops one short of the end because the last entry is the lifted one; a flat marker after it,
    // or a depth-tested one before it, would fail.
    for (std::size_t i = 0; i + 1 < out.size(); ++i) EXPECT_FALSE(out[i].depthTested);
}
}  // namespace
