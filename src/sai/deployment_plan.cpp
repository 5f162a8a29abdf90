// Deployment: every task force places its groups on the sector grid before
// the battle and sends each placement as a deploy move. An attacker fills the
// front first; a defender covers its victory locations, then the front, then
// spreads into the best cover. The group ids recorded in the sectors let later
// task forces of the same player see earlier placements.
#include "sai/map_manager.h"
#include "sai/player.h"
#include "sai/task_force.h"

namespace SAI
{

void CTaskForce::Place(COwnershipMap& map, std::vector<int>& unplaced, const SectorCell& sector)
{
    if (unplaced.empty()) return;
    const int group = unplaced.front();
    unplaced.erase(unplaced.begin());
    SectorCell* live = map.SectorAt(sector.X, sector.Y);
    if (!live) return;
    live->group_ids.push_back(group);
    float point[3];
    live->GetCentre(point);
    SendAIOrder(AIOrder::Move(playerIndex_, group, AIOrder::kDeploy, point));
}

bool CTaskForce::FreeNeighbour(const COwnershipMap& map, const SectorCell& sector, SectorCell& out) const
{
    for (const SectorCell& n : map.GetNeighbours(sector.X, sector.Y))
        if (n.owner == side_ && n.group_ids.empty())
        {
            out = n;
            return true;
        }
    return false;
}

void CTaskForce::PlaceInTerritory(COwnershipMap& map, std::vector<int>& unplaced,
                                  const std::vector<SectorCell>& owned)
{
    // Territory: each group to the nearest owned sector with nobody near.
    std::vector<int> waiting;
    while (!unplaced.empty())
    {
        bool placed = false;
        for (const SectorCell& s : owned)
            if (!map.HasGroupNearby(s))
            {
                Place(map, unplaced, s);
                placed = true;
                break;
            }
        if (!placed)
        {
            waiting.push_back(unplaced.front());
            unplaced.erase(unplaced.begin());
        }
    }
    unplaced = std::move(waiting);
    // Rest: whatever is left goes to the owned sector nearest the front.
    while (!unplaced.empty() && !owned.empty()) Place(map, unplaced, owned.front());
}

namespace
{
struct PlanLists
{
    SectorCell reference;
    bool hasFront = false;
    std::vector<SectorCell> frontier;
    std::vector<SectorCell> owned;
};

PlanLists MakeLists(const COwnershipMap& map, int side)
{
    PlanLists lists;
    const std::vector<SectorCell> pair = map.FindClosestOpposingSectors();
    // Without a facing pair there is no front: the lists keep storage order
    // and the frontier steps place nothing.
    if (pair.size() == 2 && (side == 0 || side == 1))
    {
        lists.hasFront = true;
        lists.reference = pair[static_cast<std::size_t>(side)];
        lists.frontier = COwnershipMap::SortByDistance(map.GetFrontierSectors(side), lists.reference);
        lists.owned = COwnershipMap::SortByDistance(map.GetSectorsOfSide(side), lists.reference);
    }
    else
        lists.owned = map.GetSectorsOfSide(side);
    return lists;
}
}  // namespace

void CTaskForce::PlanOffensive()
{
    COwnershipMap* map = MapManager().GetCurrentMap();
    if (!map || map->sectors.empty()) return;
    std::vector<int> unplaced(groups_.begin(), groups_.end());
    const PlanLists lists = MakeLists(*map, side_);
    // The frontier as it stood when this plan began (the lists are copies).
    const std::vector<SectorCell>& frontierAtStart = lists.frontier;

    for (const SectorCell& s : lists.frontier)
    {
        if (unplaced.empty()) break;
        if (map->HasGroupNearby(s)) continue;
        Place(*map, unplaced, s);
        SectorCell n;
        if (!unplaced.empty() && FreeNeighbour(*map, s, n)) Place(*map, unplaced, n);
        break;
    }
    if (!unplaced.empty())
        for (const SectorCell& s : frontierAtStart)
        {
            if (!s.group_ids.empty()) continue;
            Place(*map, unplaced, s);
            SectorCell n;
            if (!unplaced.empty() && FreeNeighbour(*map, s, n)) Place(*map, unplaced, n);
            break;
        }
    PlaceInTerritory(*map, unplaced, lists.owned);
}

void CTaskForce::PlanDefensive()
{
    COwnershipMap* map = MapManager().GetCurrentMap();
    if (!map || map->sectors.empty()) return;
    std::vector<int> unplaced(groups_.begin(), groups_.end());
    const PlanLists lists = MakeLists(*map, side_);

    for (int index : map->GetHeldVictoryLocations(side_))
    {
        if (unplaced.empty()) return;
        const SectorCell s = map->GetSectorAt(index);
        if (!map->HasGroupNearby(s)) Place(*map, unplaced, s);
    }
    if (unplaced.empty()) return;

    for (bool placedAny = true; placedAny && !unplaced.empty();)
    {
        placedAny = false;
        for (const SectorCell& s : lists.frontier)
        {
            if (map->HasGroupNearby(s)) continue;
            Place(*map, unplaced, s);
            SectorCell n;
            if (!unplaced.empty() && FreeNeighbour(*map, s, n)) Place(*map, unplaced, n);
            placedAny = true;
            break;
        }
    }
    PlaceInTerritory(*map, unplaced, lists.owned);

    // Spreading: every group recorded in the side's sectors moves to the
    // best-covered free neighbour; its last deploy move is the one that counts.
    std::vector<SectorCell> owned = map->GetSectorsOfSide(side_);
    if (lists.hasFront) owned = COwnershipMap::SortByDistance(std::move(owned), lists.reference);
    for (const SectorCell& s : owned)
    {
        for (int group : s.group_ids)
        {
            SectorCell* live = map->SectorAt(s.X, s.Y);
            if (!live) continue;
            live->RemoveGroupId(group);
            const SectorCell fresh = *live;
            const int target = map->FindBestCoverNeighbour(fresh);
            const SectorCell chosen = map->GetSectorAt(target);
            SectorCell* dest = map->SectorAt(chosen.X, chosen.Y);
            if (!dest) continue;
            dest->group_ids.push_back(group);
            float point[3];
            dest->GetCentre(point);
            SendAIOrder(AIOrder::Move(playerIndex_, group, AIOrder::kDeploy, point));
        }
    }
}

void CTankTF::Plan()
{
    if (owner_.IsDefensive())
        PlanDefensive();
    else
        PlanOffensive();
}

void CInfantryTF::Plan()
{
    if (owner_.IsDefensive())
        PlanDefensive();
    else
        PlanOffensive();
}

void CIndirectFireTF::Plan()
{
    if (owner_.IsDefensive())
        PlanDefensive();
    else
        PlanOffensive();
}

void CCommanderTF::Plan()
{
    if (owner_.IsDefensive())
        PlanDefensive();
    else
        PlanOffensive();
}

}  // namespace SAI
