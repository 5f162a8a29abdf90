// How a battle ends on the battle screen: the time limit, the decided flag,
// a surrender (its event calls SetBattleOver) and the victory-location
// countdown; then the end events, the barrier, the short wait and the
// hand-over to the debriefing.
#include <memory>
#include <string>

#include "Net/battle_end.h"
#include "Net/game_events.h"
#include "Net/net_manager.h"
#include "battle_ui/in_game_screen.h"
#include "sai/map_manager.h"
#include "sai/player_manager.h"
#include "sai/sector_map.h"
#include "scenario/scenario.h"
#include "ui/interface_controller.h"
#include "util/options.h"

namespace
{
// Counted on the engine's game clock, not in real time: 120000 ms is two minutes.
constexpr std::int32_t kCountdownMs = 120000;

HB_Net::NetManager* Engine()
{
    return HB_Net::GetNetManager();
}
std::int32_t GameTime()
{
    return Engine() ? Engine()->gameTime : 0;
}
bool LocationsEndTheBattle()
{
    return current_options && current_options->rule_locations_end;
}
// A battlefield without victory locations has nothing to hold: no countdown.
bool AnyVictoryLocation()
{
    const BattleScreenLinks& links = GetBattleScreenLinks();
    // A linked answer takes the place of the map's own, here and in HoldsAll.
    if (links.anyVictoryLocation) return links.anyVictoryLocation();
    const SAI::COwnershipMap* map = SAI::MapManager().GetCurrentMap();
    return map && !map->victory_locations.empty();
}
bool HoldsAll(int side)
{
    const BattleScreenLinks& links = GetBattleScreenLinks();
    if (links.sideHoldsAllLocations) return links.sideHoldsAllLocations(side);
    return SAI::MapManager().SideHoldsAllVictoryLocations(side);
}
}  // namespace

// Cuts to whole seconds and pads the seconds to two digits: 65900 ms is 65 s, which gives "1" and
// ":05".
void InGameScreen::CountdownTexts(std::int32_t remainingMs, std::string& minutes, std::string& seconds)
{
    const std::int32_t s = remainingMs / 1000;
    minutes = std::to_string(s / 60);
    const std::int32_t rest = s % 60;
    seconds = ":" + std::to_string(rest / 10) + std::to_string(rest % 10);
}

// Starts, keeps or drops the countdown. When neither side holds everything any more it stops, and
// a later hold begins again with the full two minutes.
void InGameScreen::UpdateVictoryCountdown()
{
    const bool held = AnyVictoryLocation() && (HoldsAll(0) || HoldsAll(1));
    if (!held || battleOver)
    {
        victoryCountdownRunning = false;
        return;
    }
    if (!victoryCountdownRunning)
    {
        // While the countdown is not running the end moves along with the clock, so in deployment,
        // or with the rule off, it stays 120000 ms ahead and the test below cannot pass.
        victoryCountdownEnd = GameTime() + kCountdownMs;
        if (!deploymentPhase && LocationsEndTheBattle()) victoryCountdownRunning = true;
    }
    if (GameTime() >= victoryCountdownEnd)
    {
        battleOver = true;
        victoryCountdownRunning = false;
    }
}

// Checked from the latest stage back, since several flags can be set at once: a surrender that has
// ended the battle reports 2, not 1.
std::int32_t InGameScreen::EndOfBattleStep() const
{
    if (endReady && battleOver) return 3;
    if (battleOver) return 2;
    return surrenderSent ? 1 : 0;
}

std::string InGameScreen::EndOfBattleStepText(std::int32_t step)
{
    if (step < 1 || step > kEndOfBattleSteps) return {};
    static constexpr const char* kWhat[kEndOfBattleSteps] = {"Surrender sent, waiting for its turn",
                                                             "Ending the battle", "Opening the debriefing"};
    return std::string(kWhat[step - 1]) + " - step " + std::to_string(step) + " of " +
           std::to_string(kEndOfBattleSteps);
}

void InGameScreen::RenderVictoryCountdown()
{
    if (!victoryCountdownRunning || !LocationsEndTheBattle() || !hudFont) return;
    std::string minutes, seconds;
    CountdownTexts(victoryCountdownEnd - GameTime(), minutes, seconds);
    HB_Util::Font& f = *hudFont;
    f.red = 255, f.green = 30, f.blue = 50, f.alpha = 255;
    f.DrawText(minutes, 496, 535, 1.5f, 1);
    f.DrawText(seconds, 496, 535, 1.5f, 0);
}

// Moves through the end in stages over several updates: send the end events, wait for endReady,
// let endDelay run out, then hand over. True means this screen has handed over to the next one.
bool InGameScreen::UpdateEndOfBattle(float dt)
{
    HB_Net::NetManager* engine = Engine();
    UpdateVictoryCountdown();
    // -1 is no limit; a limit of 0 or less is an engine the battle settings never set.
    if (engine && engine->timeLimit > 0 && engine->timeLimit - engine->gameTime <= 0) battleOver = true;
    if (current_scenario && current_scenario->decided) battleOver = true;

    InterfaceControllerClass* stack = InterfaceControllerClass::Current();
    BattleScreenLinks& links = GetBattleScreenLinks();
    // A lost connection is handled first and skips the end events and the debriefing; the flag is
    // cleared so that it happens once.
    if (connectionLost)
    {
        connectionLost = false;
        if (stack)
            while (stack->PopScreen())
            {
            }
        if (links.pushMultiplayer) links.pushMultiplayer();
        return true;
    }
    if (surrenderRequested || !battleOver) return false;
    // endSent lets the events go out once, although this point is reached again on later updates.
    if (!endSent)
    {
        const bool network = SAI::current_player_manager && SAI::current_player_manager->IsNetworkGame();
        // Only a network game sends this state, and only from a machine that is not a connected
        // client; it is queued before the end event is sent.
        if (engine && network && !engine->IsConnectedClient())
            if (HB_Net::DataSync* sync = HB_Net::DataSync::Capture())
            {
                // The current phase: a battle that ends in deployment must still carry it.
                sync->phase = engine->currentPhase;
                engine->Enqueue(sync);
            }
        HB_Net::SendEndBattle();
        endSent = true;
        return false;
    }
    // The flow sink passes on the engine's word that the barrier is done; endDelay starts to run
    // only after that.
    if (!endReady) return false;
    endDelay -= dt;
    if (endDelay > 0) return false;
    if (current_scenario) current_scenario->finish();
    if (engine)
    {
        if (engine->paused) engine->UnpauseGame();
        engine->started = false;
    }
    if (chatOpen) CloseChat();
    // Pops until PopScreen returns false, so a pop-up over the battle goes too before the
    // debriefing is pushed.
    if (stack)
        while (stack->PopScreen())
        {
        }
    if (links.pushDebriefing) links.pushDebriefing();
    return true;
}
