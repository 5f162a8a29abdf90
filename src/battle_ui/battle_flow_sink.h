#pragma once
// The turn engine's calls into the task-force, battle and debriefing screens:
// the barriers, the other player's task force, the end of the battle and the
// start-of-battle fade. Message boxes go to the program's message box; a
// button that returns to the multiplayer screen lets the screen on top leave
// in its own way. Start-up installs it (HB_Net::SetScreenSink); main thread only.

#include "Net/net_screens.h"

class BattleFlowScreenSink : public HB_Net::ScreenSink
{
public:
    void ShowMessageBox(std::string_view text, int buttons, HB_Net::BoxAction onOk,
                        HB_Net::BoxAction onCancel) override;
    void CloseMessageBox() override;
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
