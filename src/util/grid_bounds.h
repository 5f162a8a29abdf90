#pragma once
// Where the battlefield lies and how world positions map onto terrain cells
// of 2.5 units: grid = (world - origin) * 0.4 on each axis. Filled once the
// world is loaded; read directly by most of the battle code.

struct GridBoundsSource
{
    int landPatchesX = 0;  // land patches of 180 units across x
    int landPatchesZ = 0;  // ... along z
    int logicCellsX = 0;   // terrain-logic cells across
    int logicCellsZ = 0;   // terrain-logic cells along
    int verticalCells = 80;
    float originX = 0.0f, originY = 0.0f, originZ = 0.0f;
};

class TerrainGridBoundsClass
{
public:
    // Overwrites every field from the loaded world.
    void Init(const GridBoundsSource& source);
    void GridToWorld(float (&v)[3]) const;
    void WorldToGrid(float (&v)[3]) const;

    float worldWidth = 0.0f;
    float worldDepth = 0.0f;
    float innerWidth = 0.0f;
    float innerDepth = 0.0f;
    float firstCellX = 0.0f, firstCellY = 0.0f, firstCellZ = 0.0f;
    float lastCellX = 0.0f, lastCellY = 0.0f, lastCellZ = 0.0f;
    float marginX = 0.0f, marginY = 0.0f, marginZ = 0.0f;
    float cellSize = 0.0f;
    float inverseCellSize = 0.0f;
    float originX = 0.0f, originY = 0.0f, originZ = 0.0f;
};

extern TerrainGridBoundsClass TerrainGridBounds;
