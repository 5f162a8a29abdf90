/*
 * Lays out the sector grid, converts between sector and world units, and works out who owns each
 * sector and who holds the victory locations. A claim is written into one cell, then ComputeOwner
 * turns the claim strengths into `owner`; `holder` comes separately from the block map under the
 * sector's centre. Scoring needs both values. Size the grid first, then call Init, then
 * ComputeSectorBounds, because the bounds are computed from the cells and the grid size.
 */
#include "sai/sector_map.h"

#include <algorithm>
#include <cmath>

#include "sai/player_manager.h"
#include "util/grid_bounds.h"

namespace SAI
{

namespace
{
GroundHeightQuery groundHeight = nullptr;
BlockOwnerQuery blockOwner = nullptr;
constexpr std::uint32_t kRefreshMs = 15000;
}  // namespace

// --- SectorCell ---

void SectorCell::Reset()
{
    // Coordinates and bounds are left alone, so a reset cell keeps its place on the grid.
    holder = -1;
    points = 0;
    strength = 0;
    owner = -1;
    for (int side = 0; side < 3; ++side)
    {
        claims[side].strength = 0;
        // Each claim's side equals its slot number; ComputeOwner relies on this when it copies the
        // winner's side into `owner`.
        claims[side].side = side;
    }
    group_ids.clear();
}

// The claims need the coordinates too: ComputeOwner copies the winner's back into X and Y, so a
// claim left at (0, 0) would move the cell there.
void SectorCell::SetCoordinates(int x, int y)
{
    X = x;
    Y = y;
    for (auto& claim : claims)
    {
        claim.x = x;
        claim.y = y;
    }
}

// The high corner is the next sector's low corner, so neighbours share edges: with 360 usable
// units and 36 sectors, X = 3 spans 30 to 40. The two heights are ground samples at those corners,
// not a minimum and maximum, so low[1] may exceed high[1].
void SectorCell::ComputeBounds(const CMap& map)
{
    float lx = static_cast<float>(X), lz = static_cast<float>(Y);
    float hx = static_cast<float>(X + 1), hz = static_cast<float>(Y + 1);
    map.SectorToWorld(lx, lz);
    map.SectorToWorld(hx, hz);
    low[0] = lx;
    low[1] = CMap::GroundHeight(lx, lz);
    low[2] = lz;
    high[0] = hx;
    high[1] = CMap::GroundHeight(hx, hz);
    high[2] = hz;
}

void SectorCell::SetClaim(const SectorClaim& claim)
{
    for (auto& c : claims) c.strength = 0;
    if (claim.side >= 0 && claim.side < 3) claims[claim.side].strength = claim.strength;
}

// Unlike SetClaim, this leaves the other slots as they are. A nonzero flag makes the claim lose
// ties: a flagged 5 is stored as 4 and yields to a plain 5.
void SectorCell::SetClaimStrength(int side, int value, int flag)
{
    if (side < 0 || side >= 3) return;
    claims[side].strength = flag != 0 ? value - 1 : value;
}

// Only slots 0 and 1 compete; a tie goes to slot 2 whatever its strength. Thus 5 against 3 gives
// side 0 and 4 against 4 gives 2. A cell without claims also becomes 2, and is -1 only until this
// first runs.
void SectorCell::ComputeOwner()
{
    const int s0 = claims[0].strength;
    const int s1 = claims[1].strength;
    const SectorClaim& winner = s0 > s1 ? claims[0] : s1 > s0 ? claims[1] : claims[2];
    X = winner.x;
    Y = winner.y;
    strength = winner.strength;
    owner = winner.side;
}

void SectorCell::GetCentre(float (&out)[3]) const
{
    // Whole units from the low corner: the half width is an integer division.
    auto half = [](float a, float b)
    {
        const float span = std::fabs(b - a);
        // The limit keeps the conversion within int range, and a NaN span takes it as well. A span
        // of 9.7 becomes 9 and then 4, not 4.85.
        const int whole = span < 1.0e6f ? static_cast<int>(span) : 1000000;
        return static_cast<float>(whole / 2);
    };
    out[0] = low[0] + half(low[0], high[0]);
    out[2] = low[2] + half(low[2], high[2]);
    // Sampled last because the height depends on the finished x and z.
    out[1] = CMap::GroundHeight(out[0], out[2]);
}

void SectorCell::RemoveGroupId(int id)
{
    group_ids.erase(std::remove(group_ids.begin(), group_ids.end(), id), group_ids.end());
}

// --- CMap ---

bool CMap::Init()
{
    width = 10;
    height = 10;
    return true;
}

bool CMap::Clear()
{
    for (auto& sector : sectors) sector.Shutdown();
    sectors.clear();
    return true;
}

// With a height of 36, (2, 5) gives 2 * 36 + 5 = 77 and (-4, 50) is pulled to (0, 35), giving 35.
// An unsized grid also gives 0, so callers must check that sectors exist before using the index.
int CMap::GetIndex(int x, int y) const
{
    if (width <= 0 || height <= 0) return 0;
    return std::clamp(x, 0, width - 1) * height + std::clamp(y, 0, height - 1);
}

SectorCell CMap::GetSectorAt(int index) const
{
    if (index < 0 || index >= static_cast<int>(sectors.size())) return SectorCell();
    return sectors[static_cast<std::size_t>(index)];
}

void CMap::SectorToWorld(float& x, float& y) const
{
    const float spanX = TerrainGridBounds.worldWidth - 2.0f;
    const float spanZ = TerrainGridBounds.worldDepth - 2.0f;
    // The negated comparisons also catch NaN spans. Values are not clamped to the grid, since
    // ComputeBounds needs x = width to reach the far edge.
    if (!(spanX > 0.0f) || !(spanZ > 0.0f) || width <= 0 || height <= 0 || !std::isfinite(x) ||
        !std::isfinite(y))
    {
        x = 0.0f;
        y = 0.0f;
        return;
    }
    x = x * spanX / static_cast<float>(width);
    y = y * spanZ / static_cast<float>(height);
}

void CMap::WorldToSector(float& x, float& z) const
{
    const float spanX = TerrainGridBounds.worldWidth - 2.0f;
    const float spanZ = TerrainGridBounds.worldDepth - 2.0f;
    if (!(spanX > 0.0f) || !(spanZ > 0.0f) || !std::isfinite(x) || !std::isfinite(z))
    {
        x = 0.0f;
        z = 0.0f;
        return;
    }
    x = static_cast<float>(width) * x / spanX;
    z = static_cast<float>(height) * z / spanZ;
}

// The parameters are copies, converted in place. With 360 usable units and 36 sectors each way,
// (35, 72) becomes (3.5, 7.2) and then index 3 * 36 + 7 = 115.
int CMap::WorldToIndex(float worldX, float worldZ) const
{
    WorldToSector(worldX, worldZ);
    // Clamp before the conversion so a far point cannot overflow the int.
    const float limit = 1.0e6f;
    const int x = static_cast<int>(std::clamp(worldX, -limit, limit));
    const int y = static_cast<int>(std::clamp(worldZ, -limit, limit));
    return GetIndex(x, y);
}

void CMap::ComputeSectorBounds()
{
    for (auto& sector : sectors) sector.ComputeBounds(*this);
}

std::vector<int> CMap::GetNearbyIndices(int x, int y) const
{
    std::vector<int> out;
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
        {
            if (dx == 0 && dy == 0) continue;
            const int nx = x + dx, ny = y + dy;
            // Outside neighbours are skipped rather than clamped, which would list edge sectors
            // twice. On a grid of 3 x 3 or more a corner therefore has 3 neighbours, an edge 5 and
            // an inner sector 8.
            if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
            const int index = nx * height + ny;
            if (index < static_cast<int>(sectors.size())) out.push_back(index);
        }
    return out;
}

// The queries are shared by all maps. ComputeBounds stores the heights it reads, so install them
// before ComputeSectorBounds; a later change does not reach bounds already computed.
void CMap::SetGroundQueries(GroundHeightQuery heightQuery, BlockOwnerQuery ownerQuery)
{
    groundHeight = heightQuery;
    blockOwner = ownerQuery;
}

float CMap::GroundHeight(float worldX, float worldZ)
{
    return groundHeight ? groundHeight(worldX, worldZ) : 0.0f;
}

// False means no query is installed, and `owner` is then left untouched.
bool CMap::BlockOwner(float worldX, float worldZ, int& owner)
{
    if (!blockOwner) return false;
    owner = blockOwner(worldX, worldZ);
    return true;
}

// --- COwnershipMap ---

COwnershipMap::COwnershipMap()
{
    refresh.Start();
}

COwnershipMap::~COwnershipMap()
{
    // If outlines are showing, this appends a record to the battle's presentation list, so that
    // list must still be usable when the map is destroyed.
    ClearSectorOutlines();
    CMap::Clear();
}

bool COwnershipMap::Init()
{
    // CMap::Init is not called, so the size given through SetSize stands instead of 10 x 10.
    Clear();
    sectors.reserve(static_cast<std::size_t>(std::max(0, width) * std::max(0, height)));
    // x outside and y inside puts each cell at x * height + y, the position GetIndex computes.
    // Swapping the loops would make every lookup by index name the wrong sector.
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y)
        {
            SectorCell cell;
            cell.SetCoordinates(x, y);
            sectors.push_back(cell);
        }
    outlines_added = false;
    closest_[0] = closest_[1] = -1;
    return true;
}

bool COwnershipMap::Clear()
{
    active = false;
    victory_locations.clear();
    // Taken objectives belong to one battle's map, not to the next one.
    for (auto& taken : taken_objectives) taken.clear();
    closest_[0] = closest_[1] = -1;
    ClearSectorOutlines();
    return CMap::Clear();
}

void COwnershipMap::Update()
{
    // Clear, and so Init, switches `active` off; the periodic refresh waits until it is set again.
    if (active && refresh.Elapsed() > kRefreshMs) RefreshVictoryLocationHolders();
}

// The scratch cell turns side and value into an owner: 5 for side 0 beats 0 and gives side 0. A
// single adjoining sector of the opposite side then refuses the claim. The present owner of (x, y)
// itself is not considered.
bool COwnershipMap::CanClaim(int x, int y, int value, int side) const
{
    if (side == 2) return true;
    SectorCell scratch;
    scratch.SetClaimStrength(side, value, 0);
    scratch.ComputeOwner();
    for (int index : GetNearbyIndices(x, y))
        if (OtherSide(sectors[static_cast<std::size_t>(index)].owner) == scratch.owner) return false;
    return true;
}

// The claim replaces all earlier ones on its sector, and coordinates off the grid land on the
// nearest edge sector. The radius has no effect.
void COwnershipMap::SetClaim(const SectorClaim& claim, int /*radius*/)
{
    if (sectors.empty()) return;
    sectors[static_cast<std::size_t>(GetIndex(claim.x, claim.y))].SetClaim(claim);
    UpdateOwners();
}

void COwnershipMap::UpdateOwners()
{
    // FindClosestOpposingSectors remembers its pair by index, so it must be forgotten whenever
    // owners are recomputed.
    closest_[0] = closest_[1] = -1;
    for (auto& sector : sectors) sector.ComputeOwner();
}

int COwnershipMap::GetSectorOwner(int x, int y) const
{
    for (const auto& sector : sectors)
        if (sector.X == x && sector.Y == y) return sector.owner;
    return -1;
}

std::vector<SectorCell> COwnershipMap::GetSectorsOfSide(int owner) const
{
    std::vector<SectorCell> out;
    for (const auto& sector : sectors)
        if (sector.owner == owner) out.push_back(sector);
    return out;
}

void COwnershipMap::FindFrontierSectors()
{
    for (int side = 1; side >= 0; --side)
    {
        std::vector<SectorCell> list;
        for (const auto& sector : GetSectorsOfSide(side))
        {
            bool interior = true;
            // One neighbour that is contested, unowned or the enemy's makes a frontier sector. The
            // grid's edge does not count, so a side owning the whole map has no frontier. The
            // lists hold copies and go out of date until the next call.
            for (int index : GetNearbyIndices(sector.X, sector.Y))
                if (sectors[static_cast<std::size_t>(index)].owner != side) interior = false;
            if (!interior) list.push_back(sector);
        }
        frontier[side] = std::move(list);
    }
}

std::vector<SectorCell> COwnershipMap::GetFrontierSectors(int side) const
{
    if (side != 0 && side != 1) return {};
    return frontier[side];
}

void COwnershipMap::SetVictoryLocation(int x, int y, int holder, int points)
{
    if (sectors.empty()) return;
    const int index = GetIndex(x, y);
    sectors[static_cast<std::size_t>(index)].holder = holder;
    sectors[static_cast<std::size_t>(index)].points = points;
    // A repeated index does not double the score, because GetVictoryPoints walks the sectors and
    // not this list.
    victory_locations.push_back(index);
}

namespace
{
// The block under the sector's centre, not the block of the same number:
// blocks are 10 units and sectors (W - 2) / 36, which agree only on a 360-unit field.
void SectorCentreWorld(const CMap& map, const SectorCell& sector, float& x, float& z)
{
    x = static_cast<float>(sector.X) + 0.5f;
    z = static_cast<float>(sector.Y) + 0.5f;
    map.SectorToWorld(x, z);
}
}  // namespace

void COwnershipMap::RefreshVictoryLocationHolders()
{
    for (int index : victory_locations)
    {
        if (index < 0 || index >= static_cast<int>(sectors.size())) continue;
        SectorCell& sector = sectors[static_cast<std::size_t>(index)];
        float x = 0.0f, z = 0.0f;
        SectorCentreWorld(*this, sector, x, z);
        int b = 0;
        if (!BlockOwner(x, z, b)) continue;
        // Byte -1, nobody's block, becomes holder 2, while any other value becomes -1.
        // TakeNextObjective accepts 2 but passes over -1, so the two must stay distinct.
        sector.holder = (b == 0 || b == 1) ? b : b == -1 ? 2 : -1;
    }
    refresh.Start();
}

// Asks the block map directly, so the answer does not wait for the periodic holder refresh. An
// empty list gives true; without an owner query any valid location gives false.
bool COwnershipMap::SideHoldsAllVictoryLocations(int side) const
{
    for (int index : victory_locations)
    {
        if (index < 0 || index >= static_cast<int>(sectors.size())) continue;
        float x = 0.0f, z = 0.0f;
        SectorCentreWorld(*this, sectors[static_cast<std::size_t>(index)], x, z);
        int b = -1;
        if (!BlockOwner(x, z, b) || b != side) return false;
    }
    return true;
}

int COwnershipMap::GetVictoryPoints(int side) const
{
    int sum = 0;
    for (const auto& sector : sectors)
        if (sector.holder == side && (sector.owner == side || sector.owner == 2)) sum += sector.points;
    return sum;
}

bool COwnershipMap::IsInLocalTerritory(float x, float /*y*/, float z) const
{
    if (sectors.empty()) return false;
    const int side = current_player_manager ? current_player_manager->GetLocalPlayerSide() : -1;
    const SectorCell& sector = sectors[static_cast<std::size_t>(WorldToIndex(x, z))];
    // Compared by coordinates because GetSectorsOfSide returns copies. A point off the map is
    // judged by the nearest edge sector.
    for (const auto& own : GetSectorsOfSide(side))
        if (own.X == sector.X && own.Y == sector.Y) return true;
    return false;
}

}  // namespace SAI
