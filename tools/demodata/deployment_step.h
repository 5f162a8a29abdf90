#pragma once
// The deployment phase of a battle played without screens: once the players
// have planned and a frame has carried out their deployment moves, the start
// event ends it, as the battle screen's Start switch does.

#include "Net/net_manager.h"
#include "sai/player_manager.h"

namespace demodata
{
struct DeploymentStep
{
    bool deploying = false;
    bool startSent = false;
    int ticks = 0;

    void Begin()
    {
        deploying = true;
        startSent = false;
        ticks = 0;
    }

    // After each tick of the battle and the turn engine.
    void AfterTick(HB_Net::NetManager& engine, const SAI::CPlayerManager& roster)
    {
        if (!deploying) return;
        // Turns, not passes: a pass whose turn waited (for cover cells) plays none.
        if (!engine.stalled) ++ticks;
        const bool planned = roster.GetState() == SAI::CPlayerManager::kStateRunning;
        if (!startSent && planned && ticks > 20 &&
            engine.eventQueues[HB_Net::kPhaseDeployment].GetCount() == 0)
        {
            engine.StartGame();
            startSent = true;
        }
        if (startSent && engine.started) deploying = false;
    }
};
}  // namespace demodata
