/*
 * Runs the events that prepare a network battle. The settings are packed from the options record,
 * then written into the record of the machine that executes them, a client taking the side
 * opposite to the host's. The local scenario file is then compared by checksum, and the outcome
 * goes into ScenarioFileReady and, on a mismatch, an EventFileMissing. Task forces meet at a
 * barrier of two shared flags, which opens once the local and the other player's events have both
 * run, in either order.
 */
#include "Net/setup_messages.h"

#include <new>

#include "Net/data_check.h"
#include "Net/game_events.h"
#include "Net/net_manager.h"
#include "Net/net_screens.h"
#include "platform/sys/path.h"
#include "sai/player_manager.h"
#include "util/data_checksums.h"
#include "util/options.h"

namespace HB_Net
{

bool ScenarioFileReady = false;

const HB_Util::ClassDescriptor ClientWelcome::ClassInfo{&Event::ClassInfo, "ClientWelcome"};
const HB_Util::ClassDescriptor ScenarioData::ClassInfo{&Event::ClassInfo, "ScenarioData"};
const HB_Util::ClassDescriptor TaskForceData::ClassInfo{&Event::ClassInfo, "TaskForceData"};

namespace
{
bool ownTaskForceKnown = false;
bool otherTaskForceKnown = false;

bool IsConnectedClient()
{
    NetManager* engine = GetNetManager();
    return engine && engine->IsConnectedClient();
}

// Without an engine the index is 0, so a task force with owner 0 then counts as the local one.
int LocalIndex()
{
    NetManager* engine = GetNetManager();
    return engine ? engine->Link().GetLocalPlayerIndex() : 0;
}

std::int32_t TimeLimitMilliseconds(std::int32_t choice)
{
    // The choice indexes the table unchecked, so callers must pass 0 to 3; choice 1 gives 1800000
    // ms, which is 30 minutes.
    static constexpr std::int32_t kLimits[] = {900000, 1800000, 2700000, -1};
    return kLimits[choice];
}
}  // namespace

// The name is cut to the length Serialize accepts: of 300 bytes the first 255 stay.
ClientWelcome::ClientWelcome(const std::string& name, std::int32_t side)
    : EventOf(kPhaseSession, -1, -1), hostName(name.substr(0, kMaxNameBytes)), hostSide(side)
{
}

void ClientWelcome::Execute()
{
    if (!IsConnectedClient() || !SAI::current_player_manager) return;
    // The constructor takes any side, so an event that never went through Serialize is checked
    // here.
    if (hostSide != 0 && hostSide != 1) return;
    SAI::current_player_manager->SetHostPlayer(hostName, hostSide);
}

ScenarioData* ScenarioData::FromOptions()
{
    auto* data = new (std::nothrow) ScenarioData;
    if (!data) return nullptr;
    data->phase = kPhaseSession;
    data->turn = -1;
    data->playerIndex = -1;
    // With no options record the event goes out with its member defaults, such as speed 1 and
    // experience 1.
    if (!current_options) return data;
    const AIOptionsC& o = *current_options;
    data->gameKind = o.game_kind;
    data->timeLimit = o.time_limit;
    data->gameSpeed = o.game_speed;
    data->experience[0] = o.GetExperienceLevel(0);
    data->experience[1] = o.GetExperienceLevel(1);
    data->options[0] = o.rule_no_morale;
    data->options[1] = o.rule_no_variation;
    data->options[2] = o.rule_enemies_visible;
    data->options[3] = o.rule_locations_end;
    // Anything but 1 is sent as 0, because the reader rejects other sides.
    data->hostSide = o.player_side == 1 ? 1 : 0;
    data->setting = o.accuracy_level;
    data->savedGame = o.saved_game ? 1 : 0;
    data->scenarioName = o.scenario_name;
    if (!HB_Util::ChecksumFile(o.GetScenarioPath(), data->checksum)) data->checksum = 0;
    return data;
}

void ScenarioData::Execute()
{
    NetManager* engine = GetNetManager();
    if (!current_options || !engine) return;
    const bool client = IsConnectedClient();
    // A new operation or campaign lives in the folder named like its first
    // scenario, so the client can find it from the name. A saved one needs the
    // host's folder and save file, which this message does not carry.
    const bool mission = gameKind == 1 || gameKind == 2;
    const bool folderKnown = !mission || (savedGame == 0 && scenarioName.size() < AIOptionsC::kMaxNameLength);
    // This test comes before the first store, so a refused message leaves the options untouched.
    // With gameKind 2 and savedGame 1 a client stops here while the host goes on.
    if (!sys::IsPlainName(scenarioName, false, AIOptionsC::kMaxNameLength) || (client && !folderKnown))
    {
        // The name would become a path, or names no file here: store nothing
        // and end the game on this machine.
        if (engine->connected || engine->Link().IsConnected()) engine->CloseSession();
        Screens().ShowMessageBox(kDataMismatchText, kButtonOk, BoxAction::ReturnToMultiplayerScreen,
                                 BoxAction::None);
        return;
    }
    AIOptionsC& o = *current_options;
    o.game_kind = (gameKind >= 0 && gameKind <= 3) ? gameKind : 0;
    o.time_limit = (timeLimit >= 0 && timeLimit <= 3) ? timeLimit : 3;
    if (timeLimit >= 0 && timeLimit <= 3) engine->timeLimit = TimeLimitMilliseconds(timeLimit);
    // Clamped to 0..2: -4 becomes 0 and 7 becomes 2.
    o.game_speed = gameSpeed < 0 ? 0 : gameSpeed > 2 ? 2 : gameSpeed;
    if (gameSpeed >= 0 && gameSpeed <= 2)
        engine->millisecondsPerTurn = NetManager::MillisecondsPerTurnForSpeed(gameSpeed);
    o.SetExperienceLevel(0, experience[0]);
    o.SetExperienceLevel(1, experience[1]);
    o.rule_no_morale = options[0] != 0;
    o.rule_no_variation = options[1] != 0;
    o.rule_enemies_visible = options[2] != 0;
    o.rule_locations_end = options[3] != 0;
    o.player_side = client ? (hostSide == 0 ? 1 : 0) : hostSide;
    o.accuracy_level = setting < 0 ? 0 : setting > 9 ? 9 : setting;
    o.saved_game = savedGame != 0;
    o.scenario_name = scenarioName;
    if (client)
    {
        // The host's selection, not what this machine chose last: its own save
        // must not be overwritten by the operation's forces.
        if (!mission || !o.SetCampaignFolder(scenarioName)) o.campaign_folder.clear();
        o.save_name = "default";
    }

    std::uint8_t local = 0;
    // The path comes from the record, so this must follow the stores above. An unreadable file
    // counts as a mismatch.
    if (HB_Util::ChecksumFile(o.GetScenarioPath(), local) && local == checksum)
    {
        ScenarioFileReady = true;
        FileXfer::CancelExpectedFile();
        return;
    }
    ScenarioFileReady = false;
    // Only a client expects a transfer, though the event below is queued on either machine.
    if (client) FileXfer::ExpectScenarioFile(scenarioName, checksum);
    engine->Enqueue(new (std::nothrow) EventFileMissing(engine->currentPhase, engine->frameEnd, -1));
}

TaskForceData::TaskForceData(const SAI::GroupList& availableList, const SAI::GroupList& chosenList,
                             std::int32_t pointsLeft, std::int32_t ownerIndex)
    : EventOf(kPhaseSession, -1, -1), points(pointsLeft), owner(ownerIndex)
{
    available.Assign(availableList);
    chosen.Assign(chosenList);
}

int TaskForceData::GetMemorySize() const
{
    // The 8 bytes are points and owner, two 32-bit values.
    return Event::GetMemorySize() + available.GetMemorySize() + chosen.GetMemorySize() + 8;
}

void TaskForceData::Execute()
{
    if (owner == LocalIndex())
    {
        ownTaskForceKnown = true;
    }
    else
    {
        // Only the other player's lists go to the screen. A repeated event from the same owner
        // sets the same flag again and cannot open the barrier.
        Screens().SetRemoteTaskForce(available, chosen, points);
        otherTaskForceKnown = true;
    }
    if (!ownTaskForceKnown || !otherTaskForceKnown) return;
    // Cleared before the screen call, so the next exchange again needs both task forces.
    ownTaskForceKnown = otherTaskForceKnown = false;
    Screens().SetTaskForcesReady();
}

void TaskForceData::ResetFlags()
{
    // A flag left over from a broken-off exchange would let the next barrier open after just one
    // task force.
    ownTaskForceKnown = otherTaskForceKnown = false;
}

bool TaskForceData::OwnKnown()
{
    return ownTaskForceKnown;
}

bool TaskForceData::OtherKnown()
{
    return otherTaskForceKnown;
}

}  // namespace HB_Net
