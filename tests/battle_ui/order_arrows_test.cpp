/*
 * Checks the order arrows through ArrowGraphicsClass: its fixed pool of records, the textured
 * strip that BuildArrow lays over a height field, and the drawing. A test allocates a record, sets
 * its ends and colour, builds it, and reads the result back through Arrow(). The marker tests
 * reach the same records through the pool object from MakePool, and Render gives back the records
 * that the markers used. The last test needs a real device and checks that Render leaves its
 * states as it found them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "battle_ui/order_arrows.h"
#include "env/world/height_field.h"
#include "view/soldier_markers.h"

namespace
{

TEST(OrderArrows, PoolAllocatesToItsSizeAndIgnoresTheFullAnswer)
{
    ArrowGraphicsClass arrows;
    // A new pool hands out its records in order, 0 to 31. The next call answers 32, one past the
    // last record, so a caller may pass that answer on to the setters without checking it.
    for (int i = 0; i < ArrowGraphicsClass::kArrowCount; ++i) EXPECT_EQ(arrows.AllocateArrow(), i);
    EXPECT_EQ(arrows.AllocateArrow(), 32);
    EXPECT_EQ(arrows.Arrow(32), nullptr);
    // Every setter ignores the full answer and negative indices.
    for (int bad : {32, -1, 1000})
    {
        arrows.SetArrowStart(bad, {1, 2, 3});
        arrows.SetArrowEnd(bad, {1, 2, 3});
        arrows.SetArrowColour(bad, 3);
        arrows.BuildArrow(bad);
        arrows.FreeArrow(bad);
    }
    EXPECT_EQ(arrows.CountInUse(), 32);
    // Record 5 is the sole free one at this point, so the next allocation has to find it again.
    arrows.FreeArrow(5);
    EXPECT_EQ(arrows.AllocateArrow(), 5);
}

// Freeing does not reset a record's look: grey and additive 0 are still there for the next user.
// Whoever needs a certain colour or blend must set it after allocating.
TEST(OrderArrows, FreedRecordKeepsColourAndBlendAndSettersSkipFreeRecords)
{
    ArrowGraphicsClass arrows;
    const int a = arrows.AllocateArrow();
    arrows.SetArrowColour(a, ARROW_GREY);
    arrows.Arrow(a)->additive = 0;
    arrows.FreeArrow(a);
    arrows.SetArrowColour(a, ARROW_RED);  // not in use: ignored
    arrows.SetArrowStart(a, {9, 9, 9});
    EXPECT_EQ(arrows.AllocateArrow(), a);
    EXPECT_EQ(arrows.Arrow(a)->colour, ARROW_GREY);
    EXPECT_EQ(arrows.Arrow(a)->additive, 0);
    EXPECT_EQ(arrows.Arrow(a)->start.x, 0.0f);
}

TEST(OrderArrows, ColoursOutsideTheTextureTableAreIgnored)
{
    ArrowGraphicsClass arrows;
    const int a = arrows.AllocateArrow();
    // Values below and above the table must leave the record at blue, the colour a new record
    // starts with.
    for (int colour : {-1, 9, 1 << 20})
    {
        arrows.SetArrowColour(a, colour);
        EXPECT_EQ(arrows.Arrow(a)->colour, ARROW_BLUE) << colour;
    }
    arrows.SetArrowColour(a, ARROW_TARGET);
    EXPECT_EQ(arrows.Arrow(a)->colour, ARROW_TARGET);
}

struct StripCase
{
    int colour;
    // Distance from the centre line to either edge, so 0.625 gives a strip 1.25 wide and 2.5 one 5
    // wide.
    float half;
};

TEST(OrderArrows, StripLiesOnTheLandWithItsHalfWidthByColour)
{
    for (StripCase c : {StripCase{ARROW_BLUE, 0.625f}, StripCase{ARROW_TARGET, 2.5f}})
    {
        ArrowGraphicsClass arrows;
        HeightField flat;
        ASSERT_TRUE(flat.Assign(3, 3, std::vector<float>(9, 0.0f)));
        arrows.SetHeightField(&flat);
        const int a = arrows.AllocateArrow();
        // The strip has nine cross sections, so a length of 8 puts section i at x = i. Vertices 0
        // to 8 form the edge at z = -half and 9 to 17 the edge at z = +half.
        arrows.SetArrowStart(a, {0, 5, 0});
        arrows.SetArrowEnd(a, {8, -3, 0});
        arrows.SetArrowColour(a, c.colour);
        arrows.BuildArrow(a);
        const OrderArrow& r = *arrows.Arrow(a);
        for (int i = 0; i <= 8; ++i)
        {
            const auto& l = r.vertices[i];
            const auto& rr = r.vertices[9 + i];
            EXPECT_FLOAT_EQ(l.x, static_cast<float>(i));
            EXPECT_FLOAT_EQ(l.y, 0.0f);  // the ends' own heights play no part
            EXPECT_FLOAT_EQ(l.z, -c.half);
            EXPECT_FLOAT_EQ(rr.x, static_cast<float>(i));
            EXPECT_FLOAT_EQ(rr.z, c.half);
            // The texture runs once along the arrow, so section 4 has u = 0.5, and v goes from 0
            // to 1 across it.
            EXPECT_FLOAT_EQ(l.u, static_cast<float>(i) / 8.0f);
            EXPECT_FLOAT_EQ(l.v, 0.0f);
            EXPECT_FLOAT_EQ(rr.v, 1.0f);
            EXPECT_FLOAT_EQ(l.ny, 1.0f);
        }
        // Quad 0's triangles, and the last index of quad 7.
        const std::uint16_t first[6] = {0, 9, 10, 0, 10, 1};
        // Quad q joins vertices q and q + 1 with 9 + q and 10 + q, six indices each. Eight quads
        // make 48 indices, and the last one, for q = 7, is q + 1 = 8.
        for (int k = 0; k < 6; ++k) EXPECT_EQ(r.indices[k], first[k]);
        EXPECT_EQ(r.indices[47], 8);
    }
}

TEST(OrderArrows, StripFollowsSlopedLandAtItsCrossSections)
{
    ArrowGraphicsClass arrows;
    HeightField ramp;  // height = x / 2
    ASSERT_TRUE(ramp.Assign(3, 3, {0, 5, 10, 0, 5, 10, 0, 5, 10}));
    arrows.SetHeightField(&ramp);
    const int a = arrows.AllocateArrow();
    // A length of 16 puts section i at x = 2i, where the ramp is i high: section 8 lies at x = 16
    // and height 8.
    arrows.SetArrowStart(a, {0, 0, 4});
    arrows.SetArrowEnd(a, {16, 0, 4});
    arrows.BuildArrow(a);
    for (int i = 0; i <= 8; ++i) EXPECT_NEAR(arrows.Arrow(a)->vertices[9 + i].y, i, 1e-4);
}

// The ends share x and z, so the horizontal length is zero and gives no direction to normalise.
// Every vertex must land on the start, which leaves the strip without width too.
TEST(OrderArrows, ZeroLengthStripCollapsesOntoItsStartWithoutNaN)
{
    ArrowGraphicsClass arrows;
    const int a = arrows.AllocateArrow();
    arrows.SetArrowStart(a, {3, 0, 4});
    arrows.SetArrowEnd(a, {3, 7, 4});  // only a height difference
    arrows.BuildArrow(a);
    for (const auto& v : arrows.Arrow(a)->vertices)
    {
        EXPECT_FALSE(std::isnan(v.x) || std::isnan(v.y) || std::isnan(v.z));
        EXPECT_FLOAT_EQ(v.x, 3.0f);
        EXPECT_FLOAT_EQ(v.z, 4.0f);
    }
}

TEST(OrderArrows, MarkerArrowsAreFreedAfterTheFrameThroughThePool)
{
    ArrowGraphicsClass arrows;
    SoldierDataGraphicsController markers;
    arrows.SetMarkerRenderer(&markers);
    OrderArrowPool pool = arrows.MakePool();
    const int a = pool.allocate();
    pool.setColour(a, ARROW_GREEN);
    pool.setStart(a, {0, 0, 0});
    pool.setEnd(a, {4, 0, 0});
    pool.build(a);
    EXPECT_EQ(arrows.Arrow(a)->colour, ARROW_GREEN);
    EXPECT_FLOAT_EQ(arrows.Arrow(a)->vertices[8].x, 4.0f);
    arrows.Render();  // no marker arrows this frame: kept
    EXPECT_EQ(arrows.CountInUse(), 1);
    // Only the count is written by hand. The arrow is record 0, the first a new pool gives, so a
    // list entry still at zero names it. Render frees it and clears the count, with no device set.
    markers.arrowCount = 1;
    arrows.Render();
    EXPECT_EQ(arrows.CountInUse(), 0);
    EXPECT_EQ(markers.arrowCount, 0);
}

// The defend arc the markers draw for the selected group is blended over the
// ground, not added as light, even on records whose last user drew them added.
TEST(OrderArrows, MarkersDefendArcIsBlendedNotAdded)
{
    ArrowGraphicsClass arrows;
    SoldierDataGraphicsController markers;
    arrows.SetMarkerRenderer(&markers);
    markers.SetArrowPool(arrows.MakePool());
    MarkerFrame frame;
    frame.battleRunning = true;
    MarkerUnit man;
    man.slot = man.team = man.group = 0;
    man.position = {100, 0, 100};
    man.at = {0, 0, 1};
    frame.units = {man};
    frame.selectedSoldier = 0;
    // Taken after the vector is filled, because assigning to units later could leave this pointer
    // dangling.
    frame.selectedUnit = &frame.units[0];
    frame.groupOrder = [](std::int32_t, MarkerOrder& o)
    {
        o = MarkerOrder{};
        o.kind = 3;
        o.groupCentre = {100, 0, 100};
        o.range = 100;
        return true;
    };
    std::vector<SoldierDataGraphicsController::Drawn> out;
    markers.Plan(frame, out);
    ASSERT_EQ(markers.arrowCount, 8);
    ASSERT_EQ(arrows.CountInUse(), 8);
    for (int i = 0; i < markers.arrowCount; ++i)
    {
        // arrowNumbers holds the pool's record numbers, so the look is checked on the records
        // themselves.
        const OrderArrow* a = arrows.Arrow(markers.arrowNumbers[i]);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->additive, 0) << "arrow " << i;
        EXPECT_EQ(a->colour, 0) << "arrow " << i;
    }
}

}  // namespace

#include "platform/gfx/device.h"
#include "support/scripted_battle.h"

namespace
{

TEST(OrderArrowsDrawing, RenderPutsBackTheStatesItChanged)
{
    gfx::Device* device = hbtest::ScriptedBattle::SharedDevice();
    ASSERT_NE(device, nullptr);
    device->ResetStates();
    // Unusual values on purpose: if Render put back common defaults instead of what it found,
    // these would show it.
    device->SetRenderState(gfx::RenderState::SrcBlend, gfx::Blend::DestColor);
    device->SetRenderState(gfx::RenderState::DestBlend, gfx::Blend::SrcColor);
    device->SetRenderState(gfx::RenderState::AlphaBlendEnable, 0);
    gfx::Matrix4 world;
    world.m[3][0] = 42.0f;
    device->SetTransform(gfx::Transform::World, world);
    // The device is shared with other tests, so the destructor cleans it up even when an ASSERT
    // leaves this test early.
    struct Restore
    {
        gfx::Device* d;
        ~Restore()
        {
            d->ResetStates();
            d->SetTransform(gfx::Transform::World, gfx::Matrix4{});
        }
    } restore{device};
    ArrowGraphicsClass arrows;
    arrows.SetDevice(device);
    const int a = arrows.AllocateArrow();
    arrows.SetArrowEnd(a, {8, 0, 0});
    arrows.BuildArrow(a);
    arrows.Render();
    EXPECT_EQ(device->GetRenderState(gfx::RenderState::SrcBlend), gfx::Blend::DestColor);
    EXPECT_EQ(device->GetRenderState(gfx::RenderState::DestBlend), gfx::Blend::SrcColor);
    EXPECT_EQ(device->GetRenderState(gfx::RenderState::AlphaBlendEnable), 0u);
    EXPECT_FLOAT_EQ(device->GetTransform(gfx::Transform::World).m[3][0], 42.0f);
    EXPECT_EQ(device->GetTexture(0), nullptr);
}

}  // namespace
