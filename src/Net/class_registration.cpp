// The common classes' registration, in one place and one order.
#include "Net/class_registration.h"

#include "Net/battle_end.h"
#include "Net/chat.h"
#include "Net/data_check.h"
#include "Net/event.h"
#include "Net/frame.h"
#include "Net/game_events.h"
#include "Net/orders.h"
#include "Net/ping.h"
#include "Net/setup_messages.h"
#include "sai/group_list.h"
#include "sai/player.h"
#include "scenario/full_group.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "util/object.h"
#include "util/options.h"

// Each class's Register keeps the first factory for its name, so calling this
// more than once is harmless. Classes join this list as their modules land:
// the network messages first, then the second group (options, scenario data,
// ...), then the classes that register from their own modules, and last the
// computer opponent's player record.
void HB_Net::RegisterCommonClasses()
{
    HB_Net::Chat::Register();
    HB_Net::ClientWelcome::Register();
    HB_Net::Frame::Register();
    HB_Net::ClientFrame::Register();
    HB_Net::HostFrame::Register();
    HB_Net::Ping::Register();
    HB_Net::OrderAttackGroup::Register();
    HB_Net::OrderAttackLocation::Register();
    HB_Net::OrderDefend::Register();
    HB_Net::OrderMove::Register();
    HB_Net::OrderSupport::Register();
    HB_Net::SeedRandom::Register();
    HB_Net::DataChecksum::Register();

    AIOptionsC::Register();
    HB_Net::ScenarioData::Register();
    HB_Net::TaskForceData::Register();
    HB_Net::FileXfer::Register();
    HB_Net::MedalData::Register();
    soldier::Register();
    HB_Net::DataSync::Register();
    HB_Net::EventStartGame::Register();
    HB_Net::EventPauseGame::Register();
    HB_Net::EventUnpauseGame::Register();
    HB_Net::EventSurrender::Register();
    HB_Net::EventHostToScenario::Register();
    HB_Net::EventProceedToTaskForce::Register();
    HB_Net::EventEndGame::Register();
    HB_Net::EventDataLoaded::Register();
    HB_Net::EventStartInGameFade::Register();
    HB_Net::EventPlayerQuit::Register();
    HB_Net::EventClientCanceled::Register();
    HB_Net::EventFileMismatch::Register();
    HB_Net::EventFileMissing::Register();
    HB_Net::EventPhaseChange::Register();
    HB_Net::EventEndBattle::Register();
    HB_Net::EventContinueOp::Register();
    HB_Net::EventGameFull::Register();
    scenario::Register();
    full_group::Register();

    HB_Util::Object::Register();
    ScenarioOptionsStreamer::Register();
    SAI::GroupList::Register();
    HB_Net::Event::Register();

    SAI::CPlayer::Register();
}
