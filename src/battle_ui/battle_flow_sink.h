#pragma once
// The turn engine's calls into the task-force, battle and debriefing screens:
// the barriers, the other player's task force, the end of the battle and the
// start-of-battle fade. Everything else (message boxes, the lobbies, the
// lost connection of the front-end screens) is the program's interface sink,
// so one sink serves the whole program. Start-up installs it
// (HB_Net::SetScreenSink); main thread only.

#include "Net/net_screens.h"
#include "ui/connection_lost.h"

class BattleFlowScreenSink : public InterfaceScreenSink
{
public:
    void ReturnToMultiplayerScreen() override;
    void SetRemoteTaskForce(const SAI::GroupList& available, const SAI::GroupList& chosen,
                            std::int32_t points) override;
    void SetTaskForcesReady() override;
    void SetDataLoadedReady() override;
    bool IsBattleScreenLoaded() const override;
    void SetEndBattleReady() override;
    void SetBattleOver() override;
    void StartFadeIn() override;
    void SetContinueReady() override;
};

BattleFlowScreenSink& TheBattleFlowScreenSink();
