#include "sai/map_manager.h"

#include "sai/detail/battle_link.h"

namespace SAI
{

CMapManager* current_map_manager = nullptr;

CMapManager::CMapManager()
{
    current_map_manager = this;
    Init();
}

CMapManager::~CMapManager()
{
    Shutdown();
    if (current_map_manager == this) current_map_manager = nullptr;
}

namespace
{
class MapPoints final : public detail::VictoryPointSource
{
public:
    int GetVictoryPoints(int side) const override { return MapManager().GetVictoryPoints(side); }
};
}  // namespace

detail::VictoryPointSource& MapVictoryPoints()
{
    static MapPoints points;
    return points;
}

CMapManager& MapManager()
{
    static CMapManager instance;
    return instance;
}

bool CMapManager::Init()
{
    Shutdown();
    maps_.push_back(std::make_unique<COwnershipMap>());
    current_ = maps_.back().get();
    created = true;
    return true;
}

bool CMapManager::Shutdown()
{
    created = false;
    maps_.clear();
    current_ = nullptr;
    return true;
}

void CMapManager::Update()
{
    if (created && current_) current_->Update();
}

void CMapManager::Resize(int width, int height)
{
    if (!current_) return;
    current_->SetSize(width, height);
    current_->Init();
}

bool CMapManager::ClaimSector(const SectorClaim& claim, int radius)
{
    if (!current_ || !current_->CanClaim(claim.x, claim.y, claim.strength, claim.side)) return false;
    current_->SetClaim(claim, radius);
    return true;
}

void CMapManager::SetVictoryLocation(int x, int y, int holder, int points)
{
    if (current_) current_->SetVictoryLocation(x, y, holder, points);
}

bool CMapManager::SetVictoryLocationFromRecord(const VictoryLocationRecord& record)
{
    SetVictoryLocation(record.x, record.y, record.holder, record.points);
    return true;
}

void CMapManager::ClearVictoryLocation(int x, int y)
{
    SetVictoryLocation(x, y, -1, 0);
}

SectorCell CMapManager::GetSector(int x, int y) const
{
    return current_ ? current_->GetSectorAt(current_->GetIndex(x, y)) : SectorCell();
}

std::vector<SectorCell> CMapManager::GetSectors() const
{
    return current_ ? current_->sectors : std::vector<SectorCell>();
}

int CMapManager::GetSectorOwner(int x, int y) const
{
    return current_ ? current_->GetSectorOwner(x, y) : -1;
}

bool CMapManager::IsInOwnTerritory(float x, float y, float z) const
{
    return current_ && current_->IsInLocalTerritory(x, y, z);
}

bool CMapManager::SideHoldsAllVictoryLocations(int side) const
{
    return !current_ || current_->SideHoldsAllVictoryLocations(side);
}

int CMapManager::GetVictoryPoints(int side) const
{
    return current_ ? current_->GetVictoryPoints(side) : 0;
}

void CMapManager::ComputeSectorBounds()
{
    if (current_) current_->ComputeSectorBounds();
}

void CMapManager::FindFrontierSectors()
{
    if (current_) current_->FindFrontierSectors();
}

void CMapManager::ShowSectorOutlines(int localSide)
{
    if (current_) current_->MakeSectorOutlines(localSide);
}

void CMapManager::ClearDebugLines()
{
    if (current_) current_->ClearSectorOutlines();
}

void CMapManager::Activate()
{
    if (current_) current_->active = true;
}

void CMapManager::Deactivate()
{
    if (current_) current_->active = false;
}

}  // namespace SAI
