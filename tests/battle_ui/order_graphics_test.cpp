/*
 * Checks where order arrows are placed and how they are pooled. The fire line tests call
 * SplitAttackArrow on a plain OrderGraphicSet and feed it through a faked FireLineQuery. The
 * fixture tests take a set from OrderGraphicsManager, fill in start and end, call Build and then
 * read the resulting arrows from ArrowGraphicsClass through arrowIndex. Build has to come before
 * any look at the arrows, and Release hands them back to the pool that the sets share.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "battle_ui/order_arrows.h"
#include "battle_ui/order_graphics.h"
#include "env/world/height_field.h"
#include "scenario/soldier.h"

namespace
{

// The tolerance of 1e-3 absorbs float rounding from sines and divisions. A NaN coordinate fails as
// well, since no comparison with it holds.
void ExpectPoint(const kit::V3& p, float x, float y, float z, const char* what)
{
    EXPECT_NEAR(p.x, x, 1e-3) << what;
    EXPECT_NEAR(p.y, y, 1e-3) << what;
    EXPECT_NEAR(p.z, z, 1e-3) << what;
}

class OrderGraphics : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(flat.Assign(2, 2, {0, 0, 0, 0}));
        arrows.SetHeightField(&flat);
    }
    // The order of these members matters: sets refers to arrows, and arrows is given the address
    // of flat. Members are destroyed in reverse, so the sets can still give their arrows back to a
    // living pool.
    HeightField flat;
    ArrowGraphicsClass arrows;
    OrderGraphicsManager sets{arrows};
};

// A fire line from (0,0,0) to (100,0,0); the trace answers chosen distances in cells.
struct SplitCase
{
    const char* name;
    bool reached;
    // One cell is 2.5 units along the line, so 8 cells put a point at x 20 and 16 at x 40. A 0
    // means that the distance was not met. The last entry is where the line was stopped and goes
    // with reached being false: 20 cells give 50.
    std::array<float, 4> cells;
    float expectX[5];
};

TEST(FireSplit, PointsFollowTheFillClampAndPlacement)
{
    const SplitCase cases[] = {
        {"clear line", true, {0, 0, 0, 0}, {100, 100, 100, 100, 100}},
        {"stopped at 50, nothing before", false, {0, 0, 0, 20}, {50, 50, 50, 50, 100}},
        {"obscured past 200 and 500, reached", true, {8, 16, 0, 0}, {20, 40, 100, 100, 100}},
        {"all three bands, reached", true, {8, 16, 24, 0}, {20, 40, 60, 100, 100}},
        {"band 1 only: forward fill from 1.0", true, {0, 12, 0, 0}, {1, 30, 100, 100, 100}},
        // The stop band is counted from 0 when band 2 was never reached, so the clamp pulls it in.
        {"two bands then stopped", false, {8, 16, 0, 28}, {20, 40, 40, 60, 100}},
        {"bands past the end are clamped", true, {8, 60, 0, 0}, {20, 100, 100, 100, 100}},
    };
    for (const SplitCase& c : cases)
    {
        OrderGraphicSet set;
        set.start = {0, 0, 0};
        set.end = {100, 0, 0};
        FireLineQuery q;
        std::array<std::int32_t, 4> seen{};
        // The faked trace keeps the thresholds it was given, so that the check below can prove
        // that the four arguments arrive unchanged and in order.
        q.trace = [&](const soldier*, const kit::V3&, const kit::V3&, const std::array<std::int32_t, 4>& th,
                      std::array<float, 4>& t)
        {
            seen = th;
            t = c.cells;
            return c.reached;
        };
        EXPECT_EQ(set.SplitAttackArrow(200, 500, 750, 1000, &q), 5);
        EXPECT_EQ(seen, (std::array<std::int32_t, 4>{200, 500, 750, 1000}));
        for (int i = 0; i < 5; ++i)
        {
            EXPECT_NEAR(set.splitPoints[i].x, c.expectX[i], 1e-3) << c.name << " point " << i;
            EXPECT_FLOAT_EQ(set.splitPoints[i].z, 0.0f);
        }
    }
}

TEST(FireSplit, SupportWeaponRangeDecidesTheColourAndZeroLengthStaysAtTheStart)
{
    struct Range
    {
        float r, g;
        // The line is 100 long. With 150 the first four points stay at 0, so the last segment
        // covers everything. With 50 and 300 the fourth point moves to 100, so the fourth segment
        // covers the line and the last has no length. With 50 and 80 both fall short of 100 and
        // the last segment covers it again.
        float expectX[5];
    };
    // r > L: all black; g > L: all orange (black collapses at the end); beyond g: black.
    for (Range c : {Range{150, 300, {0, 0, 0, 0, 100}}, Range{50, 300, {0, 0, 0, 100, 100}},
                    Range{50, 80, {0, 0, 0, 0, 100}}})
    {
        OrderGraphicSet set;
        set.end = {100, 0, 0};
        FireLineQuery q;
        q.supportWeapon = [&](const soldier*, float& r, float& g)
        {
            r = c.r;
            g = c.g;
            return true;
        };
        set.SplitAttackArrow(200, 500, 750, 1000, &q);
        for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(set.splitPoints[i].x, c.expectX[i]) << c.r << " " << i;
    }
    OrderGraphicSet still;
    // Start and end coincide and there is no query at all. The split must still return five
    // points, and a division by the zero length would show up here as NaN.
    still.start = still.end = {7, 1, 7};
    EXPECT_EQ(still.SplitAttackArrow(200, 500, 750, 1000, nullptr), 5);
    for (const kit::V3& p : still.splitPoints) ExpectPoint(p, 7, 1, 7, "zero length");
}

TEST_F(OrderGraphics, TakeStartsAtTheOwnerAndThePoolEndsAt80)
{
    soldier man;
    man.position = {12, 0, 34};
    OrderGraphicSet* s = sets.Take(&man, ORDER_SHAPE_MARCH);
    ASSERT_NE(s, nullptr);
    ExpectPoint(s->start, 12, 0, 34, "owner start");
    EXPECT_EQ(s->owner, &man);
    // Counting starts at 1 because s already holds one set; after the loop the pool is exhausted
    // and the next Take must give null.
    for (int i = 1; i < OrderGraphicsManager::kSetCount; ++i) ASSERT_NE(sets.Take(nullptr, 1), nullptr);
    EXPECT_EQ(sets.Take(nullptr, 1), nullptr);
    EXPECT_EQ(sets.InUseCount(), 80);
    OrderGraphicSet stranger;
    // Marked as in use so that Release cannot turn it away merely for being free; it has to notice
    // that the set is not one of its own.
    stranger.inUse = 1;
    sets.Release(&stranger);  // not from the pool
    sets.Release(nullptr);
    EXPECT_EQ(sets.InUseCount(), 80);
    sets.Release(s);
    sets.Release(s);  // twice: once counted
    EXPECT_EQ(sets.InUseCount(), 79);
}

TEST_F(OrderGraphics, SingleArrowShapesTheirColoursAndBlend)
{
    struct Shape
    {
        int shape, colour;
        bool additive;
    };
    // Smoke is the one shape here that expects no additive blend, so it is the case that would
    // expose a flag left over from the dirtied record at the end of the loop.
    for (Shape c : {Shape{ORDER_SHAPE_ASSAULT, ARROW_RED, true}, Shape{ORDER_SHAPE_MARCH, ARROW_ORANGE, true},
                    Shape{ORDER_SHAPE_CAUTION, ARROW_YELLOW, true},
                    Shape{ORDER_SHAPE_SMOKE, ARROW_GREY, false}, Shape{ORDER_SHAPE_DEPLOY, ARROW_BLUE, true}})
    {
        OrderGraphicSet* s = sets.Take(nullptr, c.shape);
        s->start = {0, 0, 0};
        s->end = {0, 0, -16};
        sets.Build(s);
        ASSERT_EQ(s->arrowCount, 1);
        const OrderArrow* a = arrows.Arrow(s->arrowIndex[0]);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->colour, c.colour) << c.shape;
        EXPECT_EQ(a->additive != 0, c.additive) << c.shape;
        ExpectPoint(a->end, 0, 0, -16, "end");
        sets.Release(s);
        EXPECT_EQ(arrows.CountInUse(), 0);
        arrows.Arrow(0)->additive = 1;  // the next shape starts from a fresh record
    }
}

TEST_F(OrderGraphics, TargetIsAFiveUnitSquareOnTheEndWhateverTheStart)
{
    // The square is centred on the end point: z 20 gives 17.5 and 22.5, and x 10 gives 12.5 and
    // 7.5. The start is put far away to show that it has no influence.
    OrderGraphicSet* s = sets.Take(nullptr, ORDER_SHAPE_TARGET);
    s->start = {500, 0, -300};
    s->end = {10, 0, 20};
    sets.Build(s);
    const OrderArrow* a = arrows.Arrow(s->arrowIndex[0]);
    EXPECT_EQ(a->colour, ARROW_TARGET);
    EXPECT_EQ(a->additive, 0);
    ExpectPoint(a->start, 10, 0, 17.5f, "marker start");
    ExpectPoint(a->end, 10, 0, 22.5f, "marker end");
    EXPECT_FLOAT_EQ(a->vertices[0].x, 12.5f);
    EXPECT_FLOAT_EQ(a->vertices[9].x, 7.5f);
}

TEST_F(OrderGraphics, DefendArcPiecesLieOnTheCircleInStepsOfSevenAndAHalfDegrees)
{
    OrderGraphicSet* s = sets.Take(nullptr, ORDER_SHAPE_DEFEND);
    s->start = {0, 0, 0};
    s->end = {0, 0, -100};
    sets.Build(s);
    ASSERT_EQ(s->arrowCount, 8);
    // Angles are measured from the direction of the end point, with the distance of 100 as the
    // radius. Even indices go to the positive side and odd ones to the negative, outward from the
    // middle. The first piece runs from (0, -100) to about (13.05, -99.14) in x and z, and all
    // eight together span 60 degrees.
    const float step = 7.5f * 3.14159265f / 180.0f;
    for (int j = 0; j < 4; ++j)
        for (int side = 0; side < 2; ++side)
        {
            const OrderArrow* a = arrows.Arrow(s->arrowIndex[2 * j + side]);
            const float sign = side == 0 ? 1.0f : -1.0f;
            const float from = sign * static_cast<float>(j) * step,
                        to = sign * static_cast<float>(j + 1) * step;
            ExpectPoint(a->start, 100 * std::sin(from), 0, -100 * std::cos(from), "piece start");
            ExpectPoint(a->end, 100 * std::sin(to), 0, -100 * std::cos(to), "piece end");
            EXPECT_EQ(a->colour, ARROW_BLUE);
            EXPECT_EQ(a->additive, 0);
        }
}

TEST_F(OrderGraphics, NearlyFullPoolDefendGetsSixArrowsAndFireAllFive)
{
    // With 26 arrows gone, six of the eight pieces can be served. An index of 32 stands for no
    // arrow, and Release has to skip it to get back to exactly 26.
    for (int i = 0; i < 26; ++i) arrows.AllocateArrow();
    OrderGraphicSet* defend = sets.Take(nullptr, ORDER_SHAPE_DEFEND);
    defend->end = {0, 0, -50};
    sets.Build(defend);
    EXPECT_EQ(arrows.CountInUse(), 32);
    EXPECT_EQ(defend->arrowIndex[6], 32);  // the outermost pieces get none
    EXPECT_EQ(defend->arrowIndex[7], 32);
    sets.Release(defend);
    EXPECT_EQ(arrows.CountInUse(), 26);

    OrderGraphicSet* fire = sets.Take(nullptr, ORDER_SHAPE_FIRE);
    fire->end = {40, 0, 0};
    sets.Build(fire);
    EXPECT_EQ(fire->arrowCount, 5);
    EXPECT_EQ(arrows.CountInUse(), 31);
    // Over a clear line segment 0 is green from start to end, the rest collapse at the end.
    const OrderArrow* green = arrows.Arrow(fire->arrowIndex[0]);
    EXPECT_EQ(green->colour, ARROW_GREEN);
    ExpectPoint(green->end, 40, 0, 0, "green end");
    EXPECT_EQ(arrows.Arrow(fire->arrowIndex[4])->colour, ARROW_BLACK);
}

TEST_F(OrderGraphics, UpdateFollowsTheEndButNotWithZeroTime)
{
    OrderGraphicSet* s = sets.Take(nullptr, ORDER_SHAPE_ASSAULT);
    s->end = {10, 0, 0};
    sets.Build(s);
    // Update must move the arrows that the set already has; a changed count at the end would mean
    // that it allocated new ones.
    const int before = arrows.CountInUse();
    s->end = {20, 0, 0};
    sets.Update(s, 0.0f);
    ExpectPoint(arrows.Arrow(s->arrowIndex[0])->end, 10, 0, 0, "paused");
    sets.Update(s, 0.067f);
    ExpectPoint(arrows.Arrow(s->arrowIndex[0])->end, 20, 0, 0, "moved");
    // The mesh has to follow too, not just the stored end point.
    EXPECT_FLOAT_EQ(arrows.Arrow(s->arrowIndex[0])->vertices[8].x, 20.0f);
    EXPECT_EQ(arrows.CountInUse(), before);
}

TEST_F(OrderGraphics, DestroyingThePoolGivesTheArrowsBack)
{
    {
        // The inner scope ends the manager's life without a Release, so the arrows can come back
        // through its destructor alone.
        OrderGraphicsManager local(arrows);
        OrderGraphicSet* s = local.Take(nullptr, ORDER_SHAPE_DEFEND);
        s->end = {0, 0, -10};
        local.Build(s);
        EXPECT_EQ(arrows.CountInUse(), 8);
    }
    EXPECT_EQ(arrows.CountInUse(), 0);
}

}  // namespace
