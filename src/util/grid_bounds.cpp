#include "util/grid_bounds.h"

TerrainGridBoundsClass TerrainGridBounds;

void TerrainGridBoundsClass::Init(const GridBoundsSource& s)
{
    worldWidth = static_cast<float>(s.landPatchesX) * 180.0f;
    worldDepth = static_cast<float>(s.landPatchesZ) * 180.0f;
    innerWidth = worldWidth - 2.0f;
    innerDepth = worldDepth - 2.0f;
    firstCellX = firstCellY = firstCellZ = 4.0f;
    lastCellX = static_cast<float>(s.logicCellsX - 4);
    lastCellY = static_cast<float>(s.verticalCells - 4);
    lastCellZ = static_cast<float>(s.logicCellsZ - 4);
    marginX = marginY = marginZ = 4.0f;
    cellSize = 2.5f;
    inverseCellSize = 0.4f;
    originX = s.originX;
    originY = s.originY;
    originZ = s.originZ;
}

void TerrainGridBoundsClass::GridToWorld(float (&v)[3]) const
{
    v[0] = v[0] * cellSize + originX;
    v[1] = v[1] * cellSize + originY;
    v[2] = v[2] * cellSize + originZ;
}

void TerrainGridBoundsClass::WorldToGrid(float (&v)[3]) const
{
    v[0] = (v[0] - originX) * inverseCellSize;
    v[1] = (v[1] - originY) * inverseCellSize;
    v[2] = (v[2] - originZ) * inverseCellSize;
}
