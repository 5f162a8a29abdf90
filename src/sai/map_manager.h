#pragma once
// The one owner of the strategic sector map and the only way to it. The
// instance is static and exists for the whole run (a map without sectors from
// start-up); current_map_manager points to it. Calling order in a battle:
// Init, Resize (36, 36), the claims and victory locations (scenario reader),
// ComputeSectorBounds and FindFrontierSectors (battle set-up), Activate,
// Update every tick, Deactivate, GetVictoryPoints, Shutdown. After Shutdown
// every operation does nothing and every query answers as for an empty map.

#include <memory>
#include <vector>

#include "sai/sector_map.h"

namespace SAI
{
namespace detail
{
class VictoryPointSource;
}

struct VictoryLocationRecord
{
    int x = 0;
    int y = 0;
    int points = 0;
    int holder = -1;
};

class CMapManager
{
public:
    CMapManager();
    ~CMapManager();
    CMapManager(const CMapManager&) = delete;
    CMapManager& operator=(const CMapManager&) = delete;

    bool Init();
    bool Shutdown();
    void Update();

    // A fresh width x height grid: every claim and victory location gone.
    void Resize(int width, int height);
    bool ClaimSector(const SectorClaim& claim, int radius);
    void SetVictoryLocation(int x, int y, int holder, int points);
    bool SetVictoryLocationFromRecord(const VictoryLocationRecord& record);
    void ClearVictoryLocation(int x, int y);

    SectorCell GetSector(int x, int y) const;
    std::vector<SectorCell> GetSectors() const;
    int GetSectorOwner(int x, int y) const;
    bool IsInOwnTerritory(float x, float y, float z) const;
    bool SideHoldsAllVictoryLocations(int side) const;
    int GetVictoryPoints(int side) const;
    // Null after Shutdown.
    COwnershipMap* GetCurrentMap() const { return current_; }

    void ComputeSectorBounds();
    void FindFrontierSectors();
    // The local side's outlines for the view (COwnershipMap::MakeSectorOutlines).
    void ShowSectorOutlines(int localSide);
    void ClearDebugLines();
    void Activate();
    void Deactivate();

    bool created = false;

private:
    std::vector<std::unique_ptr<COwnershipMap>> maps_;
    COwnershipMap* current_ = nullptr;
};

// The roster's victory points from the map manager's current map (installed
// by the battle set-up, removed at its end).
detail::VictoryPointSource& MapVictoryPoints();

// The program's map manager (the static instance).
extern CMapManager* current_map_manager;
CMapManager& MapManager();

}  // namespace SAI
