#pragma once
// The computer opponent's strategic map: the battlefield cut into square
// sectors (36 x 36 in battles), each with an owner decided by claims, the
// computer player's groups placed in it and, for some, a victory location.
//
// Storage is column by column: index = clamp(x) * height + clamp(y), so a
// coordinate outside the grid names the nearest edge sector. Queries return
// copies. Nothing is reported: refusals are results (CanClaim false, owner -1).
//
// The map reads the ground through two queries the battle set-up installs
// (SetGroundQueries): the ground height for sector corners, and the block
// map's owner byte under a world point for the victory-location holders.
// Without them heights are 0 and the holders are not refreshed.

#include <cstdint>
#include <vector>

#include "platform/kit/types.h"
#include "util/stopwatch.h"

namespace SAI
{

// Side values: 0 and 1 the players' sides, 2 contested/neutral, -1 none.
struct SectorClaim
{
    int x = 0;
    int y = 0;
    int strength = 0;
    int side = 0;
};

struct SectorCell
{
    int holder = -1;
    int points = 0;
    float low[3] = {0.0f, 0.0f, 0.0f};
    float high[3] = {0.0f, 0.0f, 0.0f};
    std::vector<int> group_ids;
    int X = 0;
    int Y = 0;
    int strength = 0;
    int owner = -1;
    SectorClaim claims[3];

    SectorCell() { Reset(); }
    void Reset();
    bool Shutdown() { return true; }
    void SetCoordinates(int x, int y);
    void ComputeBounds(const class CMap& map);
    // Only the claim's side and strength are used; the other slots become 0.
    void SetClaim(const SectorClaim& claim);
    void SetClaimStrength(int side, int value, int flag);
    void ComputeOwner();
    // Ground point at the square's centre.
    void GetCentre(float (&out)[3]) const;
    void RemoveGroupId(int id);
};

// Ground height at a world point, and the block map's owner byte (as a signed
// byte: 0/1 a side, -1 (255) none, other contested) under a world point.
using GroundHeightQuery = float (*)(float worldX, float worldZ);
using BlockOwnerQuery = int (*)(float worldX, float worldZ);
// Cover score of the ground under a world point (the cover block there); 0 when none.
using CoverScoreQuery = int (*)(float worldX, float worldZ);

// Straight-line distance between two sectors, in sectors.
float SectorDistance(int ax, int ay, int bx, int by);

struct SectorCoordinate
{
    int x = 0;
    int y = 0;
    bool operator==(const SectorCoordinate&) const = default;
};

// A point on the grid in (fractional) sector units.
struct SectorPoint
{
    float x = 0.0f;
    float y = 0.0f;
};

class CMap
{
public:
    CMap() = default;
    virtual ~CMap() = default;
    CMap(const CMap&) = delete;
    CMap& operator=(const CMap&) = delete;

    virtual void Update() {}
    virtual bool Init();
    virtual bool Clear();

    void SetSize(int w, int h)
    {
        width = w;
        height = h;
    }
    int GetIndex(int x, int y) const;
    // A copy of the sector at an index from GetIndex; a fresh sector for any other index.
    SectorCell GetSectorAt(int index) const;
    // Sector units <-> world units over the world less 2 units. A world
    // narrower than 3 units, an empty grid or a non-finite value gives 0.
    void SectorToWorld(float& x, float& y) const;
    void WorldToSector(float& x, float& z) const;
    // The sector index of a world point (truncated toward zero, then clamped).
    int WorldToIndex(float worldX, float worldZ) const;
    void ComputeSectorBounds();
    // In-grid neighbours within one step of (x, y), the sector itself excluded.
    std::vector<int> GetNearbyIndices(int x, int y) const;

    // --- searches ---
    // (x + dx, y + dy) for dx, then dy, each from -(radius + 1) to radius + 1,
    // without (x, y) itself and without pairs outside the grid.
    std::vector<SectorCoordinate> GetNearbyCoordinates(int x, int y, int radius) const;
    // Copies of the sectors at those coordinates, same order.
    std::vector<SectorCell> GetNearbySectors(int x, int y, int radius) const;
    // The up to 8 surrounding sectors.
    std::vector<SectorCell> GetNeighbours(int x, int y) const { return GetNearbySectors(x, y, 0); }
    // Pulls the point into the grid; true when it was outside.
    bool ClampPoint(SectorPoint& point) const;
    // The sector holds a group, or a sector of the same owner within 2 does.
    bool HasGroupNearby(const SectorCell& sector) const;
    // The index of the same-owner neighbour without groups whose cover is
    // strictly best, else the sector's own index.
    int FindBestCoverNeighbour(const SectorCell& sector) const;
    // Every sector's group-id list emptied.
    void ClearGroupIds();
    // The live sector at (x, y) (clamped); null on an empty grid.
    SectorCell* SectorAt(int x, int y);

    static void SetCoverQuery(CoverScoreQuery query);
    static int CoverScore(float worldX, float worldZ);

    static void SetGroundQueries(GroundHeightQuery heightQuery, BlockOwnerQuery ownerQuery);
    static float GroundHeight(float worldX, float worldZ);
    // The owner byte under the centre of a sector; 255 read as -1 when no block map is installed.
    static bool BlockOwner(float worldX, float worldZ, int& owner);

    int width = 0;
    int height = 0;
    bool active = false;
    std::vector<SectorCell> sectors;
};

class COwnershipMap : public CMap
{
public:
    COwnershipMap();
    ~COwnershipMap() override;

    void Update() override;
    bool Init() override;
    bool Clear() override;

    bool CanClaim(int x, int y, int value, int side) const;
    void SetClaim(const SectorClaim& claim, int radius);
    void UpdateOwners();
    // Owner of the sector at exactly (x, y); -1 when none (no clamping).
    int GetSectorOwner(int x, int y) const;
    std::vector<SectorCell> GetSectorsOfSide(int owner) const;
    void FindFrontierSectors();
    // Side 0 or 1; empty for any other side.
    std::vector<SectorCell> GetFrontierSectors(int side) const;
    // Appends the index to the list even when it is already there.
    void SetVictoryLocation(int x, int y, int holder, int points);
    void RefreshVictoryLocationHolders();
    bool SideHoldsAllVictoryLocations(int side) const;
    int GetVictoryPoints(int side) const;
    // Whether the point's sector is the local player's side's.
    bool IsInLocalTerritory(float x, float y, float z) const;
    // The closest pair [side-0 sector, side-1 sector]; empty when a side owns
    // none. Remembered until the owners change (UpdateOwners, Init, Clear).
    std::vector<SectorCell> FindClosestOpposingSectors() const;
    // Ascending distance from the reference; equal distances keep their order.
    static std::vector<SectorCell> SortByDistance(std::vector<SectorCell> list, const SectorCell& reference);
    // Indices of the sectors owned and held by the side, in storage order.
    std::vector<int> GetHeldVictoryLocations(int side) const;
    // The nearest sector (within 400 sectors) held by the other side or by
    // nobody (2) that no task force of the side took before, measured from the
    // world position turned into sector units; recorded as taken by the side.
    // -1 when none.
    int TakeNextObjective(int side, float x, float y, float z);
    // The nearest victory location the side does not hold (the other side's,
    // nobody's or fought over), taken before or not; -1 when it holds them all.
    int NearestLocationNotHeld(int side, float x, float z) const;

    // Outlines of the owned sectors, made once per map life for the view to
    // show (a record of the battle's presentation list): blue for the local
    // side, red for its enemy. Clearing tells the view to take them away.
    void MakeSectorOutlines(int localSide);
    void ClearSectorOutlines();

    struct outline_segment
    {
        kit::V3 start, end;
        float red = 0.0f, green = 0.0f, blue = 0.0f;
    };

    // By side: one side's objective is no reason for the other to leave it alone.
    std::vector<int> taken_objectives[2];
    std::vector<SectorCell> frontier[2];
    bool outlines_added = false;
    std::vector<outline_segment> outline_segments;

    GameClockStopwatch refresh;
    std::vector<int> victory_locations;

private:
    // Indices of the closest pair, or -1 while unknown; -2 when there is none.
    mutable int closest_[2] = {-1, -1};
};

}  // namespace SAI
