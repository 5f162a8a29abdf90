/*
 * Checks the bounds that Init derives from the world's size and origin, and the conversion of
 * points between world and grid space. Init comes first, since the conversions depend on the
 * values it sets. Both conversions change the three-element array in place.
 */
#include "util/grid_bounds.h"

#include <gtest/gtest.h>

namespace
{

TEST(GridBounds, InitFillsEveryFieldFromTheWorld)
{
    GridBoundsSource source;
    source.landPatchesX = 8;
    source.landPatchesZ = 5;
    source.logicCellsX = 576;
    source.logicCellsZ = 360;
    source.originX = 1.0f;
    source.originY = -2.0f;
    source.originZ = 3.0f;
    TerrainGridBoundsClass b;
    b.Init(source);
    // 576 cells of 2.5 units give 1440, and 360 give 900; the inner sizes are 2 units less.
    EXPECT_EQ(b.worldWidth, 1440.0f);
    EXPECT_EQ(b.worldDepth, 900.0f);
    EXPECT_EQ(b.innerWidth, 1438.0f);
    EXPECT_EQ(b.innerDepth, 898.0f);
    EXPECT_EQ(b.firstCellX, 4.0f);
    EXPECT_EQ(b.firstCellY, 4.0f);
    EXPECT_EQ(b.firstCellZ, 4.0f);
    // Four cells short of the count: 576 - 4, and 356 from 360 for Z.
    EXPECT_EQ(b.lastCellX, 572.0f);
    EXPECT_EQ(b.lastCellY, 76.0f);
    EXPECT_EQ(b.lastCellZ, 356.0f);
    EXPECT_EQ(b.marginX, 4.0f);
    EXPECT_EQ(b.cellSize, 2.5f);
    EXPECT_EQ(b.inverseCellSize, 0.4f);
    EXPECT_EQ(b.originX, 1.0f);
    EXPECT_EQ(b.originY, -2.0f);
    EXPECT_EQ(b.originZ, 3.0f);
}

TEST(GridBounds, WorldAndGridConvertPerAxisWithTheirOwnOrigin)
{
    GridBoundsSource source;
    source.originX = 10.0f;
    source.originY = 20.0f;
    source.originZ = 30.0f;
    TerrainGridBoundsClass b;
    b.Init(source);
    float v[3] = {17.5f, 25.0f, 40.0f};
    b.WorldToGrid(v);
    // (17.5 - 10) / 2.5 = 3; a different origin per axis exposes mixed-up axes.
    EXPECT_FLOAT_EQ(v[0], 3.0f);
    EXPECT_FLOAT_EQ(v[1], 2.0f);
    EXPECT_FLOAT_EQ(v[2], 4.0f);
    b.GridToWorld(v);
    EXPECT_FLOAT_EQ(v[0], 17.5f);
    EXPECT_FLOAT_EQ(v[1], 25.0f);
    EXPECT_FLOAT_EQ(v[2], 40.0f);
}

}  // namespace
