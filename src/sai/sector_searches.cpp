// Searches over the sector map for the computer player and its task forces,
// and the territory outlines shown during deployment.
#include <algorithm>
#include <cmath>

#include "sai/player_manager.h"
#include "sai/sector_map.h"
#include "sim/presentation.h"

namespace SAI
{

namespace
{
CoverScoreQuery coverScore = nullptr;
}

float SectorDistance(int ax, int ay, int bx, int by)
{
    const float dx = static_cast<float>(bx - ax);
    const float dy = static_cast<float>(by - ay);
    return std::sqrt(dx * dx + dy * dy);
}

// One query serves all maps. Passing null removes it, after which each score is 0 and
// FindBestCoverNeighbour keeps to the sector it was given.
void CMap::SetCoverQuery(CoverScoreQuery query)
{
    coverScore = query;
}

int CMap::CoverScore(float worldX, float worldZ)
{
    return coverScore ? coverScore(worldX, worldZ) : 0;
}

std::vector<SectorCoordinate> CMap::GetNearbyCoordinates(int x, int y, int radius) const
{
    std::vector<SectorCoordinate> out;
    // Radius 0 reaches one step (up to 8 pairs) and radius 1 two steps (up to 24). A negative
    // radius counts as 0, and the upper limit keeps the loops to 131 x 131 steps.
    const int r = std::clamp(radius, 0, 64) + 1;
    for (int dx = -r; dx <= r; ++dx)
        for (int dy = -r; dy <= r; ++dy)
        {
            if (dx == 0 && dy == 0) continue;
            const int nx = x + dx, ny = y + dy;
            if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
            out.push_back({nx, ny});
        }
    return out;
}

// Each result is a full copy including its group ids, so changes to it do not reach the map; use
// SectorAt for that.
std::vector<SectorCell> CMap::GetNearbySectors(int x, int y, int radius) const
{
    std::vector<SectorCell> out;
    for (const SectorCoordinate& c : GetNearbyCoordinates(x, y, radius))
        out.push_back(GetSectorAt(GetIndex(c.x, c.y)));
    return out;
}

// On a grid 36 wide, 35.7 stays as it is but 36.0 becomes 35.0, the start of the last sector.
// `outside` is worked out before the point changes, otherwise it would come out false.
bool CMap::ClampPoint(SectorPoint& point) const
{
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    // NaN counts as outside and lands on the low edge.
    const bool outside = !(point.x >= 0.0f) || point.x >= w || !(point.y >= 0.0f) || point.y >= h;
    if (!(point.x >= 0.0f)) point.x = 0.0f;
    if (point.x >= w) point.x = w - 1.0f;
    if (!(point.y >= 0.0f)) point.y = 0.0f;
    if (point.y >= h) point.y = h - 1.0f;
    return outside;
}

bool CMap::HasGroupNearby(const SectorCell& sector) const
{
    // Read in place: the plans ask this for every candidate sector.
    auto at = [this](int x, int y) -> const SectorCell*
    {
        const int index = GetIndex(x, y);
        return index >= 0 && index < static_cast<int>(sectors.size())
                   ? &sectors[static_cast<std::size_t>(index)]
                   : nullptr;
    };
    // The sector's own groups are read from the live map, whoever owns it, while the neighbours
    // are matched against the owner in the argument. An outdated copy can therefore change the
    // answer.
    if (const SectorCell* own = at(sector.X, sector.Y); own && !own->group_ids.empty()) return true;
    for (const SectorCoordinate& c : GetNearbyCoordinates(sector.X, sector.Y, 1))
    {
        const SectorCell* near = at(c.x, c.y);
        if (near && near->owner == sector.owner && !near->group_ids.empty()) return true;
    }
    return false;
}

namespace
{
// The cover under the sector's centre: sector numbers are not block numbers
// unless the field happens to be 360 units wide.
int SectorCover(const CMap& map, int x, int y)
{
    float wx = static_cast<float>(x) + 0.5f, wz = static_cast<float>(y) + 0.5f;
    map.SectorToWorld(wx, wz);
    return CMap::CoverScore(wx, wz);
}
}  // namespace

int CMap::FindBestCoverNeighbour(const SectorCell& sector) const
{
    int best = GetIndex(sector.X, sector.Y);
    int bestScore = SectorCover(*this, sector.X, sector.Y);
    for (const SectorCell& n : GetNeighbours(sector.X, sector.Y))
    {
        if (n.owner != sector.owner || !n.group_ids.empty()) continue;
        const int score = SectorCover(*this, n.X, n.Y);
        // Strictly better only: a tie with the sector's own cover means staying put, and among
        // equal neighbours the first in dx, dy order wins. With own cover 3 and neighbours 3, 5
        // and 5, the first 5 is chosen.
        if (score > bestScore)
        {
            bestScore = score;
            best = GetIndex(n.X, n.Y);
        }
    }
    return best;
}

void CMap::ClearGroupIds()
{
    for (auto& sector : sectors) sector.group_ids.clear();
}

// The pointer leads into the `sectors` vector, so Init and Clear make it invalid. Do not keep it
// across them.
SectorCell* CMap::SectorAt(int x, int y)
{
    if (sectors.empty()) return nullptr;
    const int index = GetIndex(x, y);
    if (index < 0 || index >= static_cast<int>(sectors.size())) return nullptr;
    return &sectors[static_cast<std::size_t>(index)];
}

std::vector<SectorCell> COwnershipMap::FindClosestOpposingSectors() const
{
    // Every task force's plan asks again while the owners stay the same.
    const int count = static_cast<int>(sectors.size());
    // -2 records that a search found no pair, which spares repeating it; -1 means not searched
    // yet.
    if (closest_[0] == -2) return {};
    // Only the indices are remembered, so the copies returned show the sectors' present strength
    // and groups.
    if (closest_[0] >= 0 && closest_[0] < count && closest_[1] >= 0 && closest_[1] < count)
        return {sectors[static_cast<std::size_t>(closest_[0])],
                sectors[static_cast<std::size_t>(closest_[1])]};
    // Pointers into `sectors` stay valid here because nothing in the search adds or removes cells.
    std::vector<const SectorCell*> ones, zeros;
    for (const auto& sector : sectors)
    {
        if (sector.owner == 1) ones.push_back(&sector);
        if (sector.owner == 0) zeros.push_back(&sector);
    }
    const SectorCell* best0 = nullptr;
    const SectorCell* best1 = nullptr;
    // The best distance is kept whole: a later pair must beat the truncated value.
    std::int64_t best = 1000000;
    for (const SectorCell* p : ones)
        for (const SectorCell* q : zeros)
        {
            // Squared whole numbers first: sqrt(n) < best exactly when n < best^2,
            // so only the pairs that can win pay for the root.
            const std::int64_t dx = q->X - p->X, dy = q->Y - p->Y;
            if (dx * dx + dy * dy >= best * best) continue;
            const float d = SectorDistance(p->X, p->Y, q->X, q->Y);
            if (d < static_cast<float>(best))
            {
                best0 = q;
                best1 = p;
                // Dropping the fraction makes the result depend on search order. A pair 2 by 2
                // apart measures 2.83 and sets 2; a later pair 1 by 2 apart has square 5, not
                // below 4, and is skipped. Both machines must therefore walk the sectors in the
                // same order to pick the same pair.
                best = static_cast<std::int64_t>(d);
            }
        }
    if (!best0)
    {
        closest_[0] = closest_[1] = -2;
        return {};
    }
    // The distance from the vector's start is the storage index. This writes mutable members
    // inside a const method, so calls from several threads at once would need a lock.
    closest_[0] = static_cast<int>(best0 - sectors.data());
    closest_[1] = static_cast<int>(best1 - sectors.data());
    return {*best0, *best1};
}

// The list is taken by value, so the caller's own list keeps its order unless it is moved in.
std::vector<SectorCell> COwnershipMap::SortByDistance(std::vector<SectorCell> list,
                                                      const SectorCell& reference)
{
    // Stable, so both machines put equal distances in the same order.
    std::stable_sort(list.begin(), list.end(),
                     [&](const SectorCell& a, const SectorCell& b)
                     {
                         return SectorDistance(reference.X, reference.Y, a.X, a.Y) <
                                SectorDistance(reference.X, reference.Y, b.X, b.Y);
                     });
    return list;
}

std::vector<int> COwnershipMap::GetHeldVictoryLocations(int side) const
{
    std::vector<int> out;
    for (const auto& sector : sectors)
        if (sector.owner == side && sector.holder == side) out.push_back(GetIndex(sector.X, sector.Y));
    return out;
}

int COwnershipMap::TakeNextObjective(int side, float x, float /*y*/, float z)
{
    // The position arrives in world units; the search is in sectors.
    WorldToSector(x, z);
    const float limit = 1.0e6f;
    // World x 35 on 10-unit sectors is 3.5 and becomes 3. The clamp only protects the int
    // conversion; a point off the map is measured from where it lies, not from the edge.
    const int px = static_cast<int>(std::clamp(x, -limit, limit));
    const int pz = static_cast<int>(std::clamp(z, -limit, limit));
    // Side -1 has no other side and takes nothing.
    if (side != 0 && side != 1) return -1;
    std::vector<int>& taken = taken_objectives[side];
    float best = 400.0f;
    int result = -1;
    for (const auto& sector : sectors)
    {
        const int index = GetIndex(sector.X, sector.Y);
        if (std::find(taken.begin(), taken.end(), index) != taken.end()) continue;
        // Holder -1 is passed over, which excludes ordinary sectors as well as locations whose
        // block is fought over.
        if (sector.holder != OtherSide(side) && sector.holder != 2) continue;
        const float d = SectorDistance(px, pz, sector.X, sector.Y);
        // The strict test gives equal distances to the sector stored first, and one exactly 400
        // away is not taken.
        if (d < best)
        {
            best = d;
            result = index;
        }
    }
    // Recorded at once, so the side's next call moves on to another sector. The entry stays even
    // if the location changes hands, until Clear empties the list.
    if (result >= 0) taken.push_back(result);
    return result;
}

int COwnershipMap::NearestLocationNotHeld(int side, float x, float z) const
{
    WorldToSector(x, z);
    const float limit = 1.0e6f;
    const int px = static_cast<int>(std::clamp(x, -limit, limit));
    const int pz = static_cast<int>(std::clamp(z, -limit, limit));
    float best = 400.0f;
    int result = -1;
    // Walks the victory locations, not all sectors: holder -1 is accepted here, and ordinary
    // sectors have it too. The side's taken list is neither read nor changed.
    for (int index : victory_locations)
    {
        if (index < 0 || index >= static_cast<int>(sectors.size())) continue;
        const SectorCell& sector = sectors[static_cast<std::size_t>(index)];
        if (sector.holder == side) continue;
        const float d = SectorDistance(px, pz, sector.X, sector.Y);
        if (d < best)
        {
            best = d;
            result = index;
        }
    }
    return result;
}

void COwnershipMap::MakeSectorOutlines(int localSide)
{
    // Every player's set-up asks; a second set would draw them twice over.
    if (outlines_added) return;
    outline_segments.clear();
    for (const auto& sector : sectors)
    {
        // Green is 0.5 for both colours. Sectors that belong to neither the local side nor its
        // enemy get no lines.
        float r = 0.0f, g = 0.5f, b = 0.0f;
        if (sector.owner == OtherSide(localSide) && sector.owner != localSide)
        {
            r = 1.0f;
            b = 0.5f;
        }
        else if (sector.owner == localSide && (localSide == 0 || localSide == 1))
        {
            r = 0.5f;
            b = 1.0f;
        }
        else
            continue;
        float x0 = static_cast<float>(sector.X), z0 = static_cast<float>(sector.Y);
        float x1 = static_cast<float>(sector.X + 1), z1 = static_cast<float>(sector.Y + 1);
        SectorToWorld(x0, z0);
        SectorToWorld(x1, z1);
        auto at = [](float x, float z) { return kit::V3{x, GroundHeight(x, z), z}; };
        // Each sector brings its own four edges, so 10 owned sectors make 40 segments and an edge
        // between two of them appears twice. Height is sampled only at the ends, so a line runs
        // straight between corners.
        const kit::V3 ends[4][2] = {{at(x1, z0), at(x0, z0)},
                                    {at(x1, z0), at(x1, z1)},
                                    {at(x1, z1), at(x0, z1)},
                                    {at(x0, z1), at(x0, z0)}};
        for (const auto& e : ends) outline_segments.push_back({e[0], e[1], r, g, b});
    }
    // With no owned sectors the flag stays false, so a later call, once claims are made, can still
    // build the outlines.
    outlines_added = !outline_segments.empty();
    if (!outlines_added) return;
    presentation_record record;
    record.what = presentation_kind::sector_outlines;
    record.flags = presentation_record::kShow;
    record.side = localSide;
    // The record carries only kind, flag and side; the lines themselves stay in
    // `outline_segments`.
    battle_presentation().append(record);
}

void COwnershipMap::ClearSectorOutlines()
{
    // Saved before the reset, because only outlines that were shown need a record. Init, Clear and
    // the destructor all come through here, and repeated calls add nothing. The record goes out
    // without kShow, which is what marks it as a removal.
    const bool shown = outlines_added;
    outline_segments.clear();
    outlines_added = false;
    if (!shown) return;
    presentation_record record;
    record.what = presentation_kind::sector_outlines;
    battle_presentation().append(record);
}

}  // namespace SAI
