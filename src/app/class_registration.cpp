// The common classes' registration, in one place and one order. The registry
// calls this before its first lookup (util/object.h), so a program cannot leave
// it out by not including something.
#include "Net/event.h"
#include "Net/frame.h"
#include "Net/ping.h"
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
void HB_Util::RegisterCommonClasses()
{
    HB_Net::Frame::Register();
    HB_Net::ClientFrame::Register();
    HB_Net::HostFrame::Register();
    HB_Net::Ping::Register();
    HB_Net::SeedRandom::Register();

    AIOptionsC::Register();
    soldier::Register();
    scenario::Register();
    full_group::Register();

    HB_Util::Object::Register();
    ScenarioOptionsStreamer::Register();
    SAI::GroupList::Register();
    HB_Net::Event::Register();

    SAI::CPlayer::Register();
}
